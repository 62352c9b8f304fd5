// What the call trace costs: a line as an escape writes it (its call, three numbers, 108 bytes in
// and out in hex, a result) with the trace off, beside a call of an empty function that the
// compiler cannot remove; and with the trace on into a file, beside writing the same bytes with
// one write call a line (what a trace flushed after every line costs at the least). Each side
// runs in alternating rounds and reports its best round. Usage: trace_bench [--lines N] [--rounds R]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win16/kernel/trace.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPacketSize = 108;
std::array<std::uint8_t, kPacketSize> packet{};

__attribute__((noinline)) void EmptyCall(int i) { asm volatile("" : : "r"(i) : "memory"); }

void EscapeLine(int i) {
  win16::TraceLine("Escape")
      .Arg("hdc", 1)
      .Arg("code", 10040)
      .Arg("cbInput", i)
      .Hex("in", packet)
      .Hex("out", packet)
      .Result(1);
}

template <class Body>
double NanosPerLine(int lines, Body body) {
  auto t0 = Clock::now();
  for (int i = 0; i < lines; ++i) body(i);
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / lines;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 200'000, rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--lines") lines = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  char folder[] = "/tmp/trace_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string traced = std::string(folder) + "/trace.jsonl", plain = std::string(folder) + "/plain.jsonl";

  // The same line's text, for the write-per-line side.
  std::string line;
  win16::StartTraceSink([&](const std::string& text) { line = text + "\n"; });
  EscapeLine(0);
  win16::StopTrace();

  double off = 1e300, empty = 1e300, on = 1e300, perWrite = 1e300;
  for (int r = 0; r < rounds; ++r) {
    off = std::min(off, NanosPerLine(lines, EscapeLine));
    empty = std::min(empty, NanosPerLine(lines, EmptyCall));
    std::string error;
    if (!win16::StartTraceFile(traced, error)) {
      std::fprintf(stderr, "trace_bench: %s\n", error.c_str());
      return 1;
    }
    on = std::min(on, NanosPerLine(lines, EscapeLine));
    if (!win16::StopTrace(&error)) {
      std::fprintf(stderr, "trace_bench: %s\n", error.c_str());
      return 1;
    }
    int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    perWrite = std::min(perWrite, NanosPerLine(lines, [&](int) {
                          if (::write(fd, line.data(), line.size()) < 0) std::exit(1);
                        }));
    ::close(fd);
  }
  std::printf("trace off: %.2f ns a line   an empty call: %.2f ns   ratio %.2f\n", off, empty, off / empty);
  std::printf("trace on, into a file: %.0f ns a line   one write call a line of the same bytes: %.0f ns   ratio %.2f\n",
              on, perWrite, on / perWrite);
  std::remove(traced.c_str());
  std::remove(plain.c_str());
  ::rmdir(folder);
  return 0;
}
