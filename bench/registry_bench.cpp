// The registry store with many values against one with few, and against its own file, in the
// same run: taking a file (UseRegistryFile), answering queries (RegistryGetValue) and taking one
// change (RegistrySetValue, which writes the whole file). Two shapes of store: one key holding
// every value, and as many sibling keys each holding one value. Each store is measured in a
// process of its own, so that its peak memory is its own.
//
// Against the small store: the time per value of loading, and of a query, stay near 1. Against
// the file: the memory the store took at its peak, loading and changing, in file sizes (held to
// kTargetMemory), and the load's time against a plain reading of the file that splits each line
// at its "=" into a name and a text (held to kTargetTime).
// Usage: registry_bench [--values N] (default 1000000; the small store has 1000)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win16/registry/registry_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kSmallStore = 1000;
constexpr std::size_t kQueries = 1000;
constexpr std::size_t kDefaultValues = 1000000;
constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench";
constexpr double kTargetMemory = 4.0;  // the store's peak, in sizes of its file
constexpr double kTargetTime = 4.0;    // loading, in times of the plain reading

enum class Shape { OneKey, SiblingKeys };

std::string KeyOf(Shape shape, std::size_t n) {
  return shape == Shape::OneKey ? std::string(kKey) : std::string(kKey) + "\\Key" + std::to_string(n);
}

std::string ValueOf(Shape shape, std::size_t n) { return shape == Shape::OneKey ? "Value" + std::to_string(n) : "V"; }

void WriteStore(const std::string& file, Shape shape, std::size_t values) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "REGEDIT4\r\n\r\n[" << kKey << "]\r\n";
  if (shape == Shape::SiblingKeys) out << "\r\n";
  for (std::size_t n = 0; n < values; ++n) {
    if (shape == Shape::SiblingKeys) out << "[" << KeyOf(shape, n) << "]\r\n";
    out << "\"" << ValueOf(shape, n) << "\"=\"" << n << "\"\r\n";
    if (shape == Shape::SiblingKeys) out << "\r\n";
  }
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The most memory this process has held so far, in bytes.
double PeakBytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024;
}

struct Times {
  double load = 0;
  double query = 0;  // each
  double change = 0;
  double loadPeak = 0;    // bytes held beyond what the process held before, at the peak of loading
  double changePeak = 0;  // and by the end of the change
  double plainRead = 0;   // the baseline: reading the file and splitting its lines
  bool failed = false;
};

// Reads the file and splits every line at its "=" into a name and a text of their own.
double PlainRead(const std::string& file) {
  const auto start = Clock::now();
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::pair<std::string, std::string>> entries;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (std::size_t equals = line.find('='); equals != std::string_view::npos) {
      entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  const double seconds = Seconds(start);
  if (entries.empty()) std::fprintf(stderr, "registry_bench: %s holds no values\n", file.c_str());
  return seconds;
}

Times MeasureHere(const std::string& file, Shape shape, std::size_t values) {
  Times t;
  const double before = PeakBytes();
  std::string error;
  auto start = Clock::now();
  if (!win16::UseRegistryFile(file, win16::RegistryStart::Load, error)) {
    std::fprintf(stderr, "registry_bench: %s\n", error.c_str());
    t.failed = true;
    return t;
  }
  t.load = Seconds(start);
  t.loadPeak = PeakBytes() - before;
  start = Clock::now();
  for (std::size_t q = 0; q < kQueries; ++q) {
    std::size_t n = q * 7919 % values;
    if (!win16::RegistryGetValue(KeyOf(shape, n), ValueOf(shape, n))) {
      std::fprintf(stderr, "registry_bench: value %zu is missing\n", n);
      t.failed = true;
      return t;
    }
  }
  t.query = Seconds(start) / kQueries;
  start = Clock::now();
  const std::vector<std::uint8_t> data = {'x', 0};
  if (auto outcome = win16::RegistrySetValue(KeyOf(shape, values / 2), "Changed", REG_SZ, data); !outcome) {
    std::fprintf(stderr, "registry_bench: %s\n", outcome.message.c_str());
    t.failed = true;
    return t;
  }
  t.change = Seconds(start);
  t.changePeak = PeakBytes() - before;
  t.plainRead = PlainRead(file);  // after the peaks are taken: it holds as much as the file and more
  return t;
}

// Measures in a child process, which hands its figures back through a pipe.
Times Measure(const std::string& file, Shape shape, std::size_t values) {
  WriteStore(file, shape, values);
  Times t;
  t.failed = true;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return t;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const Times measured = MeasureHere(file, shape, values);
    const bool sent = ::write(pipeFds[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipeFds[1]);
  if (child > 0 && ::read(pipeFds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t.failed = true;
  ::close(pipeFds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t values = kDefaultValues;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--values") == 0 && i + 1 < argc) {
      values = std::stoul(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: registry_bench [--values N]\n");
      return 2;
    }
  }
  char folder[] = "/tmp/registry-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string file = std::string(folder) + "/bench.reg";
  bool failed = false;
  for (Shape shape : {Shape::OneKey, Shape::SiblingKeys}) {
    const char* name = shape == Shape::OneKey ? "one key" : "sibling keys";
    Times small = Measure(file, shape, kSmallStore);
    Times large = Measure(file, shape, values);
    std::ifstream sized(file, std::ios::binary | std::ios::ate);
    const double fileBytes = static_cast<double>(sized.tellg());
    if (small.failed || large.failed) {
      failed = true;
      continue;
    }
    std::printf("%-12s %8zu values: load %.3f s, query %.1f us, change %.3f s\n", name, kSmallStore, small.load,
                small.query * 1e6, small.change);
    std::printf("%-12s %8zu values: load %.3f s, query %.1f us, change %.3f s\n", name, values, large.load,
                large.query * 1e6, large.change);
    std::printf("%-12s load time per value, large against small: %.2f; query time: %.2f\n", name,
                (large.load / values) / (small.load / kSmallStore), large.query / small.query);
    const double loadMemory = large.loadPeak / fileBytes;
    const double changeMemory = large.changePeak / fileBytes;
    const double loadTime = large.load / large.plainRead;
    const bool met = loadMemory <= kTargetMemory && changeMemory <= kTargetMemory && loadTime <= kTargetTime;
    std::printf(
        "%-12s a file of %.1f MB: memory %.1f MB loading (%.2fx the file), %.1f MB changing (%.2fx); "
        "load %.2fx a plain reading (%.3f s)  (target %.0fx and %.0fx: %s)\n",
        name, fileBytes / 1e6, large.loadPeak / 1e6, loadMemory, large.changePeak / 1e6, changeMemory, loadTime,
        large.plainRead, kTargetMemory, kTargetTime, met ? "met" : "not met");
  }
  std::remove(file.c_str());
  std::remove((std::string(folder) + "/.bench.reg.lock").c_str());
  ::rmdir(folder);
  return failed ? 1 : 0;
}
