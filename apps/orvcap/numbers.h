// The tool's one reading of a number given on the command line: decimal digits only (no sign,
// blank, exponent or base prefix), with a fraction where the number may have one, within a range.
// Every refusal reads "NAME takes NOUN from LOW to HIGH[ (MEANING)], not TEXT".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/expected.h"

namespace tool {

template <class T>
struct NumberRule {
  std::string name;  // what the number is given as: "--frames", "VFW.Contrast"
  T low, high;       // the accepted range, inclusive
  std::string noun = "a whole number";
  std::string meaning = {};  // what the values mean, for the message
};

host::Expected<std::int64_t> ParseNumber(std::string_view text, const NumberRule<std::int64_t>& rule);
host::Expected<double> ParseNumber(std::string_view text, const NumberRule<double>& rule);

// A number in the form the tool reads it: "0.1", "1000000".
std::string NumberText(double value);

}  // namespace tool
