// A fixture for tests of the driver's hardware operations: the platform from its start, a cleared
// DriverState, the scripted display driver installed, and a screen DC in DriverState.ScreenDC.
// For binaries that link orvcap_core as well as orvcap_test_support.
#pragma once

#include <gtest/gtest.h>

#include "state/driver_state.h"
#include "support/platform_scope.h"
#include "support/scripted_display_driver.h"
#include "win16/gdi/gdi.h"

namespace orvcap_test {

class HardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverState = DriverStateRecord{};
    DriverState.ScreenDC = GetDC(0);
    ASSERT_NE(DriverState.ScreenDC, 0);
  }
  void TearDown() override { DriverState = DriverStateRecord{}; }

 private:
  PlatformScope platform_;  // first: made before and undone after every other member

 protected:
  ScriptedDisplayDriver driver;

 private:
  ScopedDisplayDriver installed{&driver};
};

}  // namespace orvcap_test
