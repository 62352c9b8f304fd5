/*
 * Turns a text into a JsonValue tree by recursive descent. Reader keeps one position in the text;
 * Value looks at the next character and hands over to Object, Array, String or Number, which move
 * that position on and call Value again for nested values. A failure at any level comes back as an
 * empty optional and ends the whole parse, so no partial tree gets out. The functions at the end
 * look into a finished tree or parse one trace line for a single question.
 */
#include "support/json.h"

#include <cstdlib>

namespace orvcap_test {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document() {
    std::optional<JsonValue> value = Value(0);
    SkipSpace();
    // Anything left after the value and its trailing spaces refuses the text, so "{} x" gives
    // nothing.
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // The outermost value has depth 0, so 65 arrays inside one another still parse and a 66th is
  // refused. This bounds the recursion and so the stack use.
  static constexpr int kMaxDepth = 64;

  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // A mismatch leaves the position alone, so the caller can try another word. Only the prefix is
    // compared: in "nullx" the x is left over and refused by whoever reads on.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<JsonValue> Value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    SkipSpace();
    if (pos_ >= text_.size()) return std::nullopt;
    JsonValue v;
    char c = text_[pos_];
    if (c == '{') return Object(depth);
    if (c == '[') return Array(depth);
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      v.kind = JsonValue::Kind::String;
      v.text = *s;
      return v;
    }
    if (Word("true") || Word("false")) {
      v.kind = JsonValue::Kind::Bool;
      // The first character, taken before Word moved on, tells true from false.
      v.boolean = c == 't';
      return v;
    }
    if (Word("null")) return v;
    // What is left must be a number; a stray character such as the ] after a trailing comma fails
    // there for want of digits.
    return Number();
  }

  std::optional<JsonValue> Object(int depth) {
    ++pos_;
    JsonValue v;
    v.kind = JsonValue::Kind::Object;
    if (Take('}')) return v;
    do {
      SkipSpace();
      std::optional<std::string> key = String();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<JsonValue> member = Value(depth + 1);
      if (!member || v.members.count(*key) != 0) return std::nullopt;  // no duplicate keys
      v.members[*key] = std::move(*member);
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return v;
  }

  std::optional<JsonValue> Array(int depth) {
    ++pos_;
    JsonValue v;
    v.kind = JsonValue::Kind::Array;
    if (Take(']')) return v;
    do {
      std::optional<JsonValue> item = Value(depth + 1);
      if (!item) return std::nullopt;
      v.items.push_back(std::move(*item));
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return v;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Writes one code of up to four hex digits as one to three bytes: 0xE9 becomes C3 A9, and 0x20AC
  // becomes E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::optional<std::string> String() {
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          // Checked once for all four digits, so the loop below can read without a bounds test.
          if (pos_ + 4 > text_.size()) return std::nullopt;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            int d = HexDigit(text_[pos_++]);
            if (d < 0) return std::nullopt;
            code = code * 16 + static_cast<unsigned>(d);
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<JsonValue> Number() {
    std::size_t start = pos_;
    // Moves past a run of digits and tells whether there was at least one, which refuses "-", "1."
    // and "1e".
    auto digits = [&] {
      std::size_t first = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > first;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (!digits()) return std::nullopt;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return std::nullopt;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return std::nullopt;
    }
    JsonValue v;
    v.kind = JsonValue::Kind::Number;
    v.text = std::string(text_.substr(start, pos_ - start));
    // strtod needs a terminated string, which the view into the text is not; the copy in v.text
    // is.
    v.number = std::strtod(v.text.c_str(), nullptr);
    return v;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
  // Values of other kinds have no members, so they give nullptr too. The pointer lasts only as
  // long as this value.
  auto it = members.find(std::string(key));
  return it != members.end() ? &it->second : nullptr;
}

// Judged by spelling, not by value: 1e3 is not an integer here.
bool JsonValue::IsInteger() const { return kind == Kind::Number && text.find_first_of(".eE") == std::string::npos; }

// Read from the text, not from the double, so 9007199254740993 keeps its last digit.
long long JsonValue::Integer() const { return std::strtoll(text.c_str(), nullptr, 10); }

std::optional<JsonValue> ParseJson(std::string_view text) { return Reader(text).Document(); }

}  // namespace orvcap_test

namespace orvcap_test {

bool IsJsonObject(std::string_view line) {
  auto v = ParseJson(line);
  return v && v->kind == JsonValue::Kind::Object;
}

std::string JsonField(std::string_view line, std::string_view key) {
  auto v = ParseJson(line);
  // A line that does not parse gives the same empty string as a missing key; use IsJsonObject to
  // tell them apart.
  if (!v || v->kind != JsonValue::Kind::Object) return {};
  const JsonValue* m = v->Find(key);
  if (m == nullptr) return {};
  return m->text;
}

}  // namespace orvcap_test
