// Time of the registry store with many values against one with few, in the same run: taking a
// file (UseRegistryFile), answering queries (RegistryGetValue) and taking one change
// (RegistrySetValue, which writes the whole file). Two shapes of store: one key holding every
// value, and as many sibling keys each holding one value. The ratio of time per value, large
// against small, stays near 1 while loading scales with the size of the store.
// Usage: registry_bench [--values N] (default 1000000; the small store has 1000)
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "win16/registry_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kSmallStore = 1000;
constexpr std::size_t kQueries = 1000;
constexpr std::size_t kDefaultValues = 1000000;
constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench";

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

struct Times {
  double load = 0;
  double query = 0;  // each
  double change = 0;
};

Times Measure(const std::string& file, Shape shape, std::size_t values) {
  WriteStore(file, shape, values);
  Times t;
  std::string error;
  auto start = Clock::now();
  if (!win16::UseRegistryFile(file, win16::RegistryStart::Load, error)) {
    std::fprintf(stderr, "registry_bench: %s\n", error.c_str());
    std::exit(1);
  }
  t.load = Seconds(start);
  start = Clock::now();
  for (std::size_t q = 0; q < kQueries; ++q) {
    std::size_t n = q * 7919 % values;
    if (!win16::RegistryGetValue(KeyOf(shape, n), ValueOf(shape, n))) {
      std::fprintf(stderr, "registry_bench: value %zu is missing\n", n);
      std::exit(1);
    }
  }
  t.query = Seconds(start) / kQueries;
  start = Clock::now();
  const std::vector<std::uint8_t> data = {'x', 0};
  if (auto outcome = win16::RegistrySetValue(KeyOf(shape, values / 2), "Changed", REG_SZ, data); !outcome) {
    std::fprintf(stderr, "registry_bench: %s\n", outcome.message.c_str());
    std::exit(1);
  }
  t.change = Seconds(start);
  win16::UseMemoryRegistry();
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
  for (Shape shape : {Shape::OneKey, Shape::SiblingKeys}) {
    const char* name = shape == Shape::OneKey ? "one key" : "sibling keys";
    Times small = Measure(file, shape, kSmallStore);
    Times large = Measure(file, shape, values);
    std::printf("%-12s %8zu values: load %.3f s, query %.1f us, change %.3f s\n", name, kSmallStore, small.load,
                small.query * 1e6, small.change);
    std::printf("%-12s %8zu values: load %.3f s, query %.1f us, change %.3f s\n", name, values, large.load,
                large.query * 1e6, large.change);
    std::printf("%-12s load time per value, large against small: %.2f; query time: %.2f\n", name,
                (large.load / values) / (small.load / kSmallStore), large.query / small.query);
  }
  std::remove(file.c_str());
  std::remove((std::string(folder) + "/.bench.reg.lock").c_str());
  ::rmdir(folder);
  return 0;
}
