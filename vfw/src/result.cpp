/*
 * Translates between driver error codes and their names through one table indexed by code, and
 * formats errors for messages. Both directions use the same table, so a name added at its code's
 * position works for each.
 */
#include "vfw/result.h"

#include <array>
#include <optional>
#include <string_view>

namespace vfw {

namespace {

// The codes' names, by code.
constexpr std::array<const char*, 24> kNames = {"DV_ERR_OK",
                                                "DV_ERR_NONSPECIFIC",
                                                "DV_ERR_BADFORMAT",
                                                "DV_ERR_STILLPLAYING",
                                                "DV_ERR_UNPREPARED",
                                                "DV_ERR_SYNC",
                                                "DV_ERR_TOOMANYCHANNELS",
                                                "DV_ERR_NOTDETECTED",
                                                "DV_ERR_BADINSTALL",
                                                "DV_ERR_CREATEPALETTE",
                                                "DV_ERR_SIZEFIELD",
                                                "DV_ERR_PARAM1",
                                                "DV_ERR_PARAM2",
                                                "DV_ERR_CONFIG1",
                                                "DV_ERR_CONFIG2",
                                                "DV_ERR_FLAGS",
                                                nullptr,
                                                "DV_ERR_NOTSUPPORTED",
                                                "DV_ERR_NOMEM",
                                                "DV_ERR_ALLOCATED",
                                                "DV_ERR_BADDEVICEID",
                                                "DV_ERR_INVALHANDLE",
                                                "DV_ERR_BADERRNUM",
                                                "DV_ERR_NO_BUFFERS"};

}  // namespace

// Codes beyond the table and the gap at 16 get a numeric name: 11 gives "DV_ERR_PARAM1", 16 gives
// "DV_ERR_16".
std::string ErrorName(DWORD code) {
  if (code < kNames.size() && kNames[code] != nullptr) return kNames[code];
  return "DV_ERR_" + std::to_string(code);
}

// Accepts exact table names only, so the numeric form does not convert back: "DV_ERR_16" gives
// nothing, while "DV_ERR_NOMEM" gives 18.
std::optional<DWORD> ErrorCode(std::string_view name) {
  for (DWORD code = 0; code < kNames.size(); ++code) {
    // The null test must come first, because comparing a string_view with a null pointer is
    // undefined.
    if (kNames[code] != nullptr && name == kNames[code]) return code;
  }
  return std::nullopt;
}

// The number stays visible even when the name has it already: code 16 from DVM_FRAME reads
// "DVM_FRAME: DV_ERR_16 (16)".
std::string Error::Message() const { return what + ": " + Name() + " (" + std::to_string(code) + ")"; }

}  // namespace vfw
