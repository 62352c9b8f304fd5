// A fixture for the driver's hardware operations on the emulated board: the board installed as
// the display driver, a cleared DriverState with a screen DC, and the source the driver starts
// with (composite, NTSC, its default picture).
#pragma once

#include "board/board_fixture.h"
#include "state/driver_state.h"
#include "hw/decoder.h"
#include "hw/standard.h"
#include "win16/gdi/display_driver.h"
#include "win16/gdi/gdi.h"

namespace orvcap_test {

class DriverOnBoardTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    win16::InstallDisplayDriver(&board_);
    DriverState = DriverStateRecord{};
    DriverState.ScreenDC = GetDC(0);
    ASSERT_NE(DriverState.ScreenDC, 0);
    DriverState.Source = {kConnectorComposite, kStandardNtsc, 108, 127, 127, 1};
  }
  void TearDown() override { DriverState = DriverStateRecord{}; }
};

}  // namespace orvcap_test
