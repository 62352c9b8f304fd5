// A fixture for tests of the driver's hardware operations: a cleared DriverState, the scripted
// display driver installed, and a screen DC in DriverState.ScreenDC. For binaries that link
// orvcap_core as well as orvcap_test_support.
#pragma once

#include <gtest/gtest.h>

#include "driver/driver_state.h"
#include "support/scripted_display_driver.h"
#include "win16/gdi.h"

namespace orvcap_test {

class HardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverState = DriverStateRecord{};
    DriverState.ScreenDC = GetDC(0);
    ASSERT_NE(DriverState.ScreenDC, 0) << "a screen DC is still out from an earlier test";
  }
  void TearDown() override {
    if (DriverState.ScreenDC != 0) ReleaseDC(0, DriverState.ScreenDC);
    DriverState = DriverStateRecord{};
  }

  ScriptedDisplayDriver driver;

 private:
  ScopedDisplayDriver installed{&driver};
};

}  // namespace orvcap_test
