// The tool's machine-readable output (--json): one JSON object a line, with nlohmann-json.
#pragma once

#include <iosfwd>

#include <nlohmann/json.hpp>

namespace tool {

// Writes `value` on one line. Text that is not UTF-8 (a file name) has its bad bytes replaced
// rather than failing the output.
void WriteJson(std::ostream& out, const nlohmann::json& value);

}  // namespace tool
