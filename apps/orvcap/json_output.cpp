/*
 * Dumps a JSON value with indent -1, nlohmann's one-line form, then flushes it.
 */
#include "json_output.h"

#include <ostream>

namespace tool {

void WriteJson(std::ostream& out, const nlohmann::json& value) {
  constexpr int kOneLine = -1;
  out << value.dump(kOneLine, ' ', false, nlohmann::json::error_handler_t::replace) << "\n" << std::flush;
}

}  // namespace tool
