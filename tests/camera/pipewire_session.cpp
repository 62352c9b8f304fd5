/*
 * Builds a private session from three child processes: a D-Bus session bus, the PipeWire daemon
 * and WirePlumber, each awaited before the next is started because the later ones connect to the
 * earlier. Start points the test process's own environment at a temporary folder, and the children
 * and shell commands inherit it, so one process can hold only one such session at a time. The
 * three process ids are the shared state, and zero or less means there is nothing to stop. The
 * destructor relies on that to clean up after a Start that failed halfway.
 */
#include "camera/pipewire_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/shell.h"

namespace orvcap_test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(3);
constexpr auto kPoll = std::chrono::milliseconds(10);
// The desktop the portal's backend file names.
constexpr const char* kPortalDesktop = "orvcaptest";

// Runs `argv` with its output in `log`; its process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
  // A failed fork returns -1 to the caller, which Running and Stop both take as no process. The
  // death signal set below follows the thread that forked, so that thread has to outlive the
  // session.
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // A test that dies takes its session with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  int in = ::open("/dev/null", O_RDONLY);
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // _exit leaves the test's exit handlers and unflushed output alone, which this child has copies
  // of. The parent only notices that the process has ended.
  if (in < 0 || out < 0) ::_exit(127);
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  std::vector<char*> args;
  // The pointers stay valid because `argv` lives until execvp replaces the process; execvp does
  // not change the strings despite its signature.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// waitpid gives 0 only while the child lives. A child that has ended is reaped by this very call,
// and asking again gives -1, which also reads as not running.
bool Running(pid_t pid) { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

// False means either that the process ended early or that the time ran out. Checking the process
// on each round reports a daemon that cannot start at once instead of after ten seconds.
template <class Ready>
bool WaitFor(pid_t pid, Ready ready) {
  const auto end = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    if (!Running(pid)) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

// Asks with SIGTERM, allows three seconds, then kills. The id is taken by reference and set to -1,
// so a second call does nothing.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + kStopTimeout;
  while (std::chrono::steady_clock::now() < end && ::waitpid(pid, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(kPoll);
  }
  // If the loop already reaped the child, this gives -1 and nothing is killed; 0 means that it is
  // still running.
  if (::waitpid(pid, nullptr, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

}  // namespace

std::vector<std::string> PipeWireSession::MissingPrograms() {
  std::vector<std::string> missing;
  for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "pw-cli", "pw-dump", "gst-launch-1.0"}) {
    if (!HaveProgram(program)) missing.push_back(program);
  }
  return missing;
}

// Returns an empty string on success, otherwise the reason. Processes started before a failure are
// left to the destructor.
std::string PipeWireSession::Start(bool cameraPortal) {
  if (folder_.Path().empty()) return "no temporary folder";
  // The two PipeWire variables are cleared below because they would take precedence over
  // XDG_RUNTIME_DIR and could lead clients to another daemon.
  const std::string run = RuntimeDir(), home = folder_.File("home");
  ::mkdir(run.c_str(), 0700);
  std::filesystem::create_directories(home);
  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  ::unsetenv("PIPEWIRE_REMOTE");
  ::unsetenv("PIPEWIRE_RUNTIME_DIR");
  // GStreamer's plugin cache in the build folder, made once rather than in every test's home.
  ::setenv("GST_REGISTRY", ORVCAP_BUILD_DIR "/gst-camera-registry.bin", 1);

  const std::string bus = run + "/bus";
  // --nofork keeps the daemon in the process Spawn started, so the id in bus_ stays the one to
  // watch and stop.
  bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus},
               folder_.File("dbus.log"));
  if (!WaitFor(bus_, [&] { return std::filesystem::exists(bus); })) return "the session bus did not start";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  if (cameraPortal) {
    const std::string portals = folder_.File("portals");
    std::filesystem::create_directories(portals);
    // UseIn has to match the XDG_CURRENT_DESKTOP set below, as the portal picks its backend by it.
    WriteFile(portals + "/" + kPortalDesktop + ".portal",
              std::string("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.") + kPortalDesktop +
                  "\nInterfaces=org.freedesktop.impl.portal.Access;\nUseIn=" + kPortalDesktop + "\n");
    // Services started by the bus take their environment from the bus, which is already running,
    // so setenv here would not reach them.
    Shell(std::string("dbus-update-activation-environment XDG_CURRENT_DESKTOP=") + kPortalDesktop +
          " XDG_DESKTOP_PORTAL_DIR=" + portals + " 2>&1");
  }

  pipewire_ = Spawn({"pipewire"}, folder_.File("pipewire.log"));
  if (!WaitFor(pipewire_, [&] { return std::filesystem::exists(run + "/pipewire-0"); })) {
    return "the PipeWire daemon did not start: " + ReadFile(folder_.File("pipewire.log"));
  }
  wireplumber_ = Spawn({"wireplumber"}, folder_.File("wireplumber.log"));
  // WirePlumber is known to be ready by its appearance among the daemon's clients, as it makes no
  // socket file to look for.
  if (!WaitFor(wireplumber_,
               [] { return Shell("pw-cli ls Client 2>/dev/null").find("WirePlumber") != std::string::npos; })) {
    return "WirePlumber did not start: " + ReadFile(folder_.File("wireplumber.log"));
  }
  if (cameraPortal) {
    const std::string set = Shell(
        "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore --object-path "
        "/org/freedesktop/impl/portal/PermissionStore --method "
        "org.freedesktop.impl.portal.PermissionStore.SetPermission devices true camera '' \"['yes']\" 2>&1");
    // gdbus prints "()" for a call that succeeds and returns nothing; otherwise `set` holds the
    // error, since stderr is joined to it.
    if (set.find("()") == std::string::npos) return "the camera permission could not be set: " + set;
  }
  return {};
}

// Waits for the killed daemon, so it is gone on return, and clears the id so that the destructor
// skips it.
void PipeWireSession::KillDaemon() {
  if (pipewire_ <= 0) return;
  ::kill(pipewire_, SIGKILL);
  ::waitpid(pipewire_, nullptr, 0);
  pipewire_ = -1;
}

// The bus starts these services, so no process id of theirs is kept here and the bus is asked for
// each. That works only while the bus still runs.
void PipeWireSession::StopPortal() {
  if (bus_ <= 0) return;
  for (const char* name : {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.PermissionStore",
                           "org.freedesktop.portal.Documents"}) {
    // "(uint32 1234,)"
    const std::string answer = Shell(
        std::string("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                    "org.freedesktop.DBus.GetConnectionUnixProcessID ") +
        name + " 2>/dev/null");
    const std::size_t number = answer.find("uint32 ");
    // A name nobody owns gets no number in the answer and is passed over.
    if (number == std::string::npos) continue;
    // "uint32 " is seven characters long, and stol stops at the comma: "(uint32 1234,)" gives
    // 1234.
    const pid_t pid = static_cast<pid_t>(std::stol(answer.substr(number + 7)));
    if (pid > 0) ::kill(pid, SIGTERM);
  }
  // The document portal mounts its folder in the runtime folder.
  Shell("fusermount3 -u " + RuntimeDir() + "/doc 2>/dev/null");
}

// Stops the processes in the reverse of their starting order. folder_ is destroyed only after this
// body, so their files stay in place until they have ended.
PipeWireSession::~PipeWireSession() {
  // WirePlumber has the bus start the permission store even without the camera portal.
  StopPortal();
  Stop(wireplumber_);
  Stop(pipewire_);
  Stop(bus_);
}

}  // namespace orvcap_test
