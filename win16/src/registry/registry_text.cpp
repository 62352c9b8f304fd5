#include "win16/registry/registry_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace win16 {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kNewline = "\r\n";
constexpr std::size_t kHexLineWidth = 76;  // a hex list goes on to the next line after this column
constexpr std::string_view kContinuationIndent = "  ";
// What a key line adds to the key's path when written: "[", "]", its line break and the blank
// line after the key's values.
constexpr std::size_t kKeyLineFrame = 2 + 2 * kNewline.size();

// ---- writing
//
// The text is made twice: once counted, so that its room is taken at once, then written. Each
// function writes to a std::string or to a Counter, which only counts what it is given.

class Counter {
 public:
  Counter& operator+=(char) {
    ++size_;
    return *this;
  }
  Counter& operator+=(std::string_view text) {
    size_ += text.size();
    return *this;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

template <class Out>
void AppendQuoted(Out& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// True when the data is exactly a text and its NUL, and the text can stand between quotes on one
// line: no NUL inside, no line breaks or other control characters but tab.
bool IsPlainText(std::span<const std::uint8_t> data) {
  if (data.empty() || data.back() != 0) return false;
  return std::all_of(data.begin(), data.end() - 1, [](std::uint8_t b) { return b >= 0x20 || b == '\t'; });
}

// The bytes as "01,02,...", the line that began at `lineStart` continued on the next after a "\"
// once it reaches kHexLineWidth.
template <class Out>
void AppendHexList(Out& out, std::size_t lineStart, std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
    if (i + 1 == data.size()) break;
    out += ',';
    if (out.size() - lineStart >= kHexLineWidth) {
      out += '\\';
      out += kNewline;
      lineStart = out.size();
      out += kContinuationIndent;
    }
  }
}

template <class Out>
void AppendValue(Out& out, const RegistryValue& value) {
  const std::size_t lineStart = out.size();
  if (value.name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, value.name);
  }
  out += '=';
  const std::span<const std::uint8_t> data = value.data;
  if (value.type == REG_SZ && IsPlainText(data)) {
    AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
  } else if (value.type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD v = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v));
    out += buf;
  } else {
    if (value.type == REG_BINARY) {
      out += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(value.type));
      out += buf;
    }
    AppendHexList(out, lineStart, data);
  }
  out += kNewline;
}

template <class Out>
void AppendKey(Out& out, const RegistryKey& key, std::string_view path) {
  out += '[';
  out += path;
  out += ']';
  out += kNewline;
  for (const RegistryValue& value : key.Values()) AppendValue(out, value);
  out += kNewline;
}

// A root and every key below it, each before its subkeys, walked with a stack of its own.
template <class Out>
void AppendTree(Out& out, const RegistryKey& root) {
  struct Level {
    const RegistryKey* key;
    std::size_t nextSubkey;
    std::size_t pathLength;
  };
  std::string path(root.Name());
  AppendKey(out, root, path);
  std::vector<Level> levels{{&root, 0, path.size()}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.nextSubkey == level.key->Subkeys().size()) {
      levels.pop_back();
      if (!levels.empty()) path.resize(levels.back().pathLength);
      continue;
    }
    const RegistryKey& sub = level.key->Subkeys()[level.nextSubkey++];
    path += '\\';
    path += sub.Name();
    AppendKey(out, sub, path);
    levels.push_back({&sub, 0, path.size()});
  }
}

