// Loads the module's code in-process, on the platform from its start: runs its start-up code on
// the data segment of its file, as the loader would.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "state/channel_instance.h"
#include "driver/driver_proc.h"
#include "state/driver_state.h"
#include "state/module_data.h"
#include "driver/router.h"
#include "driver/startup.h"
#include "support/module_image.h"
#include "support/platform_scope.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/memory.h"

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = orvcap_test::StartModule();
    ASSERT_NE(instance_, 0);
  }
  // A zero-filled client block; the platform's reset frees it after the test.
  win16::Block Client(DWORD size) { return win16::AllocBlock(size); }
  template <class T>
  T* As(const win16::Block& b) {
    return reinterpret_cast<T*>(b.host);
  }
  // A channel record as an open would leave it, without running the open.
  DWORD MakeInstance(DWORD channelType) {
    HLOCAL h = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(ChannelInstance));
    auto* rec = InstanceFromId(h);
    rec->Tag = FOURCC_VCAP;
    rec->ChannelType = channelType;
    rec->OpenFlags = channelType;
    return h;
  }
  LRESULT Send(DWORD id, UINT msg, LPARAM l1 = 0, LPARAM l2 = 0) { return DRIVERPROC(id, 0, msg, l1, l2); }
  // The driver's record as its bytes lie in the data segment, padding included: a copy of the
  // struct need not carry its padding, so a whole record is compared by these.
  static std::vector<BYTE> StateBytes() {
    const auto* bytes = reinterpret_cast<const BYTE*>(&DriverState);
    return {bytes, bytes + sizeof(DriverStateRecord)};
  }

 private:
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member

 protected:
  HINSTANCE instance_ = 0;
};
