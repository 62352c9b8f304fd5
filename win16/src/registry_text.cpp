/*
 * Turns the store into REGEDIT4 text and back. Writing goes through the tree depth first and picks
 * for each value a quoted, dword or hex form that reads back to the same type and bytes. Reading
 * goes line by line: a [key] line creates or finds the current key, and the value lines after it
 * are stored there, with hex lists drawing further lines from the same input. The first error ends
 * the reading with a line number and a reason, and leaves the store empty.
 */
#include "win16/registry_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace win16 {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kNewline = "\r\n";
constexpr std::size_t kHexLineWidth = 76;  // a hex list goes on to the next line after this column
constexpr std::string_view kContinuationIndent = "  ";

// ---- writing

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // QuotedText undoes exactly these two escapes. Unescaped, a quote inside the text would end it
    // early.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// True when the data is exactly a text and its NUL, and the text can stand between quotes on one
// line: no NUL inside, no line breaks or other control characters but tab.
bool IsPlainText(const std::vector<std::uint8_t>& data) {
  if (data.empty() || data.back() != 0) return false;
  // The range stops before the final NUL; a NUL further in fails the test. Such data, like a
  // REG_SZ without its NUL, is written as hex so that no byte is lost.
  return std::all_of(data.begin(), data.end() - 1, [](std::uint8_t b) { return b >= 0x20 || b == '\t'; });
}

// `line` comes in with the name and prefix already on it, so the first row holds fewer bytes. Full
// rows move to `out`; the last one stays in `line` for the caller to add.
void AppendHexList(std::string& line, std::string& out, const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    line += kDigits[data[i] >> 4];
    line += kDigits[data[i] & 15];
    // No comma follows the last byte, as the parser would expect another byte after it.
    if (i + 1 == data.size()) break;
    line += ',';
    // Tested after the comma, so a row ends slightly past the width: a continued row holds 2 + 25
    // * 3 = 77 characters before its backslash.
    if (line.size() >= kHexLineWidth) {
      out += line;
      out += '\\';
      out += kNewline;
      line = kContinuationIndent;
    }
  }
}

void AppendValue(std::string& out, const RegistryValue& value) {
  std::string line = value.name.empty() ? std::string("@") : Quote(value.name);
  line += '=';
  if (value.type == REG_SZ && IsPlainText(value.data)) {
    line += Quote(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
  } else if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD)) {
    // The first byte is the lowest: 01 02 00 00 gives dword:00000201. Built by shifts, the result
    // does not depend on the host's byte order.
    DWORD v =
        DWORD(value.data[0]) | DWORD(value.data[1]) << 8 | DWORD(value.data[2]) << 16 | DWORD(value.data[3]) << 24;
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v));
    line += buf;
  } else {
    // Also takes a REG_SZ that is not plain text and a REG_DWORD that is not four bytes long;
    // hex(N) keeps their type and exact bytes.
    if (value.type == REG_BINARY) {
      line += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(value.type));
      line += buf;
    }
    AppendHexList(line, out, value.data);
  }
  out += line;
  out += kNewline;
}

void AppendKey(std::string& out, const RegistryKey& key, const std::string& path) {
  out += '[';
  out += path;
  out += ']';
  out += kNewline;
  for (const RegistryValue& value : key.Values()) AppendValue(out, value);
  out += kNewline;
}

// A root and every key below it, each before its subkeys, walked with a stack of its own.
void AppendTree(std::string& out, const RegistryKey& root) {
  // With the levels kept in a vector, a deeply nested tree cannot exhaust the call stack.
  struct Level {
    const RegistryKey* key;
    std::size_t nextSubkey;
    std::size_t pathLength;
  };
  std::string path = root.Name();
  AppendKey(out, root, path);
  std::vector<Level> levels{{&root, 0, path.size()}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.nextSubkey == level.key->Subkeys().size()) {
      levels.pop_back();
      // All levels share one path string. Back from R\A to R it is cut to R's length, 1, so the
      // next subkey C gives R\C.
      if (!levels.empty()) path.resize(levels.back().pathLength);
      continue;
    }
    // The position advances before the push below, which may move the levels and leave `level`
    // dangling.
    const RegistryKey& sub = level.key->Subkeys()[level.nextSubkey++];
    path += '\\';
    path += sub.Name();
    AppendKey(out, sub, path);
    levels.push_back({&sub, 0, path.size()});
  }
}

