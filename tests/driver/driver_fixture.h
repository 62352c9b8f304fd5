// Loads the module's code in-process: runs its start-up code as the loader would.
#pragma once

#include <gtest/gtest.h>

#include "driver/channel_instance.h"
#include "driver/driver_proc.h"
#include "driver/driver_state.h"
#include "driver/module_data.h"
#include "driver/router.h"
#include "driver/startup.h"
#include "win16/kernel.h"
#include "win16/memory.h"

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = ModuleEntry();
    ASSERT_NE(instance_, 0);
  }
  void TearDown() override {
    for (FARPTR b : blocks_) win16::FreeBlock(b);
    win16::LocalRelease();
  }
  // A zero-filled client block; freed at the end of the test.
  win16::Block Client(DWORD size) {
    win16::Block b = win16::AllocBlock(size);
    blocks_.push_back(b.base);
    return b;
  }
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

  HINSTANCE instance_ = 0;
  std::vector<FARPTR> blocks_;
};
