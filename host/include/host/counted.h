// A count with its noun as the host side's messages write it: "1 frame", "0 frames", "2 frames".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// `noun` is the singular, whose plural adds an s.
inline std::string Counted(std::uint64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace host