// ---- reading

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNames(s.substr(0, prefix.size()), prefix);
}

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') return unsigned(c - '0');
  if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
  return std::nullopt;
}

// A number of 1 to `maxDigits` hex digits and nothing else.
std::optional<DWORD> HexNumber(std::string_view s, std::size_t maxDigits) {
  // With at most 8 digits, the shifts below lose no bits of a 32-bit number. "1F" gives 1, then 1
  // * 16 + 15 = 31.
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  DWORD v = 0;
  for (char c : s) {
    auto d = HexDigit(c);
    if (!d) return std::nullopt;
    v = v << 4 | *d;
  }
  return v;
}

class Parser {
 public:
  Parser(std::string_view text, RegistryStore& store, RegistryTextError& error)
      : store_(store), error_(error), rest_(text) {}

  bool Run() {
    std::string_view line;
    // The header must match in case too; an empty text fails here as well.
    if (!NextLine(line) || Trim(line) != kHeader) return Fail(1, "the first line is not REGEDIT4");
    while (NextLine(line)) {
      // Kept because a hex list moves lineNumber_ on; errors then name the line where the value
      // starts.
      const unsigned number = lineNumber_;
      line = Trim(line);
      if (line.empty() || line.front() == ';') continue;
      bool ok = line.front() == '[' ? Section(number, line)
                : line.front() == '"' || line.front() == '@'
                    ? Value(number, line)
                    : Fail(number, "expected a [key] line or a \"name\"=value line");
      if (!ok) return false;
    }
    return true;
  }

 private:
  // The next line without its line break; false at the end of the text.
  bool NextLine(std::string_view& line) {
    if (rest_.empty()) return false;
    std::size_t end = rest_.find('\n');
    // When no line break is left, `end` is npos and the whole rest is the line, so the last line
    // needs no break.
    line = rest_.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    ++lineNumber_;
    return true;
  }

  // Gives false so that a caller can report and stop in one return statement.
  bool Fail(unsigned line, std::string what) {
    error_.line = line;
    error_.what = std::move(what);
    return false;
  }

  bool Section(unsigned number, std::string_view line) {
    // A lone "[" fails here too, so the line has at least two characters when size() - 2 is taken.
    if (line.back() != ']') return Fail(number, "a key line must end with ]");
    std::string_view path = line.substr(1, line.size() - 2);
    if (!path.empty() && path.front() == '-')
      return Fail(number, "removing a key ([-...]) has no place in a stored registry");
    KeyPath components;
    if (!SplitKeyPath(path, components)) return Fail(number, "the key path has an empty or unusable name");
    // A successful split gives at least one component, so front() is valid.
    const char* root = FindRootKeyName(components.front());
    if (root == nullptr) return Fail(number, "unknown root key " + components.front());
    components.front() = root;
    if (const char* why = KeyPathBeyondLimits(components)) return Fail(number, why);
    // A key named by two sections is one key, and the second section adds to it.
    key_ = &store_.CreateKey(components);  // stays where it is until the next key line creates keys
    return true;
  }

