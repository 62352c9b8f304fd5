// The progress line of a capture on a terminal: frames of the total and percent, stream time,
// speed (frames per second, and with --fast the multiple of real time), frames skipped so far,
// bytes written and the time left; redrawn a few times a second in place, ended with a newline.
// Off the terminal it shows nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace tool {

// Where a capture stands.
struct ProgressState {
  std::uint64_t frames = 0;  // written
  std::uint64_t total = 0;   // asked for; 0 when the end is not known
  std::uint32_t streamMillis = 0;
  std::uint64_t skipped = 0;  // frames the driver skipped so far
  std::uint64_t bytes = 0;    // of video written
};

// The text of one progress line, built in place: drawing the line allocates nothing.
class ProgressText {
 public:
  static constexpr std::size_t kCapacity = 256;  // longer text is cut
  // Appends the text `format` makes of the arguments, as printf makes it.
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::string_view View() const { return {text_.data(), size_}; }

 private:
  std::array<char, kCapacity> text_{};
  std::size_t size_ = 0;
};

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{250};

  // `fast`: the capture runs on the virtual clock, and its speed is told as a multiple of real time.
  ProgressLine(std::ostream& err, bool terminal, bool fast, Clock clock = std::chrono::steady_clock::now);
  // Whether a Show now would draw: on a terminal, once an interval since the last line.
  bool Due() const;
  // Draws the line when due, and always for the last frame of the total.
  void Show(const ProgressState& state);
  // Ends the line drawn, if any, with a newline.
  void Done();

  // The text of the line for `state`, `elapsed` of real time since the capture began.
  static ProgressText Format(const ProgressState& state, std::chrono::duration<double> elapsed, bool fast);

 private:
  std::ostream& err_;
  bool terminal_;
  bool fast_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

}  // namespace tool
