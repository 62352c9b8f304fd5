/*
 * Receives the driver messages and answers the load, enable and configuration ones itself. Opens
 * and closes go to the channel code, and other messages go to the router once the identifier has
 * been resolved to a channel record.
 */
#include "driver/driver_proc.h"

#include "driver/channel.h"
#include "state/channel_instance.h"
#include "driver/router.h"
#include "win16/kernel/memory.h"
#include "win16/user/user.h"

namespace {

LRESULT GetVideoApiVersion(LPARAM lParam1) {
  return win16::WriteDword(static_cast<FARPTR>(lParam1), VIDEOAPIVERSION) ? DV_ERR_OK : DV_ERR_PARAM1;
}

LRESULT DriverOpen(LPARAM lParam2) {
  auto params = static_cast<FARPTR>(lParam2);
  if (params == kNullFarPtr) return 1;  // an open without parameters creates no instance
  const auto* openParms = FarPtrTo<VIDEO_OPEN_PARMS>(params);
  // Opens meant for another kind of driver are declined before OpenChannel touches the hardware.
  if (openParms == nullptr || openParms->fccType != FOURCC_VCAP) return 0;
  return OpenChannel(params);
}

LRESULT DriverClose(DWORD dwDriverID) {
  // These identifiers have no record behind them, so there is nothing to free.
  if (dwDriverID == kNoInstance || dwDriverID == kParameterlessOpen) return 1;
  ChannelInstance* instance = InstanceFromId(dwDriverID);
  if (instance == nullptr) return 0;
  // Turns the video error code into the driver convention: a close refused during streaming gives
  // 0.
  return CloseChannel(instance) == DV_ERR_OK ? 1 : 0;
}

}  // namespace

extern "C" LRESULT DRIVERPROC(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
  // Answered before the identifier is looked at, so it needs no open channel.
  if (uMsg == DVM_GETVIDEOAPIVER) return GetVideoApiVersion(lParam1);

  switch (uMsg) {
    case DRV_LOAD:
    case DRV_ENABLE:
      return 1;
    case DRV_OPEN:
      return DriverOpen(lParam2);
    case DRV_CLOSE:
      return DriverClose(dwDriverID);
    case DRV_DISABLE:
    case DRV_FREE:
    case DRV_CONFIGURE:  // nothing is shown
    case DRV_QUERYCONFIGURE:
    case DRV_INSTALL:
    case DRV_REMOVE:
      return 1;
    default:
      break;
  }

  if (dwDriverID == kNoInstance || dwDriverID == kParameterlessOpen) {
    return DefDriverProc(dwDriverID, hDriver, uMsg, lParam1, lParam2);
  }
  ChannelInstance* instance = InstanceFromId(dwDriverID);
  if (instance == nullptr) return DV_ERR_INVALHANDLE;
  return static_cast<LRESULT>(RouteChannelMessage(instance, uMsg, lParam1, lParam2));
}
