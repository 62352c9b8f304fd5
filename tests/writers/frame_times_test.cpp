// The frames' places on a file's grid of periods, which both video writers take: each capture
// time since the first frame in periods of the file's rate to the nearest, a half up, and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/frame_times.h"
#include "writers/video_format.h"

namespace {

TEST(FrameTimes, EachFrameIsTheNearestPeriodOfTheFilesRateAndBack) {
  struct Case {
    const char* name;
    writers::FrameRate rate;
    std::vector<std::optional<std::uint32_t>> captured;
    std::vector<std::int64_t> periods;
    std::uint32_t lastCaptured;  // the last frame's time on the grid
  };
  const Case cases[] = {
      {"halves at 25 go up", {25, 1}, {0, 60, 100, 180}, {0, 2, 3, 5}, 200},
      {"halves at 12.5 go up", {25, 2}, {0, 120, 200}, {0, 2, 3}, 240},
      {"halves of ten seconds go up", {1, 10}, {0, 15000, 25000}, {0, 2, 3}, 30000},
      {"a half millisecond back goes up", {400, 1}, {0, 1}, {0, 1}, 3},
      {"NTSC's rate to the nearest", {30000, 1001}, {0, 33, 50, 84, 200}, {0, 1, 2, 3, 6}, 200},
      {"a frame without a time is the next period", {30000, 1001}, {0, std::nullopt, 200}, {0, 1, 6}, 200},
      {"half NTSC's rate", {15000, 1001}, {1000, 1067, 1133, 1400}, {0, 1, 2, 6}, 1400},
      {"the capture clock wrapping", {30000, 1001}, {0xFFFFFF00u, 0xFFFFFF21u, 0x10u}, {0, 1, 8}, 11},
      {"the longest time at the finest rate", {999999999, 1000000}, {7, 6}, {0, 4294967291}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
    writers::FrameTimes times(writers::VideoFormat{176, 144, c.rate});
    std::vector<std::int64_t> periods;
    for (const std::optional<std::uint32_t>& captured : c.captured) {
      periods.push_back(times.NextPeriod(captured));
      times.Advance(periods.back(), captured);
    }
    EXPECT_EQ(periods, c.periods);
    EXPECT_EQ(times.CapturedAt(periods.back()), c.lastCaptured);
  }
}

// The time base is the rate's inverse in lowest terms, whatever terms the rate is given in.
TEST(FrameTimes, ThePeriodIsTheRatesInverseInLowestTerms) {
  struct Case {
    writers::FrameRate rate;
    int num, den;
  };
  const Case cases[] = {
      {{15, 1}, 1, 15}, {{30000, 1001}, 1001, 30000}, {{50, 2}, 1, 25}, {{1, 10}, 10, 1}, {{2000, 2}, 1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
    const writers::FramePeriod period = writers::FramePeriodOf(writers::VideoFormat{176, 144, c.rate});
    EXPECT_EQ(period.num, c.num);
    EXPECT_EQ(period.den, c.den);
  }
}

}  // namespace
