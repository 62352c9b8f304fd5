/*
 * Turns the words that describe a board, given singly or as lines of a board file, into a
 * BoardConfig, and writes a configuration back as text. ApplyBoardText cuts a text into lines and
 * passes each to ApplyBoardWord, which hands the value to the source or fault parser. Words add to
 * the configuration they are given, so their order matters. Failures come back as a Status that
 * quotes the offending text.
 */
#include "board/board_config.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "win16/files/bounded_file.h"
#include "win16/host/printable.h"

namespace board {
namespace {

// A board file is a few lines of words: four megabytes is far beyond any.
constexpr win16::FileKind kBoardFile{"the board file", 4 << 20};

// Gives at least one part, so callers may use parts[0] unchecked: an empty text yields one empty
// part, and "a::b" yields "a", "" and "b". The parts are views into `text`, which has to outlive
// them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The whole text must be the number: "12x" and an empty text fail, as does a value out of range
// for T or a minus sign for an unsigned T. `value` may already be written on failure, so it counts
// only after true.
template <class T>
bool Number(std::string_view text, T& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}

// Names are matched exactly, in lower case, and `input` is left unset on failure.
bool ParseInput(std::string_view text, Input& input) {
  if (text == "composite") {
    input = Input::Composite;
    return true;
  }
  if (text == "svideo" || text == "s-video") {
    input = Input::SVideo;
    return true;
  }
  return false;
}

// The user's text in a message, with what does not print escaped.
std::string Quote(std::string_view text) { return "'" + win16::Printable(text) + "'"; }

// Works on a copy of the input's present source and stores it only at the end, so a bad word
// leaves the configuration as it was. What the word omits is kept: after "composite=bars:pal",
// "composite=pattern" is still PAL.
host::Status ParseSource(std::string_view value, BoardConfig& config) {
  auto fail = [&](const std::string& why) { return host::Error{"bad --source " + Quote(value) + ": " + why}; };
  std::size_t eq = value.find('=');
  if (eq == std::string_view::npos) return fail("expected INPUT=PICTURE[:STANDARD]");
  Input input;
  std::string_view inputName = value.substr(0, eq);
  if (!ParseInput(inputName, input)) return fail("unknown input " + Quote(inputName) + " (composite or svideo)");
  std::vector<std::string_view> parts = Split(value.substr(eq + 1), ':');
  SourceConfig source = config.sources[static_cast<int>(input)];
  if (parts[0] == "file") {
    source.picture = Picture::File;
    std::string_view words = value.substr(eq + 1);
    // A path may itself contain colons, so the file word is parsed from the uncut text, not from
    // `parts`. "file:a.avi" passes on "a.avi"; the min keeps a bare "file", shorter than the
    // prefix, from making substr throw.
    auto read = ParseFileWord(words.substr(std::min(words.size(), std::string_view("file:").size())));
    if (!read) return fail(read.error().Message());
    source.file = read->file;
    // A file word without a standard keeps the one already set for the input.
    if (read->standard) source.standard = *read->standard;
  } else if (parts[0] == "bars") {
    source.picture = Picture::Bars;
  } else if (parts[0] == "pattern") {
    source.picture = Picture::Pattern;
  } else if (parts[0] == "none") {
    source.picture = Picture::None;
  } else {
    return fail("unknown picture " + Quote(parts[0]) + " (bars, pattern, none or file:PATH)");
  }
  // Extra parts are an error only for the built-in pictures; for a file they belong to the word
  // parsed above.
  if (source.picture != Picture::File && parts.size() > 2) return fail("too many parts after the picture");
  if (source.picture != Picture::File && parts.size() == 2) {
    if (source.picture == Picture::None) return fail("'none' takes no standard");
    if (parts[1] == "pal") {
      source.standard = Standard::Pal;
    } else if (parts[1] == "ntsc") {
      source.standard = Standard::Ntsc;
    } else {
      return fail("unknown standard " + Quote(parts[1]) + " (pal or ntsc)");
    }
  }
  config.sources[static_cast<int>(input)] = source;
  return {};
}

// `value` is the whole fault word, used in messages; `words` is what follows "escape=". From
// "10040:cmd=3:fail=2:after=5" come code 10040, operation 3, times 2 and after 5. The parts after
// the code may come in any order, and a repeated one replaces the earlier.
host::Status ParseEscapeFault(std::string_view value, std::string_view words, EscapeFault& fault) {
  auto fail = [&](const std::string& why) { return host::Error{"bad --fault " + Quote(value) + ": " + why}; };
  std::vector<std::string_view> parts = Split(words, ':');
  int code = 0;
  if (!Number(parts[0], code) || (code != 10004 && code != 10006 && code != 10010 && code != 10040)) {
    return fail("unknown escape code " + Quote(parts[0]) + " (10004, 10006, 10010 or 10040)");
  }
  fault.code = static_cast<std::int16_t>(code);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    std::size_t eq = part.find('=');
    std::string_view key = part.substr(0, eq), arg = eq == std::string_view::npos ? "" : part.substr(eq + 1);
    std::uint32_t n = 0;
    // Both keys set the same field, whatever the code; FaultWord chooses between them when it
    // writes the rule back.
    if (key == "op" || key == "cmd") {
      if (!Number(arg, n)) return fail(std::string(key) + " needs a number, not " + Quote(arg));
      fault.operation = n;
    } else if (key == "fail") {
      if (arg == "once") {
        fault.times = 1;
      } else if (arg == "always") {
        // No count means that the rule has no limit.
        fault.times.reset();
      } else if (Number(arg, n) && n > 0) {
        fault.times = n;
      } else {
        return fail("fail= takes once, always or a count above 0, not " + Quote(arg));
      }
    } else if (key == "after") {
      if (!Number(arg, n)) return fail("after= needs a number, not " + Quote(arg));
      fault.after = n;
    } else if (key == "answer") {
      int answer = 0;
      // Read into an int first, so that -32769 is refused instead of wrapping when narrowed to 16
      // bits. Results above 0 are refused: the board's handlers answer 1 on success.
      if (!Number(arg, answer) || answer > 0 || answer < -32768) {
        return fail("answer= takes 0 or a negative result, not " + Quote(arg));
      }
      fault.answer = static_cast<std::int16_t>(answer);
    } else {
      return fail("unknown part " + Quote(part) + " (op=, cmd=, fail=, after=, answer=)");
    }
  }
  return {};
}

// Faults add up from word to word, and "none" is the only word that takes any back: it clears them
// all, the escape rules included, so it affects just the words before it.
host::Status ParseFault(std::string_view value, BoardConfig& config) {
  FaultConfig& f = config.faults;
  std::size_t eq = value.find('=');
  std::string_view name = value.substr(0, eq), arg = eq == std::string_view::npos ? "" : value.substr(eq + 1);
  auto needsNoArgument = [&]() -> host::Status {
    // Tests for the equals sign rather than for an empty argument, so "no-decoder=" is refused
    // too.
    if (eq == std::string_view::npos) return {};
    return host::Error{"bad --fault " + Quote(value) + ": " + Quote(name) + " takes no value"};
  };
  if (name == "none") {
    if (auto none = needsNoArgument(); !none) return none;
    f = {};
  } else if (name == "no-decoder") {
    if (auto none = needsNoArgument(); !none) return none;
    f.noDecoder = true;
  } else if (name == "no-display-info") {
    if (auto none = needsNoArgument(); !none) return none;
    f.noDisplayInfo = true;
  } else if (name == "unit-refused") {
    if (auto none = needsNoArgument(); !none) return none;
    f.unitRefused = true;
  } else if (name == "no-signal" || name == "wrong-standard") {
    Input input;
    if (!ParseInput(arg, input)) {
      return host::Error{"bad --fault " + Quote(value) + ": unknown input " + Quote(arg) + " (composite or svideo)"};
    }
    (name == "no-signal" ? f.noSignal : f.wrongStandard)[static_cast<int>(input)] = true;
  } else if (name == "escape") {
    EscapeFault fault;
    if (auto parsed = ParseEscapeFault(value, arg, fault); !parsed) return parsed;
    // Added only once the whole rule has parsed. Repeated rules are kept side by side in the order
    // given.
    f.escapes.push_back(fault);
  } else {
    return host::Error{"bad --fault " + Quote(value) + ": unknown fault " + Quote(name) +
                       " (no-decoder, no-display-info, unit-refused, no-signal=, wrong-standard=, escape=, none)"};
  }
  return {};
}

// The carriage return is trimmed as well, so that files with Windows line ends read the same.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

host::Status ApplyBoardWord(std::string_view kind, std::string_view value, BoardConfig& config) {
  // Lets the command line form "--source" and the board file form "source" share this entry.
  if (kind.substr(0, 2) == "--") kind.remove_prefix(2);
  if (kind == "source") return ParseSource(value, config);
  if (kind == "fault") return ParseFault(value, config);
  return host::Error{"unknown board word " + Quote(kind) + " (source or fault)"};
}

// Stops at the first bad line and reports it as origin:line: message. The lines before it have
// already been applied to `config`, so a caller that needs all or nothing has to pass a copy.
host::Status ApplyBoardText(std::string_view text, std::string_view origin, BoardConfig& config) {
  std::size_t number = 0;
  for (std::string_view line : Split(text, '\n')) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // file.
    ++number;
    // A '#' starts a comment wherever it stands, so a value in a board file, a path included,
    // cannot contain one.
    std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    // The word ends at the first space, tab or equals sign, and only that one is dropped: both
    // "source composite=bars" and "source=composite=bars" give the value "composite=bars".
    std::size_t space = line.find_first_of(" \t=");
    std::string_view kind = line.substr(0, space);
    std::string_view value = space == std::string_view::npos ? "" : Trim(line.substr(space + 1));
    host::Status applied = value.empty() ? host::Error{"expected 'source VALUE' or 'fault VALUE', not " + Quote(line)}
                                         : ApplyBoardWord(kind, value, config);
    if (!applied)
      return host::Error{win16::Printable(origin) + ":" + std::to_string(number) + ": " + applied.error().Message()};
  }
  return {};
}

