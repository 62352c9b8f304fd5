/*
 * Draws a capture's progress on one terminal line that is rewritten in place. Show limits how
 * often it draws by the clock given to the constructor, has Format build the text in a fixed
 * buffer, and writes it after a carriage return; Done moves on to a new line.
 */
#include "progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ostream>

namespace tool {
namespace {

constexpr double kPercent = 100.0;
constexpr double kMillisPerSecond = 1000.0;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
constexpr const char* kEraseToEnd = "\033[K";  // what a shorter line leaves of a longer one

}  // namespace

void ProgressText::Append(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(text_.data() + size_, text_.size() - size_, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text needed, not what fitted, so the size is held to
  // 255: at 250, a text of 20 leaves 255, not 270.
  if (n > 0) size_ = std::min(text_.size() - 1, size_ + static_cast<std::size_t>(n));
}

ProgressLine::ProgressLine(std::ostream& err, bool terminal, bool fast, Clock clock)
    : err_(err), terminal_(terminal), fast_(fast), clock_(std::move(clock)), start_(clock_()) {}

bool ProgressLine::Due() const { return terminal_ && (!shown_ || clock_() - last_ >= kInterval); }

void ProgressLine::Show(const ProgressState& state) {
  // The last frame is drawn even within the interval, so the line does not stop short of the
  // total.
  bool last = state.total != 0 && state.frames == state.total;
  if (!terminal_ || (!Due() && !last)) return;
  last_ = clock_();
  shown_ = true;
  err_ << "\r" << Format(state, last_ - start_, fast_).View() << kEraseToEnd << std::flush;
}

void ProgressLine::Done() {
  if (shown_) err_ << "\n" << std::flush;
  // Makes a second Done write nothing and the next Show draw at once.
  shown_ = false;
}

ProgressText ProgressLine::Format(const ProgressState& state, std::chrono::duration<double> elapsed, bool fast) {
  ProgressText text;
  text.Append("  frame %llu", static_cast<unsigned long long>(state.frames));
  if (state.total != 0) {
    // Rounded down, so 999 of 1000 reads 99% and 100% appears only at the total.
    text.Append("/%llu (%.0f%%)", static_cast<unsigned long long>(state.total),
                std::floor(kPercent * static_cast<double>(state.frames) / static_cast<double>(state.total)));
  }
  double seconds = elapsed.count();
  double streamSeconds = state.streamMillis / kMillisPerSecond;
  text.Append("  stream %.2f s", streamSeconds);
  if (seconds > 0) {
    text.Append("  %.1f frames/s", static_cast<double>(state.frames) / seconds);
    if (fast) text.Append(" (%.1fx real time)", streamSeconds / seconds);
  }
  text.Append("  skipped %llu  %.1f MB", static_cast<unsigned long long>(state.skipped),
              static_cast<double>(state.bytes) / kBytesPerMegabyte);
  if (state.total != 0 && state.frames > 0 && state.frames <= state.total && seconds > 0) {
    // Assumes the pace so far holds: 100 of 400 frames in 10 s gives 10 * 300 / 100 = 30 s left.
    double left = seconds * static_cast<double>(state.total - state.frames) / static_cast<double>(state.frames);
    text.Append("  %.0f s left", std::ceil(left));
  }
  return text;
}

}  // namespace tool