template <class Out>
void AppendStore(Out& out, const RegistryStore& store) {
  out += kHeader;
  out += kNewline;
  out += kNewline;
  for (const RegistryKey& root : store.Top().Subkeys()) AppendTree(out, root);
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
  Parser(std::string_view text, RegistryStore& store, RegistryTextError& error, std::size_t maxWrittenSize)
      : store_(store), error_(error), rest_(text), maxWrittenSize_(maxWrittenSize) {}

  bool Run() {
    std::string_view line;
    if (!NextLine(line) || Trim(line) != kHeader) return Fail(1, "the first line is not REGEDIT4");
    while (NextLine(line)) {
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
    line = rest_.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    ++lineNumber_;
    return true;
  }

  bool Fail(unsigned line, std::string what) {
    error_.line = line;
    error_.what = std::move(what);
    return false;
  }

  bool Section(unsigned number, std::string_view line) {
    if (line.back() != ']') return Fail(number, "a key line must end with ]");
    std::string_view path = line.substr(1, line.size() - 2);
    if (!path.empty() && path.front() == '-')
      return Fail(number, "removing a key ([-...]) has no place in a stored registry");
    KeyPath components;
    if (!SplitKeyPath(path, components)) return Fail(number, "the key path has an empty or unusable name");
    const char* root = FindRootKeyName(components.front());
    if (root == nullptr) return Fail(number, "unknown root key " + components.front());
    components.front() = root;
    if (const char* why = KeyPathBeyondLimits(components)) return Fail(number, why);
    // Each key this line creates, the ones above the key it names included, takes a key line of
    // its own when the store is written.
    RegistryKey* key = &store_.Top();
    std::size_t pathLength = 0;
    for (const std::string& name : components) {
      pathLength += (pathLength == 0 ? 0 : 1) + name.size();
      RegistryKey* sub = key->FindSubkey(name);
      if (sub == nullptr) {
        keyLineBytes_ += pathLength + kKeyLineFrame;
        if (keyLineBytes_ > maxWrittenSize_) {
          return Fail(number, "the keys would take more than " + std::to_string(maxWrittenSize_) +
                                  " bytes when written, the most the file may hold");
        }
        sub = &key->CreateSubkey(name);
      }
      key = sub;
    }
    key_ = key;  // stays where it is until the next key line creates keys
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
    std::string& name = name_;
    name.clear();
    std::string_view rest;
    if (line.front() == '@') {
      rest = line.substr(1);
    } else if (!QuotedText(number, line, name, rest)) {
      return false;
    }
    if (!IsUsableValueName(name)) return Fail(number, "the value name holds a control character");
    if (const char* why = ValueBeyondLimits(name, 0)) return Fail(number, why);
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return Fail(number, "expected = after the value name");
    rest = Trim(rest.substr(1));

    DWORD type = REG_NONE;
    std::vector<std::uint8_t>& data = data_;
    data.clear();
    if (!rest.empty() && rest.front() == '"') {
      std::string& text = text_;
      std::string_view after;
      if (!QuotedText(number, rest, text, after)) return false;
      if (!Trim(after).empty()) return Fail(number, "text after the closing quote");
      type = REG_SZ;
      data.assign(text.begin(), text.end());
      data.push_back(0);
    } else if (StartsWithNoCase(rest, "dword:")) {
      auto v = HexNumber(rest.substr(6), 8);
      if (!v) return Fail(number, "dword: needs 1 to 8 hex digits");
      type = REG_DWORD;
      data.assign({BYTE(*v), BYTE(*v >> 8), BYTE(*v >> 16), BYTE(*v >> 24)});
    } else if (StartsWithNoCase(rest, "hex")) {
      rest.remove_prefix(3);
      type = REG_BINARY;
      if (!rest.empty() && rest.front() == '(') {
        std::size_t close = rest.find(')');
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
    key_->SetValue(name, type, data);
    return true;
  }

  // Bytes "01,02,..." continued on the following lines while a line ends with "\".
  bool HexList(unsigned number, std::string_view first, std::vector<std::uint8_t>& data) {
    std::string& list = list_;
    list.assign(Trim(first));
    std::string_view line;
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      if (!NextLine(line)) return Fail(number, "the hex list goes on past the end of the file");
      list += Trim(line);
    }
    std::string_view s = Trim(list);
    if (s.empty()) return true;
    for (;;) {
      std::size_t comma = s.find(',');
      std::string_view token = Trim(s.substr(0, comma));
      auto b = HexNumber(token, 2);
      if (!b) return Fail(number, "bad byte \"" + std::string(token) + "\" in the hex list");
      data.push_back(static_cast<std::uint8_t>(*b));
      if (data.size() > kMaxValueDataSize) return Fail(number, ValueBeyondLimits("", data.size()));
      if (comma == std::string_view::npos) return true;
      s.remove_prefix(comma + 1);
    }
  }

  RegistryStore& store_;
  RegistryTextError& error_;
  std::string_view rest_;  // the text after the last line read
  const std::size_t maxWrittenSize_;
  std::size_t keyLineBytes_ = 0;  // the key lines of the keys created so far, as they are written
  unsigned lineNumber_ = 0;
  RegistryKey* key_ = nullptr;  // the key of the last [key] line
  // Room for one value's parts, kept from line to line.
  std::string name_, text_, list_;
  std::vector<std::uint8_t> data_;
};

}  // namespace

std::size_t FormattedRegistrySize(const RegistryStore& store) {
  Counter counter;
  AppendStore(counter, store);
  return counter.size();
}

std::string FormatRegistryText(const RegistryStore& store) {
  std::string out;
  out.reserve(FormattedRegistrySize(store));
  AppendStore(out, store);
  return out;
}

bool ParseRegistryText(std::string_view text, RegistryStore& store, RegistryTextError& error,
                       std::size_t maxWrittenSize) {
  store.Clear();
  if (Parser(text, store, error, maxWrittenSize).Run()) return true;
  store.Clear();
  return false;
}

}  // namespace win16
