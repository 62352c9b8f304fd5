/*
 * Delivers a driver's notification either by calling a far procedure or by posting a message to a
 * queue window, then traces the call with its outcome. Only the type bits of the flags choose the
 * route, while the trace shows the flags unmasked.
 */
#include "win16/mmsystem/mmsystem.h"

#include "win16/kernel/far_proc.h"
#include "win16/mmsystem/message_queue.h"
#include "win16/kernel/trace.h"

namespace {

BOOL MakeCallback(DWORD dwCallback, UINT kind, HDRVR hDevice, UINT uMsg, DWORD dwUser, DWORD dwParam1, DWORD dwParam2) {
  switch (kind) {
    case DCB_FUNCTION:
      return win16::CallFarProc(dwCallback, hDevice, uMsg, dwUser, dwParam1, dwParam2) ? 1 : 0;
    case DCB_WINDOW:
      // A window message carries one parameter, so dwUser and dwParam2 are dropped on this route.
      return win16::PostQueueMessage(LoWord(dwCallback), uMsg, hDevice, static_cast<LPARAM>(dwParam1)) ? 1 : 0;
    default:  // DCB_NULL; DCB_TASK: this platform has no tasks to post to
      return 0;
  }
}

}  // namespace

BOOL DriverCallback(DWORD dwCallback, UINT uFlags, HDRVR hDevice, UINT uMsg, DWORD dwUser, DWORD dwParam1,
                    DWORD dwParam2) {
  BOOL result = MakeCallback(dwCallback, uFlags & DCB_TYPEMASK, hDevice, uMsg, dwUser, dwParam1, dwParam2);
  win16::TraceLine("DriverCallback")
      .Arg("dwCallback", dwCallback)
      .Arg("uFlags", uFlags)
      .Arg("hDevice", hDevice)
      .Arg("uMsg", uMsg)
      .Arg("dwUser", dwUser)
      .Arg("dwParam1", dwParam1)
      .Arg("dwParam2", dwParam2)
      .Result(result);
  return result;
}
