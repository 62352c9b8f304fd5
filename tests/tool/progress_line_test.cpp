// The progress line of capture: what it tells, how often it is drawn, and nothing off a terminal.
#include <gtest/gtest.h>

#include <sstream>

#include "progress_line.h"

namespace {

using namespace std::chrono_literals;
using tool::ProgressLine;
using tool::ProgressState;

// A clock the test moves.
struct TestClock {
  // Time starts at zero and moves only when a test adds to it, so no result depends on how fast
  // the machine is.
  std::chrono::steady_clock::time_point now{};
  ProgressLine::Clock Function() {
    // The function reads this object at each call, so the clock must outlive the ProgressLine that
    // holds it; the tests declare it first for that.
    return [this] { return now; };
  }
};

TEST(ProgressLine, TellsFramesSpeedSkipsBytesAndTimeLeft) {
  constexpr std::uint64_t kMegabyte = 1024 * 1024;
  struct Case {
    ProgressState state;
    double elapsedSeconds;
    bool fast;
    const char* line;
  };
  // In the first row 30 frames in 2 s make 15 frames/s, and the 90 left take 6 s. In the second, 2
  // s of stream in 0.5 s is 4.0x, and 90 frames at 60 a second, 1.5 s, show as 2 s. A total of 0
  // drops the percentage and the time left; no elapsed time drops the speed and the time left.
  const Case cases[] = {
      {{30, 120, 2000, 3, 3 * kMegabyte / 2},
       2.0,
       false,
       "  frame 30/120 (25%)  stream 2.00 s  15.0 frames/s  skipped 3  1.5 MB  6 s left"},
      {{30, 120, 2000, 0, kMegabyte},
       0.5,
       true,
       "  frame 30/120 (25%)  stream 2.00 s  60.0 frames/s (4.0x real time)  skipped 0  1.0 MB  2 s left"},
      {{120, 120, 8000, 0, 0},
       4.0,
       false,
       "  frame 120/120 (100%)  stream 8.00 s  30.0 frames/s  skipped 0  0.0 MB  0 s left"},
      {{7, 0, 700, 1, 0}, 1.0, false, "  frame 7  stream 0.70 s  7.0 frames/s  skipped 1  0.0 MB"},  // no end known
      {{0, 10, 0, 0, 0}, 0.0, false, "  frame 0/10 (0%)  stream 0.00 s  skipped 0  0.0 MB"},
      // 100% only once every frame is in.
      {{199, 200, 13267, 0, 0},
       13.267,
       false,
       "  frame 199/200 (99%)  stream 13.27 s  15.0 frames/s  skipped 0  0.0 MB  1 s left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLine::Format(c.state, std::chrono::duration<double>(c.elapsedSeconds), c.fast).View(), c.line);
  }
}

TEST(ProgressLine, OnATerminalAFewTimesASecondInPlaceEndedByANewline) {
  TestClock clock;
  std::ostringstream err;
  ProgressLine line(err, true, false, clock.Function());
  line.Show({1, 10, 100, 0, 0});
  EXPECT_EQ(err.str().rfind("\r  frame 1/10", 0), 0u) << err.str();
  // Half an interval is too soon, so frame 2 is dropped; the next step brings the time since the
  // last drawing to one and a half intervals.
  clock.now += ProgressLine::kInterval / 2;
  line.Show({2, 10, 200, 0, 0});
  EXPECT_EQ(err.str().find("frame 2/10"), std::string::npos) << "drawn again within the interval";
  clock.now += ProgressLine::kInterval;
  line.Show({3, 10, 300, 0, 0});
  EXPECT_NE(err.str().find("\r  frame 3/10"), std::string::npos) << err.str();
  // The clock has not moved since frame 3, so only its being the last of 10 lets this one through.
  line.Show({10, 10, 1000, 0, 0});  // the last frame is drawn at once
  EXPECT_NE(err.str().find("\r  frame 10/10 (100%)"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find('\n'), std::string::npos);
  line.Done();
  EXPECT_EQ(err.str().back(), '\n');
  // The first newline found is also the last character, which rules out a second one.
  EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one newline";
}

TEST(ProgressLine, NothingOffATerminal) {
  TestClock clock;
  std::ostringstream err;
  // Frame 1 of 1 is a last frame, which a terminal would get at once, so the empty output shows
  // that neither Show nor Done writes when the terminal flag is false.
  ProgressLine line(err, false, true, clock.Function());
  EXPECT_FALSE(line.Due());
  line.Show({1, 1, 100, 0, 0});
  line.Done();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
