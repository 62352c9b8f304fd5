/*
 * Translates between names and numbers with fixed tables, each searched from the top for an exact
 * match, case included. The message table is searched both ways, the constants only by name and
 * the callbacks only by number. A miss is not an error here: it comes back as no value or as an
 * empty string, and the caller decides what that means. Nothing is kept between calls.
 */
#include "send/send_names.h"

#include <array>
#include <utility>

#include "vfw/result.h"

namespace tool::send {
namespace {

using Named = std::pair<const char*, DWORD>;

// Searched by name and by number, so both columns have to stay free of duplicates: with two
// entries of one number, only the earlier name would ever be printed.
constexpr std::array kMessages = {
    Named{"DRV_LOAD", DRV_LOAD},
    Named{"DRV_ENABLE", DRV_ENABLE},
    Named{"DRV_OPEN", DRV_OPEN},
    Named{"DRV_CLOSE", DRV_CLOSE},
    Named{"DRV_DISABLE", DRV_DISABLE},
    Named{"DRV_FREE", DRV_FREE},
    Named{"DRV_CONFIGURE", DRV_CONFIGURE},
    Named{"DRV_QUERYCONFIGURE", DRV_QUERYCONFIGURE},
    Named{"DRV_INSTALL", DRV_INSTALL},
    Named{"DRV_REMOVE", DRV_REMOVE},
    Named{"DRV_EXITSESSION", DRV_EXITSESSION},
    Named{"DVM_GETERRORTEXT", DVM_GETERRORTEXT},
    Named{"DVM_GETVIDEOAPIVER", DVM_GETVIDEOAPIVER},
    Named{"DVM_DIALOG", DVM_DIALOG},
    Named{"DVM_CONFIGURESTORAGE", DVM_CONFIGURESTORAGE},
    Named{"DVM_GET_CHANNEL_CAPS", DVM_GET_CHANNEL_CAPS},
    Named{"DVM_UPDATE", DVM_UPDATE},
    Named{"DVM_FRAME", DVM_FRAME},
    Named{"DVM_STREAM_ADDBUFFER", DVM_STREAM_ADDBUFFER},
    Named{"DVM_STREAM_FINI", DVM_STREAM_FINI},
    Named{"DVM_STREAM_GETERROR", DVM_STREAM_GETERROR},
    Named{"DVM_STREAM_GETPOSITION", DVM_STREAM_GETPOSITION},
    Named{"DVM_STREAM_INIT", DVM_STREAM_INIT},
    Named{"DVM_STREAM_PREPAREHEADER", DVM_STREAM_PREPAREHEADER},
    Named{"DVM_STREAM_RESET", DVM_STREAM_RESET},
    Named{"DVM_STREAM_START", DVM_STREAM_START},
    Named{"DVM_STREAM_STOP", DVM_STREAM_STOP},
    Named{"DVM_STREAM_UNPREPAREHEADER", DVM_STREAM_UNPREPAREHEADER},
    Named{"DVM_PALETTE", DVM_PALETTE},
    Named{"DVM_FORMAT", DVM_FORMAT},
    Named{"DVM_PALETTERGB555", DVM_PALETTERGB555},
    Named{"DVM_SRC_RECT", DVM_SRC_RECT},
    Named{"DVM_DST_RECT", DVM_DST_RECT},
};

// Entries may share a number, as DCB_NULL and BI_RGB do with 0, because this table is never
// searched by number.
constexpr std::array kConstants = {
    Named{"VIDEO_CONFIGURE_QUERYSIZE", VIDEO_CONFIGURE_QUERYSIZE},
    Named{"VIDEO_CONFIGURE_CURRENT", VIDEO_CONFIGURE_CURRENT},
    Named{"VIDEO_CONFIGURE_NOMINAL", VIDEO_CONFIGURE_NOMINAL},
    Named{"VIDEO_CONFIGURE_MIN", VIDEO_CONFIGURE_MIN},
    Named{"VIDEO_CONFIGURE_MAX", VIDEO_CONFIGURE_MAX},
    Named{"VIDEO_CONFIGURE_SET", VIDEO_CONFIGURE_SET},
    Named{"VIDEO_CONFIGURE_GET", VIDEO_CONFIGURE_GET},
    Named{"VIDEO_CONFIGURE_QUERY", VIDEO_CONFIGURE_QUERY},
    Named{"VIDEO_DLG_QUERY", VIDEO_DLG_QUERY},
    Named{"VIDEO_EXTERNALIN", VIDEO_EXTERNALIN},
    Named{"VIDEO_EXTERNALOUT", VIDEO_EXTERNALOUT},
    Named{"VIDEO_IN", VIDEO_IN},
    Named{"VIDEO_OUT", VIDEO_OUT},
    Named{"VIDEOAPIVERSION", VIDEOAPIVERSION},
    Named{"VHDR_DONE", VHDR_DONE},
    Named{"VHDR_PREPARED", VHDR_PREPARED},
    Named{"VHDR_INQUEUE", VHDR_INQUEUE},
    Named{"VHDR_KEYFRAME", VHDR_KEYFRAME},
    Named{"CALLBACK_WINDOW", CALLBACK_WINDOW},
    Named{"CALLBACK_TASK", CALLBACK_TASK},
    Named{"CALLBACK_FUNCTION", CALLBACK_FUNCTION},
    Named{"DCB_NULL", DCB_NULL},
    Named{"DCB_WINDOW", DCB_WINDOW},
    Named{"DCB_TASK", DCB_TASK},
    Named{"DCB_FUNCTION", DCB_FUNCTION},
    Named{"DCB_NOSWITCH", DCB_NOSWITCH},
    Named{"TIME_MS", TIME_MS},
    Named{"BI_RGB", BI_RGB},
};

constexpr std::array kCallbacks = {
    Named{"MM_DRVM_OPEN", MM_DRVM_OPEN},
    Named{"MM_DRVM_CLOSE", MM_DRVM_CLOSE},
    Named{"MM_DRVM_DATA", MM_DRVM_DATA},
    Named{"MM_DRVM_ERROR", MM_DRVM_ERROR},
};

// N is deduced from the table, so one search serves tables of different lengths. The comparison is
// of the characters, not of the pointers.
template <std::size_t N>
std::optional<DWORD> ValueOf(const std::array<Named, N>& table, std::string_view name) {
  for (const Named& n : table) {
    if (name == n.first) return n.second;
  }
  return std::nullopt;
}

// The empty string stands for a number without an entry, so no entry may have an empty name.
template <std::size_t N>
std::string NameOf(const std::array<Named, N>& table, DWORD value) {
  for (const Named& n : table) {
    if (value == n.second) return n.first;
  }
  return {};
}

}  // namespace

// The shared table type holds DWORD values, so the number found is cast back to the type of a
// message.
std::optional<UINT> MessageNumber(std::string_view name) {
  auto value = ValueOf(kMessages, name);
  if (!value) return std::nullopt;
  return static_cast<UINT>(*value);
}

std::string MessageName(UINT message) { return NameOf(kMessages, message); }

// Compares against a boundary instead of searching the table, so a number without a name gets an
// answer too.
bool AnswersWithErrorCode(UINT message) {
  // The palette, format and rectangle messages lie below the other video messages, and every
  // installable-driver message below them.
  return message >= DVM_PALETTE;
}

// The table is asked first, so its entry would win over a VfW error code of the same name; only a
// miss reaches the error names.
std::optional<DWORD> ConstantValue(std::string_view name) {
  if (auto value = ValueOf(kConstants, name)) return value;
  return vfw::ErrorCode(name);
}

std::string CallbackName(UINT message) { return NameOf(kCallbacks, message); }

}  // namespace tool::send
