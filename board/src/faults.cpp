/*
 * Makes chosen escape calls fail by configured rules, with two counters per rule that Configure()
 * resets.
 */
#include "board/faults.h"

namespace board {

void FaultInjector::Configure(const FaultConfig& config) {
  config_ = config;
  seen_.assign(config.escapes.size(), 0);
  failed_.assign(config.escapes.size(), 0);
}

bool FaultInjector::Fails(std::int16_t code, std::uint32_t operation, std::int16_t& answer) {
  bool fails = false;
  for (std::size_t i = 0; i < config_.escapes.size(); ++i) {
    const EscapeFault& f = config_.escapes[i];
    if (f.code != code || (f.operation && *f.operation != operation)) continue;
    std::uint32_t seen = seen_[i]++;
    // With after = 2 and times = 1, the third matching call fails and the rest pass.
    if (seen < f.after || (f.times && failed_[i] >= *f.times)) continue;
    ++failed_[i];
    // The first failing rule gives the answer; later ones still count.
    if (!fails) answer = f.answer;
    fails = true;
  }
  return fails;
}

}  // namespace board
