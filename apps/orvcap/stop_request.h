// A stop asked for while a verb runs: SIGINT, SIGTERM or SIGHUP, or q typed on the terminal. The
// handlers only note the signal; the verb looks at Requested() in its loop, ends what it does as
// a client would and exits with ExitStatus(). A second signal ends the process at once.
//
// The handlers are installed for the object's life only and the ones before are put back after,
// since tests run the tool in process. Meanwhile SIGXFSZ is ignored, so that a file size limit
// makes a write fail (EFBIG) and the verb can still finish its file, as on a full disk; and
// SIGPIPE, so that a pipe whose reader quit makes a write fail (EPIPE) and the verb ends as on a
// stop.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>

#include "win16/user/desktop.h"

namespace tool {

class StopRequest {
 public:
  enum class Keys {
    None,
    Terminal,  // q typed on a terminal (standard input, when the tool runs in its foreground)
  };
  explicit StopRequest(Keys keys = Keys::None);
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // True once a signal came or q was typed (this reads what the terminal holds).
  bool Requested();
  // 128 + the signal's number, or 0 for q.
  int ExitStatus() const;
  // "SIGINT", "SIGTERM", "SIGHUP" or "q".
  std::string Cause() const;

 private:
  bool KeyTyped();

  std::array<struct sigaction, 5> previous_{};  // the three stop signals, SIGXFSZ and SIGPIPE
  bool terminal_ = false;                       // standard input is a terminal in the mode that passes single keys
  bool quitTyped_ = false;
};

// The input of a dialog's modal loop, given up (Quit) once a stop is asked for; `input` gives it
// meanwhile. For an input that returns at every step, such as a script's (the SDL desktop waits
// inside NextInput and is given SetGiveUp instead).
class StoppableInput : public win16::InputDriver {
 public:
  StoppableInput(win16::InputDriver& input, StopRequest& stop) : input_(input), stop_(stop) {}
  win16::InputEvent NextInput(HWND dialog, std::optional<std::uint64_t> deadlineMicros) override;

 private:
  win16::InputDriver& input_;
  StopRequest& stop_;
};

}  // namespace tool
