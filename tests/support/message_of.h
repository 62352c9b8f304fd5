// The error line of a host result, or "" when it succeeded: for test messages and comparisons.
#pragma once

#include <string>

namespace orvcap_test {

template <class Result>
std::string MessageOf(const Result& result) {
  return result ? std::string() : std::string(result.error().Message());
}

}  // namespace orvcap_test
