// One JSON object written field by field, in the order given: the lines orvcap send prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win16/kernel/trace.h"

namespace tool::send {

class JsonObject {
 public:
  JsonObject& Number(std::string_view key, std::int64_t value) { return Raw(key, std::to_string(value)); }
  JsonObject& Text(std::string_view key, std::string_view value) { return Raw(key, win16::JsonQuote(value)); }
  JsonObject& Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
  // `json` is a JSON value as text: a nested object, or null.
  JsonObject& Raw(std::string_view key, std::string_view json) {
    if (!body_.empty()) body_ += ',';
    body_ += win16::JsonQuote(key);
    body_ += ':';
    body_ += json;
    return *this;
  }
  std::string Str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

}  // namespace tool::send
