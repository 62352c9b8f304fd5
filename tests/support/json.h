// A small JSON reader for checking the call trace in tests: objects, arrays, strings, numbers,
// true, false and null. Numbers are kept as written and as a double. An object that names a key
// twice is refused, since a reader could not tell which value is meant.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvcap_test {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's contents, or a number as written
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member `key` of an object, or nullptr.
  const JsonValue* Find(std::string_view key) const;
  bool IsInteger() const;
  long long Integer() const;  // for a number written without fraction or exponent
};

// The value of the whole text, or nothing when it is not exactly one JSON value.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace orvcap_test

namespace orvcap_test {

// For trace lines: true when `line` is exactly one JSON object.
bool IsJsonObject(std::string_view line);
// The value of member `key` of the object in `line` as JSON text would show it: a string without
// its quotes, a number as written; empty when there is no such member.
std::string JsonField(std::string_view line, std::string_view key);

}  // namespace orvcap_test
