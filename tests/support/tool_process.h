// A program run as a process of its own, for what only a real process shows: signals, a
// terminal, resource limits. Its output goes to files, or to a terminal (a pseudo-terminal whose
// other side the test holds) that is also its standard input.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvcap_test {

class ToolProcess {
 public:
  struct Options {
    bool terminal = false;                 // stdin, stdout and stderr on a terminal
    rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE
    bool ignoreFileSizeSignal = false;     // SIGXFSZ ignored, so writes past the limit fail with EFBIG
    // RLIMIT_AS: an allocation past it fails.
    rlim_t addressSpaceLimit = RLIM_INFINITY;
  };
  static constexpr int kTimedOut = -2;   // Wait's answer when the process was ended for taking too long
  static constexpr int kSignalled = -1;  // Wait's answer when a signal ended the process

  // Files for the output are made in `folder`.
  explicit ToolProcess(std::string folder) : folder_(std::move(folder)) {}
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // Runs `program` with `args`; false when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args, const Options& options);
  // Waits until `ready` holds (it is asked again whenever output came, and at least every 50 ms),
  // at most `timeout`; false when it did not, or the process ended first.
  bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout);
  void Signal(int signal);
  // The process's id, once started.
  pid_t Pid() const { return pid_; }
  // Types `keys` on the terminal.
  void Type(const std::string& keys);
  // Waits for the process's end: its exit status, kSignalled, or kTimedOut (it is killed then).
  int Wait(std::chrono::milliseconds timeout);
  // Standard output (with a terminal: all the terminal showed).
  std::string Output() const;
  std::string Errors() const;
  // The terminal's mode now.
  struct termios TerminalMode() const;

 private:
  void Drain(int waitMillis);
  bool Ended();

  std::string folder_;
  pid_t pid_ = -1;
  int terminal_ = -1;  // our side of the pseudo-terminal
  std::string shown_;  // what the terminal showed
  int status_ = 0;
  bool ended_ = false;
};

}  // namespace orvcap_test
