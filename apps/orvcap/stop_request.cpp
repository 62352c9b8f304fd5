#include "stop_request.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace tool {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 2> kIgnoredSignals = {SIGXFSZ, SIGPIPE};
constexpr int kSignalExitBase = 128;
constexpr std::size_t kKeyBufferSize = 64;

// What the handler may touch: the first signal, and the terminal's mode to put back before a
// second signal ends the process.
std::atomic<int> caughtSignal{0};
std::atomic<bool> terminalChanged{false};
struct termios savedTerminal {};

void OnStopSignal(int signal) {
  int none = 0;
  if (caughtSignal.compare_exchange_strong(none, signal)) return;
  // A second stop: at once, with the terminal as it was.
  if (terminalChanged.load()) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void Install(int signal, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, &previous);
}

// Standard input is a terminal whose foreground this process is in (a process in the background
// that changed the terminal's mode would be stopped).
bool ForegroundTerminal() { return ::isatty(STDIN_FILENO) != 0 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

}  // namespace

StopRequest::StopRequest(Keys keys) {
  caughtSignal.store(0);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) Install(kStopSignals[i], OnStopSignal, previous_[i]);
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i) {
    Install(kIgnoredSignals[i], SIG_IGN, previous_[kStopSignals.size() + i]);
  }
  if (keys != Keys::Terminal || !ForegroundTerminal() || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  // Keys one at a time, not echoed, and reads that do not wait; Ctrl-C still signals.
  struct termios keysMode = savedTerminal;
  keysMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keysMode.c_cc[VMIN] = 0;
  keysMode.c_cc[VTIME] = 0;
  terminalChanged.store(true);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &keysMode) != 0) {
    terminalChanged.store(false);
    return;
  }
  terminal_ = true;
}

StopRequest::~StopRequest() {
  if (terminal_) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalChanged.store(false);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i) {
    ::sigaction(kIgnoredSignals[i], &previous_[kStopSignals.size() + i], nullptr);
  }
  caughtSignal.store(0);
}

bool StopRequest::Requested() { return caughtSignal.load() != 0 || KeyTyped(); }

bool StopRequest::KeyTyped() {
  if (!terminal_ || quitTyped_) return quitTyped_;
  char keys[kKeyBufferSize];
  ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
  for (ssize_t i = 0; i < n; ++i) {
    if (keys[i] == 'q' || keys[i] == 'Q') quitTyped_ = true;
  }
  return quitTyped_;
}

int StopRequest::ExitStatus() const {
  int signal = caughtSignal.load();
  return signal != 0 ? kSignalExitBase + signal : 0;
}

std::string StopRequest::Cause() const {
  switch (caughtSignal.load()) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "q";
  }
}

win16::InputEvent StoppableInput::NextInput(HWND dialog, std::optional<std::uint64_t> deadlineMicros) {
  win16::InputEvent quit;
  quit.kind = win16::InputEvent::Kind::Quit;
  if (stop_.Requested()) return quit;
  win16::InputEvent event = input_.NextInput(dialog, deadlineMicros);
  return stop_.Requested() ? quit : event;
}

}  // namespace tool