  // A quoted text starting at s[0] == '"'; `rest` gets what follows the closing quote.
  bool QuotedText(unsigned number, std::string_view s, std::string& text, std::string_view& rest) {
    text.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        rest = s.substr(i + 1);
        return true;
      }
      if (c == '\\') {
        // A backslash as the last character has nothing to escape, and is reported as a missing
        // closing quote.
        if (++i == s.size()) break;
        if (s[i] != '\\' && s[i] != '"')
          return Fail(number, std::string("unknown escape \\") + s[i] + " (only \\\\ and \\\" are known)");
        c = s[i];
      }
      text += c;
    }
    return Fail(number, "the closing quote is missing");
  }

  bool Value(unsigned number, std::string_view line) {
    if (key_ == nullptr) return Fail(number, "a value before the first [key] line");
    std::string name;
    std::string_view rest;
    if (line.front() == '@') {
      rest = line.substr(1);
    } else if (!QuotedText(number, line, name, rest)) {
      return false;
    }
    if (!IsUsableValueName(name)) return Fail(number, "the value name holds a control character");
    // Checks only the name, with a size of 0; the data is checked once it is known.
    if (const char* why = ValueBeyondLimits(name, 0)) return Fail(number, why);
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return Fail(number, "expected = after the value name");
    rest = Trim(rest.substr(1));

    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (!rest.empty() && rest.front() == '"') {
      std::string text;
      std::string_view after;
      if (!QuotedText(number, rest, text, after)) return false;
      if (!Trim(after).empty()) return Fail(number, "text after the closing quote");
      type = REG_SZ;
      data.assign(text.begin(), text.end());
      // The NUL is stored and counts toward the size: "ab" becomes the three bytes 61 62 00.
      data.push_back(0);
    } else if (StartsWithNoCase(rest, "dword:")) {
      auto v = HexNumber(rest.substr(6), 8);
      if (!v) return Fail(number, "dword: needs 1 to 8 hex digits");
      type = REG_DWORD;
      // Lowest byte first, the reverse of AppendValue: dword:201 gives 01 02 00 00.
      data = {BYTE(*v), BYTE(*v >> 8), BYTE(*v >> 16), BYTE(*v >> 24)};
    } else if (StartsWithNoCase(rest, "hex")) {
      rest.remove_prefix(3);
      type = REG_BINARY;
      if (!rest.empty() && rest.front() == '(') {
        std::size_t close = rest.find(')');
        // hex(2) sets the type to 2, while "()" fails as an empty number. Without a closing
        // bracket `n` is empty, so `close` is not used past the check below.
        auto n = close == std::string_view::npos ? std::nullopt : HexNumber(rest.substr(1, close - 1), 8);
        if (!n) return Fail(number, "hex(N): needs a type of 1 to 8 hex digits");
        type = *n;
        rest.remove_prefix(close + 1);
      }
      if (rest.empty() || rest.front() != ':') return Fail(number, "expected : after hex");
      if (!HexList(number, rest.substr(1), data)) return false;
    } else if (rest == "-") {
      return Fail(number, "deleting a value (=-) has no place in a stored registry");
    } else {
      return Fail(number, "the value is neither \"text\", dword:, hex: nor hex(N):");
    }
    if (const char* why = ValueBeyondLimits(name, data.size())) return Fail(number, why);
    // A name given twice under a key keeps the later value.
    key_->SetValue(name, type, data);
    return true;
  }

  // Bytes "01,02,..." continued on the following lines while a line ends with "\".
  bool HexList(unsigned number, std::string_view first, std::vector<std::uint8_t>& data) {
    // The rows are joined in a string of their own, since the pieces are not adjacent in the input
    // once backslashes and indents are dropped.
    std::string list(Trim(first));
    std::string_view line;
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      if (!NextLine(line)) return Fail(number, "the hex list goes on past the end of the file");
      // A blank line after "01,\" leaves "01,", whose empty last byte is refused below.
      list += Trim(line);
    }
    std::string_view s = Trim(list);
    // "hex:" with nothing after it is a value of zero bytes, the form the writer gives empty data.
    if (s.empty()) return true;
    for (;;) {
      std::size_t comma = s.find(',');
      std::string_view token = Trim(s.substr(0, comma));
      auto b = HexNumber(token, 2);
      if (!b) return Fail(number, "bad byte \"" + std::string(token) + "\" in the hex list");
      data.push_back(static_cast<std::uint8_t>(*b));
      // Checked per byte, so a list that is too long stops one byte past the limit.
      if (data.size() > kMaxValueDataSize) return Fail(number, ValueBeyondLimits("", data.size()));
      if (comma == std::string_view::npos) return true;
      s.remove_prefix(comma + 1);
    }
  }

  RegistryStore& store_;
  RegistryTextError& error_;
  std::string_view rest_;  // the text after the last line read
  unsigned lineNumber_ = 0;
  RegistryKey* key_ = nullptr;  // the key of the last [key] line
};

}  // namespace

std::string FormatRegistryText(const RegistryStore& store) {
  std::string out(kHeader);
  out += kNewline;
  out += kNewline;
  for (const RegistryKey& root : store.Top().Subkeys()) AppendTree(out, root);
  return out;
}

bool ParseRegistryText(std::string_view text, RegistryStore& store, RegistryTextError& error) {
  // The text replaces the store's content instead of adding to it.
  store.Clear();
  if (Parser(text, store, error).Run()) return true;
  // Drops the keys read before the error, so no caller sees half a file.
  store.Clear();
  return false;
}

}  // namespace win16
