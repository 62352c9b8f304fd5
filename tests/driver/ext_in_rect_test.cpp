// The external-in destination rectangle setter that standard switching uses.
#include <gtest/gtest.h>

#include "hw/ext_in_rect.h"
#include "state/driver_state.h"

namespace {

TEST(ExtInDestRect, AcceptsOnlyTheWholeFrameFromTheOrigin) {
  struct Case {
    const char* name;
    LONG width, height;
    RECT rect;
    DWORD expected;
  };
  // Each refused case departs from the accepted one in one respect, a shift, an extent or the
  // stored size. In the 16-bit case the width is 65856, whose low word is again 320. The negative
  // extent is accepted because the rule is equality with the stored size, not a range.
  for (Case c : {Case{"whole frame", 320, 240, {0, 0, 320, 240}, DV_ERR_OK},
                 Case{"moved right", 320, 240, {1, 0, 321, 240}, DV_ERR_PARAM1},
                 Case{"moved down", 320, 240, {0, 1, 320, 241}, DV_ERR_PARAM1},
                 Case{"narrower", 320, 240, {0, 0, 319, 240}, DV_ERR_PARAM1},
                 Case{"lower", 320, 240, {0, 0, 320, 239}, DV_ERR_PARAM1},
                 Case{"wider", 320, 240, {0, 0, 321, 240}, DV_ERR_PARAM1},
                 Case{"taller", 320, 240, {0, 0, 320, 241}, DV_ERR_PARAM1},
                 // The sizes are compared as 32-bit values, not by their low 16 bits.
                 Case{"size past 16 bits", 0x10000 + 320, 240, {0, 0, 320, 240}, DV_ERR_PARAM1},
                 Case{"negative extent", -1, 240, {0, 0, -1, 240}, DV_ERR_OK}}) {
    SCOPED_TRACE(c.name);
    DriverState = DriverStateRecord{};
    DriverState.ExtInWidth = c.width;
    DriverState.ExtInHeight = c.height;
    // A marker that matches none of the rectangles tried, so a refused call that stored its
    // argument anyway would be noticed below.
    DriverState.ExtInDestRect = {7, 7, 7, 7};
    EXPECT_EQ(SetExtInDestRect(&c.rect), c.expected);
    RECT after = DriverState.ExtInDestRect;
    RECT stored = c.expected == DV_ERR_OK ? c.rect : RECT{7, 7, 7, 7};
    EXPECT_EQ(after.left, stored.left);
    EXPECT_EQ(after.top, stored.top);
    EXPECT_EQ(after.right, stored.right);
    EXPECT_EQ(after.bottom, stored.bottom);
  }
}

}  // namespace
