/*
 * Start forks an Xvfb child, learns its display number through a pipe and exports it as DISPLAY;
 * when the program is in none of the searched folders, a DISPLAY already set is used and no child
 * exists. Stop ends and reaps a child that Start forked, and does nothing when pid_ holds none.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace orvcap_test {
namespace {

std::string FindXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/Xvfb";
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

}  // namespace

bool XvfbServer::Start(std::string& why) {
  std::string xvfb = FindXvfb();
  if (xvfb.empty()) {
    if (const char* env = std::getenv("DISPLAY"); env != nullptr && *env != '\0') {
      display_ = env;
      return true;
    }
    why = "no Xvfb and no DISPLAY (install xvfb)";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    why = "no pipe for Xvfb";
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    why = "cannot start Xvfb";
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its copy of the write end: otherwise a child that dies early gives no end
  // of file, and the loop below waits out its ten seconds.
  close(fds[1]);
  pid_ = pid;
  // Xvfb writes its display number when it is ready.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    why = "Xvfb did not start";
    // pid_ is set already, so the silent child is ended and reaped here.
    Stop();
    return false;
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace orvcap_test
