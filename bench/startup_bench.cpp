// The tool's start-up: the wall time of `orvcap info`, of a one-frame `orvcap snapshot` to a BMP
// and to a PNG file and of a one-frame `orvcap capture` into a rawvideo AVI file, each a whole
// process from its start to its exit, beside an empty C++ program built in the same tree, in the
// same run. The targets: info and the BMP snapshot at most 25 ms and 10 times the empty program;
// the PNG snapshot (which loads the PNG encoder module and libpng) and the AVI capture (the tool's
// own writer) at most 10 ms and 12 times the empty program. A one-frame capture encoded as FFV1,
// which loads the media writers module and FFmpeg's libraries, is shown beside them for what the
// module costs the runs that need it. They run in alternating rounds; each reports its best round.
// Usage: startup_bench [--rounds R]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 20;

// What a run is held to: at most `millis` and `ratio` times the empty program; none for a run
// shown for what it costs.
struct Target {
  double millis = 0;
  double ratio = 0;
};
constexpr Target kStartUp{25.0, 10.0};
constexpr Target kOneFrameFile{10.0, 12.0};
constexpr Target kShownOnly{};

struct Command {
  std::string name;
  std::vector<std::string> argv;
  Target target;
  double bestMillis = 1e300;
};

// Runs `argv` with its output thrown away; the wall milliseconds, or a negative number when it
// could not start or failed.
double RunOnce(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  double millis = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? millis : -1;
}

std::string ExecutableDir() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = kDefaultRounds;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string bin = ExecutableDir();
  const std::string tool = bin + "/orvcap";
  char scratch[] = "/tmp/startup_bench.XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    std::perror("startup_bench: a scratch folder");
    return 1;
  }
  const std::string dir = scratch;
  const std::string registry = dir + "/registry.reg";
  if (RunOnce({tool, "--registry", registry, "setup"}) < 0) {
    std::fprintf(stderr, "startup_bench: %s setup failed\n", tool.c_str());
    return 1;
  }
  const std::vector<std::string> capture = {tool, "--registry", registry, "capture", "--fast", "--frames", "1"};
  auto captureTo = [&](const std::vector<std::string>& more) {
    std::vector<std::string> args = capture;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::vector<Command> commands{
      {"empty C++ program", {bin + "/empty_program"}, kShownOnly},
      {"orvcap info", {tool, "--registry", registry, "info"}, kStartUp},
      {"orvcap snapshot -o x.bmp", {tool, "--registry", registry, "snapshot", "-o", dir + "/x.bmp"}, kStartUp},
      {"orvcap snapshot -o x.png", {tool, "--registry", registry, "snapshot", "-o", dir + "/x.png"}, kOneFrameFile},
      {"capture 1 frame -o x.avi", captureTo({"-o", dir + "/x.avi"}), kOneFrameFile},
      {"capture 1 frame ffv1 .mkv", captureTo({"--codec", "ffv1", "-o", dir + "/x.mkv"}), kShownOnly},
  };
  // One round unmeasured, so that every file is in the page cache.
  for (int round = -1; round < rounds; ++round) {
    for (Command& c : commands) {
      double millis = RunOnce(c.argv);
      if (millis < 0) {
        std::fprintf(stderr, "startup_bench: %s failed\n", c.name.c_str());
        return 1;
      }
      if (round >= 0) c.bestMillis = std::min(c.bestMillis, millis);
    }
  }
  std::filesystem::remove_all(dir);
  const double empty = commands[0].bestMillis;
  std::printf("best of %d rounds, wall time of the whole process\n", rounds);
  std::printf("  %-26s %8.2f ms\n", commands[0].name.c_str(), empty);
  for (std::size_t i = 1; i < commands.size(); ++i) {
    const Command& c = commands[i];
    double ratio = c.bestMillis / empty;
    bool within = c.bestMillis <= c.target.millis && ratio <= c.target.ratio;
    std::printf("  %-26s %8.2f ms  %6.1fx the empty program", c.name.c_str(), c.bestMillis, ratio);
    if (c.target.millis > 0) {
      std::printf("  (target %.0f ms and %.0fx: %s)\n", c.target.millis, c.target.ratio, within ? "met" : "not met");
    } else {
      std::printf("  (with the media writers module)\n");
    }
  }
  return 0;
}
