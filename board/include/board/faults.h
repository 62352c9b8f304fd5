// Fault injection: a board with parts missing or refusing, inputs without a signal or with the
// other standard, and escapes that fail once, N times or always.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/video_source.h"

namespace board {

struct EscapeFault {
  std::int16_t code = 0;
  std::optional<std::uint32_t> operation;  // the operation (10004, 10010) or command (10040); none: any
  std::uint32_t after = 0;                 // matching escapes that pass before the first failure
  std::optional<std::uint32_t> times;      // failures in all; none: every one from then on
  std::int16_t answer = 0;                 // the result a failed escape gives (0 or negative)
  bool operator==(const EscapeFault&) const = default;
};

struct FaultConfig {
  bool noDecoder = false;                         // nothing answers at the decoder's address; the probe finds none
  bool noDisplayInfo = false;                     // escape 10006 fails
  bool unitRefused = false;                       // the capture unit is never granted
  std::array<bool, kInputCount> noSignal{};       // the input's source is unplugged
  std::array<bool, kInputCount> wrongStandard{};  // the input's source sends the other standard
  std::vector<EscapeFault> escapes;
  bool operator==(const FaultConfig&) const = default;
};

class FaultInjector {
 public:
  void Configure(const FaultConfig& config);  // starts the counts afresh
  const FaultConfig& Config() const { return config_; }
  // Counts one escape against every rule it matches; true when one of them makes it fail, with
  // the result to answer in `answer`.
  bool Fails(std::int16_t code, std::uint32_t operation, std::int16_t& answer);
  // Failures injected so far by rule `index`.
  std::uint32_t Injected(std::size_t index) const { return index < failed_.size() ? failed_[index] : 0; }

 private:
  FaultConfig config_;
  std::vector<std::uint32_t> seen_, failed_;
};

}  // namespace board