// When the file cannot be read within its size limit, `config` is untouched; after that the rules
// of ApplyBoardText hold, with the path as origin.
host::Status LoadBoardFile(const std::string& path, BoardConfig& config) {
  std::string text, error;
  if (!win16::ReadBoundedFile(path, kBoardFile, text, error)) return host::Error{error};
  return ApplyBoardText(text, path, config);
}

// Writes a rule in the form ParseEscapeFault reads. Code 10040 with operation 3 and a count of 1
// becomes "escape=10040:cmd=3:fail=once". The fail part is always written, the after and answer
// parts only when they are not 0.
std::string FaultWord(const EscapeFault& f) {
  std::string word = "escape=" + std::to_string(f.code);
  if (f.operation) word += (f.code == 10040 ? ":cmd=" : ":op=") + std::to_string(*f.operation);
  word += ":fail=" + (f.times ? (*f.times == 1 ? std::string("once") : std::to_string(*f.times)) : "always");
  if (f.after != 0) word += ":after=" + std::to_string(f.after);
  if (f.answer != 0) word += ":answer=" + std::to_string(f.answer);
  return word;
}

// One line for each input, then one for the faults, as in "faults: no-decoder no-signal=svideo".
// The fault words are the ones ParseFault accepts, so a new fault needs a branch in both places.
std::string DescribeBoard(const BoardConfig& config) {
  std::ostringstream out;
  for (int i = 0; i < kInputCount; ++i) {
    const SourceConfig& s = config.sources[i];
    out << "input " << NameOf(static_cast<Input>(i)) << ": " << NameOf(s.picture);
    if (s.picture == Picture::File) {
      out << " " << FileWord(s.file, s.standard);
    } else if (s.picture != Picture::None) {
      out << ", " << NameOf(s.standard);
    }
    out << "\n";
  }
  const FaultConfig& f = config.faults;
  std::vector<std::string> faults;
  if (f.noDecoder) faults.emplace_back("no-decoder");
  if (f.noDisplayInfo) faults.emplace_back("no-display-info");
  if (f.unitRefused) faults.emplace_back("unit-refused");
  for (int i = 0; i < kInputCount; ++i) {
    std::string input = NameOf(static_cast<Input>(i));
    if (f.noSignal[i]) faults.push_back("no-signal=" + input);
    if (f.wrongStandard[i]) faults.push_back("wrong-standard=" + input);
  }
  // The escape rules come last and in their stored order.
  for (const EscapeFault& e : f.escapes) faults.push_back(FaultWord(e));
  out << "faults:";
  if (faults.empty()) out << " none";
  for (const std::string& word : faults) out << " " << word;
  out << "\n";
  return out.str();
}

}  // namespace board
