/*
 * Driver and string-resource entry points that do no work of their own: each records its call in
 * the trace and answers 0.
 */
#include "win16/user/user.h"

#include "win16/kernel/trace.h"

LRESULT DefDriverProc(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
  LRESULT result = 0;
  win16::TraceLine("DefDriverProc")
      .Arg("dwDriverID", dwDriverID)
      .Arg("hDriver", hDriver)
      .Arg("uMsg", uMsg)
      .Arg("lParam1", lParam1)
      .Arg("lParam2", lParam2)
      .Result(result);
  return result;
}

int LoadString(HINSTANCE instance, UINT id, char* /*buffer*/, int bufferSize) {
  // The buffer is left untouched, so callers must go by the returned 0.
  int copied = 0;  // the module has no string resources
  win16::TraceLine("LoadString").Arg("instance", instance).Arg("id", id).Arg("bufferSize", bufferSize).Result(copied);
  return copied;
}
