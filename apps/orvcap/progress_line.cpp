#include "progress_line.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace tool {
namespace {

constexpr double kPercent = 100.0;
constexpr double kMillisPerSecond = 1000.0;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
constexpr std::size_t kLineBuffer = 256;
constexpr const char* kEraseToEnd = "\033[K";  // what a shorter line leaves of a longer one

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool terminal, bool fast, Clock clock)
    : err_(err), terminal_(terminal), fast_(fast), clock_(std::move(clock)), start_(clock_()) {}

bool ProgressLine::Due() const { return terminal_ && (!shown_ || clock_() - last_ >= kInterval); }

void ProgressLine::Show(const ProgressState& state) {
  bool last = state.total != 0 && state.frames == state.total;
  if (!terminal_ || (!Due() && !last)) return;
  last_ = clock_();
  shown_ = true;
  err_ << "\r" << Format(state, last_ - start_, fast_) << kEraseToEnd << std::flush;
}

void ProgressLine::Done() {
  if (shown_) err_ << "\n" << std::flush;
  shown_ = false;
}

std::string ProgressLine::Format(const ProgressState& state, std::chrono::duration<double> elapsed, bool fast) {
  char line[kLineBuffer];
  std::string text = "  frame " + std::to_string(state.frames);
  if (state.total != 0) {
    std::snprintf(line, sizeof line, "/%llu (%.0f%%)", static_cast<unsigned long long>(state.total),
                  std::floor(kPercent * static_cast<double>(state.frames) / static_cast<double>(state.total)));
    text += line;
  }
  double seconds = elapsed.count();
  double streamSeconds = state.streamMillis / kMillisPerSecond;
  std::snprintf(line, sizeof line, "  stream %.2f s", streamSeconds);
  text += line;
  if (seconds > 0) {
    std::snprintf(line, sizeof line, "  %.1f frames/s", static_cast<double>(state.frames) / seconds);
    text += line;
    if (fast) {
      std::snprintf(line, sizeof line, " (%.1fx real time)", streamSeconds / seconds);
      text += line;
    }
  }
  std::snprintf(line, sizeof line, "  skipped %llu  %.1f MB", static_cast<unsigned long long>(state.skipped),
                static_cast<double>(state.bytes) / kBytesPerMegabyte);
  text += line;
  if (state.total != 0 && state.frames > 0 && state.frames <= state.total && seconds > 0) {
    double left = seconds * static_cast<double>(state.total - state.frames) / static_cast<double>(state.frames);
    std::snprintf(line, sizeof line, "  %.0f s left", std::ceil(left));
    text += line;
  }
  return text;
}

}  // namespace tool
