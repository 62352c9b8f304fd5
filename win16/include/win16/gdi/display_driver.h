// The display driver installed in the platform. GDI Escape hands every packet to it: the
// emulated board by default, a scripted or recording one in tests.
#pragma once

#include <cstdint>
#include <span>

#include "win16/kernel/types.h"

namespace win16 {

class TraceLine;

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  // Carries out one escape: `in` is the input packet as the caller sent it, `out` the caller's
  // output buffer. The answer is the signed 16-bit result of Escape; above 0 is success.
  virtual INT16 Escape(INT16 code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
  // Adds the fields of an escape's packets, by name, to its trace line, while the trace is on.
  // GDI knows only the code and the two buffers, so a driver whose escapes carry packets of its
  // own describes them here; `out` is the output buffer after the escape, `result` its result.
  // The fields may not be named "call", "time" or "result". By default nothing is added.
  virtual void DescribeEscape(TraceLine& /*line*/, INT16 /*code*/, std::span<const std::uint8_t> /*in*/,
                              std::span<const std::uint8_t> /*out*/, INT16 /*result*/) const {}
};

// Installs `driver` (not owned; nullptr for none, when every escape answers 0) and gives the one
// installed before.
DisplayDriver* InstallDisplayDriver(DisplayDriver* driver);
DisplayDriver* InstalledDisplayDriver();

}  // namespace win16
