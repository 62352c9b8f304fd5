// The error line of a host result, or "" when it succeeded: for test messages and comparisons.
#pragma once

#include <string>

namespace testing_support {

template <class Result>
std::string MessageOf(const Result& result) {
  return result ? std::string() : std::string(result.error().Message());
}

}  // namespace testing_support
