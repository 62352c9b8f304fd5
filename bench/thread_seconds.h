// The processor time of the calling thread, which the benchmarks that time one thread's work
// measure beside their baselines.
#pragma once

#include <ctime>

namespace bench {

// Processor seconds this thread has used so far.
inline double ThreadSeconds() {
  constexpr double kNanosPerSecond = 1e9;
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / kNanosPerSecond;
}

}  // namespace bench
