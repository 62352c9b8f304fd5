/*
 * Opens and closes the two kinds of channel, external-in and video-in, each limited to one open
 * instance. An open brings up the hardware if needed, acquires the capture unit, raises the
 * channel's count and allocates the record whose identifier it returns. A close reverses this, and
 * the last one clears HardwareReady so that the next open runs the bring-up again.
 */
#include "driver/channel.h"

#include "capture/formats.h"
#include "driver/bring_up.h"
#include "state/driver_state.h"
#include "hw/capture_unit.h"
#include "hw/decoder.h"
#include "hw/standard.h"
#include "settings/settings.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/memory.h"
#include "win16/mmsystem/mmsystem.h"

namespace {

constexpr DWORD kChannelTypeMask = 0x0F;

// Reports a channel already open, a capture unit that could not be had and an unknown channel type
// with the same error.
WORD Refuse(VIDEO_OPEN_PARMS& parms) {
  parms.dwError = DV_ERR_ALLOCATED;
  return 0;
}

// Takes back what an open did when its record cannot be allocated: the count it raised and a
// capture unit that it acquired itself.
WORD UndoOpen(VIDEO_OPEN_PARMS& parms, DWORD channelType, bool acquiredUnit) {
  if (channelType == VIDEO_EXTERNALIN) {
    DriverState.ExtInOpenCount -= 1;
  } else {
    DriverState.VideoInOpenCount -= 1;
  }
  if (acquiredUnit) CaptureUnitRelease();
  parms.dwError = DV_ERR_NOMEM;
  return 0;
}

}  // namespace

WORD OpenChannel(FARPTR params) {
  auto* parms = FarPtrTo<VIDEO_OPEN_PARMS>(params);
  if (parms == nullptr) return 0;
  parms->dwError = DV_ERR_OK;

  if (!DriverState.HardwareReady) {
    if (!BringUpHardware()) {
      parms->dwError = DV_ERR_NOTDETECTED;
      return 0;
    }
    // Set only after success, so an open that follows a failed bring-up tries it again.
    DriverState.HardwareReady = 1;
  }

  DWORD channelType = parms->dwFlags & kChannelTypeMask;
  // Must be noted before CaptureUnitAcquire runs, so that UndoOpen releases only a unit that this
  // open obtained.
  bool acquiredUnit = DriverState.CaptureUnitHandle == 0;
  if (channelType == VIDEO_EXTERNALIN) {
    if (DriverState.ExtInOpenCount >= 1) return Refuse(*parms);
    if (!CaptureUnitAcquire()) return Refuse(*parms);
    if (!CaptureUnitStart()) return Refuse(*parms);
    DecoderSelectInput(DriverState.Source.InputConnector);
    if (!ApplyVideoStandard(DriverState.Source.InputStandard)) return Refuse(*parms);
    DecoderSetPicture(DriverState.Source.Contrast, DriverState.Source.Brightness, DriverState.Source.Color);
    DriverState.OpenDetectTime = timeGetTime();
    DriverState.OpenDetectPending = 1;
    DriverState.ExtInOpenCount += 1;
    SetCaptureFormat(&DriverState.CaptureFormat, kFormatHeaderSize);
  } else if (channelType == VIDEO_IN) {
    if (DriverState.VideoInOpenCount >= 1) return Refuse(*parms);
    if (!CaptureUnitAcquire()) return Refuse(*parms);
    DriverState.VideoInOpenCount += 1;
  } else {
    return Refuse(*parms);
  }

  // A fixed local block's handle is its offset in the data segment, so the handle can serve as the
  // identifier that InstanceFromId resolves.
  HLOCAL record = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(ChannelInstance));
  ChannelInstance* instance = record != 0 ? InstanceFromId(record) : nullptr;
  if (instance == nullptr) return UndoOpen(*parms, channelType, acquiredUnit);
  instance->Tag = FOURCC_VCAP;
  instance->ChannelType = channelType;
  instance->OpenFlags = parms->dwFlags;
  instance->Reserved1 = 0;
  instance->Reserved2 = 0;

  // Raised only once the record exists, which is why UndoOpen leaves OpenCount alone.
  DriverState.OpenCount += 1;
  return record;
}

DWORD CloseChannel(ChannelInstance* instance) {
  if (instance->ChannelType == VIDEO_EXTERNALIN) {
    DriverState.ExtInOpenCount -= 1;
    if (DriverState.ExtInOpenCount == 0) {
      SaveSettings();
      CaptureUnitRelease();
    }
  } else if (instance->ChannelType == VIDEO_IN) {
    // Tested before any count changes, so a refused close leaves the channel fully open.
    if (DriverState.Streaming) return DV_ERR_STILLPLAYING;
    DriverState.VideoInOpenCount -= 1;
  }

  DriverState.OpenCount -= 1;
  if (DriverState.OpenCount == 0) {
    DriverState.HardwareReady = 0;
    // A unit that only a video-in open acquired is given back with the last instance.
    if (DriverState.CaptureUnitHandle != 0 && !DriverState.CaptureUnitReady) CaptureUnitRelease();
  }

  LocalFree(static_cast<HLOCAL>(IdFromInstance(instance)));
  return DV_ERR_OK;
}
