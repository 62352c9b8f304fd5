/*
 * Sends each channel message to its handler and answers the small ones here. Stream messages are
 * recognised by their number range and handed on together; the rest are picked out one by one, and
 * unknown ones give DV_ERR_NOTSUPPORTED. The channel type decides which dialog is shown, which
 * capabilities are reported and whether a single frame may be captured.
 */
#include "driver/router.h"

#include "capture/formats.h"
#include "capture/rectangles.h"
#include "capture/single_frame.h"
#include "capture/stream.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/format_dialog.h"
#include "dialogs/source_dialog.h"
#include "state/driver_state.h"
#include "win16/kernel/memory.h"
#include "win16/user/user.h"

namespace {

constexpr DWORD kRectAlignment = 4;
constexpr DWORD kDialogQueryMask = 0xFF;  // only the low byte of the flags is tested

// Uses the error number as the identifier of a string resource. The caller's dwLength limits the
// copy, and an error without a text copies nothing and gives DV_ERR_PARAM1.
DWORD GetErrorText(LPARAM lParam1) {
  auto* parms = FarPtrTo<VIDEO_GETERRORTEXT_PARMS>(static_cast<FARPTR>(lParam1));
  if (parms == nullptr) return DV_ERR_PARAM1;
  WORD length = LoWord(parms->dwLength);
  auto* text = reinterpret_cast<char*>(win16::Resolve(parms->lpText, length));
  int copied = LoadString(DriverState.ModuleInstance, LoWord(parms->dwError), text, length);
  return copied != 0 ? DV_ERR_OK : DV_ERR_PARAM1;
}

// The dialog's result is not consulted: the settings it changed are already in DriverState.
DWORD ShowDialog(const ChannelInstance* instance, LPARAM lParam1, LPARAM lParam2) {
  // A query only asks whether the channel has a dialog, so it gets the same result as a real
  // request without showing anything.
  bool query = (static_cast<DWORD>(lParam2) & kDialogQueryMask & VIDEO_DLG_QUERY) != 0;
  HWND owner = LoWord(static_cast<DWORD>(lParam1));
  if (instance->ChannelType == VIDEO_EXTERNALIN) {
    if (!query) DialogBox(DriverState.ModuleInstance, MAKEINTRESOURCE(IDD_VIDEO_SOURCE), owner, SourceDialogProc);
    return DV_ERR_OK;
  }
  if (instance->ChannelType == VIDEO_IN) {
    if (!query) DialogBox(DriverState.ModuleInstance, MAKEINTRESOURCE(IDD_VIDEO_FORMAT), owner, FormatDialogProc);
    return DV_ERR_OK;
  }
  return DV_ERR_NOTSUPPORTED;
}

// Only video-in reports that it can scale. For external-in the flags stay 0, but the rectangle
// steps are still filled in.
DWORD GetChannelCaps(const ChannelInstance* instance, LPARAM lParam1) {
  auto* caps = FarPtrTo<CHANNEL_CAPS>(static_cast<FARPTR>(lParam1));
  if (caps == nullptr) return DV_ERR_PARAM1;
  caps->dwFlags = 0;
  if (instance->ChannelType == VIDEO_IN) {
    caps->dwFlags = VCAPS_CAN_SCALE;
  } else if (instance->ChannelType != VIDEO_EXTERNALIN) {
    return DV_ERR_NOTSUPPORTED;
  }
  // Positions and sizes are to be multiples of this value: a width of 320 fits, 322 does not.
  caps->dwSrcRectXMod = kRectAlignment;
  caps->dwSrcRectYMod = kRectAlignment;
  caps->dwSrcRectWidthMod = kRectAlignment;
  caps->dwSrcRectHeightMod = kRectAlignment;
  caps->dwDstRectXMod = kRectAlignment;
  caps->dwDstRectYMod = kRectAlignment;
  caps->dwDstRectWidthMod = kRectAlignment;
  caps->dwDstRectHeightMod = kRectAlignment;
  return DV_ERR_OK;
}

}  // namespace

DWORD RouteChannelMessage(ChannelInstance* instance, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
  // Tested ahead of the switch, so a message number in this range never reaches the cases below.
  if (uMsg >= DVM_STREAM_ADDBUFFER && uMsg <= DVM_STREAM_LAST) {
    return HandleStreamMessage(instance, uMsg, lParam1, lParam2);
  }
  switch (uMsg) {
    case DVM_GETERRORTEXT:
      return GetErrorText(lParam1);
    case DVM_PALETTE:
    case DVM_FORMAT:
    case DVM_PALETTERGB555:
      return HandleFormatMessage(instance, uMsg, static_cast<DWORD>(lParam1), static_cast<FARPTR>(lParam2));
    case DVM_SRC_RECT:
      // The second argument tells the shared handler which rectangle is meant: 1 for the source, 0
      // for the destination.
      return HandleRectMessage(instance, 1, static_cast<FARPTR>(lParam1), static_cast<DWORD>(lParam2));
    case DVM_DST_RECT:
      return HandleRectMessage(instance, 0, static_cast<FARPTR>(lParam1), static_cast<DWORD>(lParam2));
    case DVM_DIALOG:
      return ShowDialog(instance, lParam1, lParam2);
    case DVM_CONFIGURESTORAGE:
      // Accepted without doing anything.
      return DV_ERR_OK;
    case DVM_GET_CHANNEL_CAPS:
      return GetChannelCaps(instance, lParam1);
    case DVM_UPDATE:
      return DV_ERR_NOTSUPPORTED;
    case DVM_FRAME:
      // Frames come from the video-in channel only; external-in is turned away before the caller's
      // pointer is used.
      if (instance->ChannelType != VIDEO_IN) return DV_ERR_NOTSUPPORTED;
      return CaptureSingleFrame(static_cast<FARPTR>(lParam1));
    default:
      return DV_ERR_NOTSUPPORTED;
  }
}
