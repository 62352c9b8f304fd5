/*
 * Runs a program as a child process, either on a pseudo-terminal or with its output sent to two
 * files in folder_. Start forks; the waiting calls then alternate between Ended, which reaps the
 * child, and Drain, which collects terminal output in shown_. pid_, status_ and ended_ carry the
 * child's state between calls.
 */
#include "support/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace orvcap_test {
namespace {

constexpr int kPollMillis = 50;
constexpr int kExecFailed = 127;

[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args,
                       const ToolProcess::Options& options) {
  // An ignored signal stays ignored across exec, so a write past the size limit fails with an
  // error instead of killing the program.
  if (options.ignoreFileSizeSignal) ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
  if (options.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kExecFailed);
  rlimit space{options.addressSpaceLimit, options.addressSpaceLimit};
  if (options.addressSpaceLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(kExecFailed);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(kExecFailed);
}

}  // namespace

ToolProcess::~ToolProcess() {
  // Kills and reaps a child still running, so that no process outlives the object.
  if (pid_ > 0 && !Ended()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

// True means only that the fork worked. A failed exec shows later, as exit code 127 from Wait.
bool ToolProcess::Start(const std::string& program, const std::vector<std::string>& args, const Options& options) {
  if (options.terminal) {
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) Exec(program, args, options);
    return pid_ > 0;
  }
  std::string out = folder_ + "/stdout.txt", err = folder_ + "/stderr.txt";
  pid_ = ::fork();
  if (pid_ == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(kExecFailed);
    ::dup2(in, STDIN_FILENO);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    Exec(program, args, options);
  }
  return pid_ > 0;
}

// Without a terminal there is nothing to read, but the sleep still paces the loops that call this.
void ToolProcess::Drain(int waitMillis) {
  if (terminal_ < 0) {
    ::usleep(static_cast<useconds_t>(waitMillis) * 1000);
    return;
  }
  pollfd p{terminal_, POLLIN, 0};
  if (::poll(&p, 1, waitMillis) <= 0) return;
  char buffer[4096];
  ssize_t n = ::read(terminal_, buffer, sizeof buffer);
  if (n > 0) shown_.append(buffer, static_cast<std::size_t>(n));
}

bool ToolProcess::Ended() {
  // A child can be reaped only once, so ended_ remembers it and status_ keeps the result for Wait.
  // Signal relies on this to avoid a pid that is no longer the child's.
  if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return ended_;
}

bool ToolProcess::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    // Asked before Ended, so a condition already met counts even when the program has exited. With
    // a zero timeout the final call below is the only one.
    if (ready()) return true;
    if (Ended()) return false;
    Drain(kPollMillis);
  }
  return ready();
}

void ToolProcess::Signal(int signal) {
  if (pid_ > 0 && !Ended()) ::kill(pid_, signal);
}

void ToolProcess::Type(const std::string& keys) {
  if (terminal_ >= 0) (void)!::write(terminal_, keys.data(), keys.size());
}

int ToolProcess::Wait(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!Ended()) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      // Already reaped here, so the destructor and Signal must leave the pid alone.
      ended_ = true;
      return kTimedOut;
    }
    Drain(kPollMillis);
  }
  for (int i = 0; i < 10 && terminal_ >= 0; ++i) Drain(0);  // what is left on the terminal
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : kSignalled;
}

// A terminal carries both streams mixed, so Output and Errors then return the same text.
std::string ToolProcess::Output() const { return terminal_ >= 0 ? shown_ : ReadFile(folder_ + "/stdout.txt"); }

std::string ToolProcess::Errors() const { return terminal_ >= 0 ? shown_ : ReadFile(folder_ + "/stderr.txt"); }

// Gives a zeroed structure when there is no terminal.
struct termios ToolProcess::TerminalMode() const {
  struct termios mode {};
  if (terminal_ >= 0) ::tcgetattr(terminal_, &mode);
  return mode;
}

}  // namespace orvcap_test
