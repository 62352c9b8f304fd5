// The names orvcap send reads and prints: the driver's messages, the numbers its flags and fields
// take by name, and the names of its answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win16/kernel/types.h"

namespace tool::send {

// The message named `name` ("DVM_FORMAT"), or none.
std::optional<UINT> MessageNumber(std::string_view name);
// The name of `message`, or "" for a number without one.
std::string MessageName(UINT message);
// Whether the driver answers `message` with a VfW error code (the video messages do; the
// installable-driver messages answer with a handle or TRUE/FALSE).
bool AnswersWithErrorCode(UINT message);
// The number a flag or constant is named by ("VIDEO_CONFIGURE_GET", "DV_ERR_PARAM1"), or none.
std::optional<DWORD> ConstantValue(std::string_view name);
// The name of a callback message ("MM_DRVM_DATA"), or "".
std::string CallbackName(UINT message);

}  // namespace tool::send
