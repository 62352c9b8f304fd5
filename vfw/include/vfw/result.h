// Results of the runtime's calls: a value, or the driver's VfW error code with its name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/expected.h"
#include "win16/kernel/types.h"

namespace vfw {

// "DV_ERR_PARAM1" for 11, and so on; "DV_ERR_<n>" for a number without a name.
std::string ErrorName(DWORD code);
// The code "DV_ERR_PARAM1" names, and so on; nothing for a name no code has.
std::optional<DWORD> ErrorCode(std::string_view name);

struct Error {
  DWORD code = DV_ERR_NONSPECIFIC;
  std::string what;  // the operation that failed
  std::string Name() const { return ErrorName(code); }
  // "what: DV_ERR_NAME (code)"
  std::string Message() const;
};

// The host side's result with the runtime's error.
template <class T>
using Result = host::Expected<T, Error>;

// DV_ERR_OK as success, anything else as the error of `what`.
inline Result<void> Check(DWORD code, std::string_view what) {
  if (code == DV_ERR_OK) return {};
  return Error{code, std::string(what)};
}

}  // namespace vfw
