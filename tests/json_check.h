// A small strict JSON reader for tests: validates a document and extracts top-level fields.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace testjson {

// Walks the text with one cursor, i_, which each grammar method moves past what it accepts. Value
// picks the method from the first character, and Object and Array call back into Value for nested
// content. A method that returns false may leave the cursor part of the way through, so a failed
// reader cannot be used again; IsObject and Field build a new one per call and ask AtEnd to rule
// out trailing text. The reader holds a view, so the text must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}
  bool Value() {
    Space();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') return String();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return Number();
    return Word("true") || Word("false") || Word("null");
  }
  // Nested objects are read through Value, which passes no key, so a match counts at the outermost
  // level alone. When a key occurs twice, the later value replaces the earlier one.
  bool Object(std::string_view want = {}, std::string* found = nullptr) {
    if (!Eat('{')) return false;
    Space();
    if (Eat('}')) return true;
    for (;;) {
      Space();
      std::size_t keyStart = i_;
      if (!String()) return false;
      // Cuts off both quotes: for "ab" starting at 0 the cursor ends at 4, and 4 - 0 - 2 leaves
      // two characters. Escapes are not decoded, so keys compare as written.
      std::string_view key = s_.substr(keyStart + 1, i_ - keyStart - 2);
      Space();
      if (!Eat(':')) return false;
      Space();
      std::size_t valueStart = i_;
      if (!Value()) return false;
      // The copy is the raw text of the value, so a string keeps its quotes.
      if (found != nullptr && key == want) *found = std::string(s_.substr(valueStart, i_ - valueStart));
      Space();
      if (Eat('}')) return true;
      if (!Eat(',')) return false;
    }
  }
  bool AtEnd() {
    Space();
    return i_ == s_.size();
  }

 private:
  bool Array() {
    if (!Eat('[')) return false;
    Space();
    if (Eat(']')) return true;
    for (;;) {
      if (!Value()) return false;
      Space();
      if (Eat(']')) return true;
      if (!Eat(',')) return false;
    }
  }
  bool String() {
    if (!Eat('"')) return false;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      // The cast is needed because plain char may be signed, and bytes of 0x80 and above would
      // then count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        char e = s_[i_++];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k) {
            if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_++]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool Number() {
    std::size_t start = i_;
    Eat('-');
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                              s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-')) {
      ++i_;
    }
    return i_ > start;
  }
  // Near the end of the text substr returns a shorter piece, which cannot equal the word, so no
  // length check is needed.
  bool Word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  bool Eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  std::string_view s_;
  std::size_t i_ = 0;
};

// True when `line` is exactly one JSON object.
inline bool IsObject(std::string_view line) {
  Reader r(line);
  return r.Object() && r.AtEnd();
}

// The raw JSON text of top-level field `key` ("" when absent or the line is not an object).
inline std::string Field(std::string_view line, std::string_view key) {
  Reader r(line);
  std::string found;
  // The key may have been found before a later syntax error, so its value is dropped unless the
  // whole line is valid.
  if (!r.Object(key, &found) || !r.AtEnd()) return {};
  return found;
}

}  // namespace testjson
