// The REGEDIT4 text of the store: how each kind of value is written, that every store reads back
// as it was, and that a wrong line is named.
#include <gtest/gtest.h>

#include <random>

#include "win16/registry/registry_text.h"

namespace win16 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Text in the registry is normally stored with its closing NUL; withNul picks between that form
// and text that lacks it.
Bytes B(std::string_view s, bool withNul) {
  Bytes b(s.begin(), s.end());
  if (withNul) b.push_back(0);
  return b;
}

const KeyPath kVfw{"HKEY_LOCAL_MACHINE", "SOFTWARE", "Orvanel", "VFW"};

// Puts the one value into an otherwise empty store, so the result holds nothing but the header,
// the key lines down to the value's key and the value.
std::string TextOf(const RegistryValue& value) {
  RegistryStore store;
  store.CreateKey(kVfw).SetValue(value.name, value.type, value.data);
  return FormatRegistryText(store);
}

struct FormatCase {
  const char* what;
  RegistryValue value;
  const char* line;
};

TEST(RegistryText, EachKindOfValueHasItsForm) {
  // Text is quoted only if it ends in exactly one NUL and has no line break; other REG_SZ data
  // goes out as hex(1), so that no byte is lost. Likewise dword: needs exactly four bytes, lowest
  // first: 0a,00,00,00 becomes 0000000a, while three bytes become hex(4).
  const FormatCase cases[] = {
      {"text and one NUL", {"Name", REG_SZ, B("plain", true)}, "\"Name\"=\"plain\""},
      {"quote and backslash escaped",
       {"a\"b\\c", REG_SZ, B("C:\\x \"y\"", true)},
       "\"a\\\"b\\\\c\"=\"C:\\\\x \\\"y\\\"\""},
      {"empty text", {"E", REG_SZ, B("", true)}, "\"E\"=\"\""},
      {"digits, NUL and filler",
       {"VFW.Contrast", REG_SZ, {'5', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
       "\"VFW.Contrast\"=hex(1):35,00,00,00,00,00,00,00,00,00"},
      {"text without NUL", {"N", REG_SZ, B("17", false)}, "\"N\"=hex(1):31,37"},
      {"no data at all", {"N", REG_SZ, {}}, "\"N\"=hex(1):"},
      {"line break in the text", {"N", REG_SZ, B("a\nb", true)}, "\"N\"=hex(1):61,0a,62,00"},
      {"dword", {"D", REG_DWORD, {0x0a, 0, 0, 0}}, "\"D\"=dword:0000000a"},
      {"dword of the wrong size", {"D", REG_DWORD, {1, 2, 3}}, "\"D\"=hex(4):01,02,03"},
      {"binary", {"B", REG_BINARY, {1, 2}}, "\"B\"=hex:01,02"},
      {"other type", {"M", REG_MULTI_SZ, {'a', 0, 0}}, "\"M\"=hex(7):61,00,00"},
      {"type in hex", {"T", 0x1234, {0xff}}, "\"T\"=hex(1234):ff"},
      {"default value", {"", REG_SZ, B("x", true)}, "@=\"x\""},
  };
  for (const FormatCase& c : cases) {
    // Each key above the value's key has a line of its own followed by a blank line. The whole
    // text is compared, so a stray space or line break fails too.
    std::string expected =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE]\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\r\n" +
        std::string(c.line) + "\r\n\r\n";
    EXPECT_EQ(TextOf(c.value), expected) << c.what;
  }
}

TEST(RegistryText, LongHexListsGoOnOverSeveralLines) {
  Bytes data(100);
  // Each byte differs from the others, so one that is lost or swapped at a line break shows when
  // the text is read back.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  std::string text = TextOf({"Long", REG_BINARY, data});
  std::size_t start = text.find("\"Long\"=hex:");
  ASSERT_NE(start, std::string::npos);
  // From the value to the end of the text. It is the key's sole value, so the lines up to the
  // first blank one all belong to it.
  std::string_view rest = std::string_view(text).substr(start);
  int lines = 0;
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t end = rest.find("\r\n", at);
    std::string_view line = rest.substr(at, end - at);
    if (line.empty()) break;
    // The 80 do not include the line break. A hundred bytes of two digits and a comma need about
    // 300 characters, hence more than one line.
    EXPECT_LE(line.size(), 80u) << line;
    ++lines;
    at = end + 2;
  }
  EXPECT_GT(lines, 1);

  // Reading it back shows that the continued lines join into one list.
  RegistryStore back;
  RegistryTextError error;
  ASSERT_TRUE(ParseRegistryText(text, back, error)) << error.line << ": " << error.what;
  EXPECT_EQ(back.FindKey(kVfw)->FindValue("long")->data, data);
}

// One store with the forms that are easy to get wrong: text with filler after its NUL, text
// without a NUL, escapes, a default value with no data, a dword and a type of none.
RegistryStore SampleStore() {
  RegistryStore store;
  RegistryKey& vfw = store.CreateKey(kVfw);
  vfw.SetValue("VFW.InputStandard", REG_SZ, Bytes{'1', 0, 0, 0, 0, 0, 0, 0, 0, 0});
  vfw.SetValue("VFW.ModeIndex", REG_SZ, B("4294967295", false));
  vfw.SetValue("Plain", REG_SZ, B("quote \" back\\slash ]", true));
  vfw.SetValue("", REG_BINARY, Bytes{});
  vfw.SetValue("Dword", REG_DWORD, Bytes{0x78, 0x56, 0x34, 0x12});
  // The key's name has brackets and a space, so a reader that ended the key line at the first ]
  // would cut the path short.
  store.CreateKey({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Other [1]", "MixedCase"}).SetValue("N", REG_NONE, Bytes{9});
  // A key without values has nothing but its key line to carry it; it must not be dropped when
  // written or read.
  store.CreateKey({"HKEY_CURRENT_USER", "Empty"});
  return store;
}

TEST(RegistryText, AStoreReadsBackAsItWas) {
  RegistryStore store = SampleStore();
  RegistryStore back;
  RegistryTextError error;
  ASSERT_TRUE(ParseRegistryText(FormatRegistryText(store), back, error)) << error.line << ": " << error.what;
  EXPECT_EQ(back, store);
}

TEST(RegistryText, RandomValuesReadBackByteForByte) {
  // A fixed seed makes the same values in each run, so a failure can be repeated.
  std::mt19937 random(829);
  RegistryStore store;
  RegistryKey& key = store.CreateKey(kVfw);
  for (int i = 0; i < 300; ++i) {
    Bytes data(random() % 40);
    // Mostly printable, so that much of it is written as text; now and then a quote, a
    // backslash, a line break, a NUL or any byte at all.
    for (auto& b : data) {
      // One byte in 16 can be anything and one in 16 comes from the six characters of the literal,
      // its inner NUL included. The rest lie between 0x20 and 0x7E.
      const unsigned pick = random() % 16;
      b = static_cast<std::uint8_t>(pick == 0   ? random()
                                    : pick == 1 ? "\\\"\r\n\0\t"[random() % 6]
                                                : 0x20 + random() % 0x5F);
    }
    // Text-like data ending in a NUL is the common case; make it frequent.
    if (random() % 2 == 0) data.push_back(0);
    // The number keeps the names distinct, so no value overwrites another. A third of them also
    // get characters that mean something in the text, and a space at the end.
    std::string name = "v" + std::to_string(i);
    if (random() % 3 == 0) name += "\\\"[]= ";
    // Types 0 to 8 are paired with data of any length, so dwords of the wrong size and text
    // without a NUL come up as well.
    key.SetValue(name, static_cast<DWORD>(random() % 9), data);
  }
  RegistryStore back;
  RegistryTextError error;
  ASSERT_TRUE(ParseRegistryText(FormatRegistryText(store), back, error)) << error.line << ": " << error.what;
  EXPECT_EQ(back, store);
}

TEST(RegistryText, ReadsWhatPeopleWriteByHand) {
  // Takes in the liberties a person may take: either kind of line break, a comment, spaces around
  // the equals sign and the commas, keywords in capitals, a dword with fewer than eight digits, a
  // list over two lines and a key given twice.
  const std::string text =
      "REGEDIT4\n"
      "; set up by hand\n"
      "\n"
      "[hkey_local_machine\\Software\\Orvanel\\VFW]  \n"
      "\"VFW.Contrast\" = \"42\"\n"
      "  \"VFW.Brightness\"=HEX(1):31 , 32,00\r\n"
      "\"Count\"=DWORD:A\n"
      "\"Wrapped\"=hex:01,02,\\\n"
      "   03\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANEL\\vfw]\n"
      "\"VFW.Contrast\"=\"43\"\n";
  RegistryStore store;
  RegistryTextError error;
  ASSERT_TRUE(ParseRegistryText(text, store, error)) << error.line << ": " << error.what;
  const RegistryKey* key = store.FindKey({"HKEY_LOCAL_MACHINE", "software", "orvanel", "vfw"});
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Name(), "VFW");  // the case of the first section
  // Five value lines give four values, since the second section names the same key and sets
  // VFW.Contrast again.
  ASSERT_EQ(key->Values().size(), 4u);
  EXPECT_EQ(key->FindValue("vfw.contrast")->data, B("43", true));  // the later line wins
  EXPECT_EQ(key->FindValue("VFW.Brightness")->type, DWORD{1});
  EXPECT_EQ(key->FindValue("VFW.Brightness")->data, B("12", true));
  // The hex digit A is ten, stored as four bytes with the lowest first.
  EXPECT_EQ(key->FindValue("Count")->data, (Bytes{10, 0, 0, 0}));
  EXPECT_EQ(key->FindValue("Wrapped")->data, (Bytes{1, 2, 3}));
  EXPECT_EQ(store.Top().Subkeys().front().Name(), "HKEY_LOCAL_MACHINE");  // the root as the platform spells it
}

// Lines count from 1, blank ones included. mentions is a part of the message, so the rest of the
// wording can change without breaking the test.
struct BadCase {
  const char* text;
  unsigned line;
  const char* mentions;
};

TEST(RegistryText, AWrongLineIsNamed) {
  const BadCase cases[] = {
      {"", 1, "REGEDIT4"},
      {"Windows Registry Editor Version 5.00\r\n\r\n", 1, "REGEDIT4"},
      {"REGEDIT4\n\n\"A\"=\"1\"\n", 3, "before the first [key]"},
      {"REGEDIT4\n\n[HKEY_NOWHERE\\X]\n", 3, "unknown root key"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X\n", 3, "end with ]"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\\\X]\n", 3, "empty"},
      {"REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\X]\n", 3, "removing a key"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"C:\\temp\"\n", 4, "unknown escape"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"open\n", 4, "closing quote"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"1\" 2\n", 4, "after the closing quote"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\" \"1\"\n", 4, "expected ="},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:123456789\n", 4, "dword:"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:\n", 4, "dword:"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:01,2g\n", 4, "\"2g\""},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:01,,02\n", 4, "bad byte"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:100\n", 4, "bad byte"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex(x):01\n", 4, "hex(N)"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex;01\n", 4, "expected :"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:01,\\\n", 4, "past the end"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=-\n", 4, "deleting a value"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=42\n", 4, "neither"},
      {"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n\"A\"=\"1\"\r\nA=1\r\n", 5, "expected a [key]"},
  };
  for (const BadCase& c : cases) {
    RegistryStore store;
    RegistryTextError error;
    EXPECT_FALSE(ParseRegistryText(c.text, store, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.what.find(c.mentions), std::string::npos) << c.text << " -> " << error.what;
    // The faulty line often follows a good key line, so this shows that what was read before the
    // fault is not handed on.
    EXPECT_EQ(store, RegistryStore()) << "nothing is kept from a wrong text: " << c.text;
  }
}

// Each line a store of the platform could not hold, by the line it is on.
TEST(RegistryText, WhatNoRegistryCouldHoldIsNamed) {
  const std::string head = "REGEDIT4\r\n\r\n";
  const std::string key = "[HKEY_LOCAL_MACHINE\\X]\r\n";
  // 50000 levels make a path of over 100000 characters, whose parts are short enough by
  // themselves; the length of the whole is what refuses it.
  std::string deep = "[HKEY_LOCAL_MACHINE";
  for (int level = 0; level < 50000; ++level) deep += "\\k";
  // The opening bracket is counted in the size but is no part of the path, hence the + 1: when the
  // loop ends, the path is longer than the limit.
  std::string longPath = "[HKEY_LOCAL_MACHINE";
  while (longPath.size() <= kMaxKeyPathLength + 1) longPath += "\\" + std::string(200, 'p');
  std::string tooMuch = "\"A\"=hex:00";
  for (std::size_t i = 1; i <= kMaxValueDataSize; ++i) tooMuch += ",\\\r\n  00";
  struct Case {
    std::string text;
    unsigned line;
    const char* mentions;
  };
  // The last text has exactly kMaxValueDataSize letters; the NUL that is stored after them takes
  // it over the limit.
  const Case cases[] = {
      {head + deep + "]\r\n", 3, "longer than"},
      {head + longPath + "]\r\n", 3, "longer than"},
      {head + "[HKEY_LOCAL_MACHINE\\" + std::string(kMaxKeyNameLength + 1, 'n') + "]\r\n", 3, "longer than"},
      {head + key + "\"" + std::string(kMaxValueNameLength + 1, 'v') + "\"=\"1\"\r\n", 4, "longer than"},
      {head + key + "\"B\"=\"1\"\r\n" + tooMuch + "\r\n", 5, "more than"},
      {head + key + "\"T\"=\"" + std::string(kMaxValueDataSize, 't') + "\"\r\n", 4, "more than"},
  };
  for (const Case& c : cases) {
    RegistryStore store;
    RegistryTextError error;
    // Cut to 100 characters because some of these texts are huge and would swamp the output of a
    // failure.
    EXPECT_FALSE(ParseRegistryText(c.text, store, error)) << c.text.substr(0, 100);
    EXPECT_EQ(error.line, c.line) << c.text.substr(0, 100);
    EXPECT_NE(error.what.find(c.mentions), std::string::npos) << error.what;
    EXPECT_EQ(store, RegistryStore());
  }
}

TEST(RegistryText, TheSizeOfTheTextIsKnownBeforeItIsMade) {
  RegistryStore store = SampleStore();
  RegistryKey& key = store.CreateKey(kVfw);
  // Hex lists of every length around the places where a line goes on to the next, after names
  // of several lengths and escapes.
  for (std::size_t n = 0; n <= 120; ++n) {
    // The quotes, up to six, are written as two characters each. The type varies the start of the
    // line between hex: and hex(N):, and the breaks shift with it. At n = 4 the type is REG_DWORD
    // with four bytes, which gives the dword: form.
    key.SetValue("h" + std::string(n % 7, '"') + std::to_string(n), static_cast<DWORD>(n % 3 == 0 ? REG_BINARY : n),
                 Bytes(n, static_cast<std::uint8_t>(n)));
  }
  // Replaces the empty default value of the sample store with one whose text needs escapes.
  key.SetValue("", REG_SZ, B("\\ \"default\"", true));
  // The computed size has to follow each rule of the writer, so a change to how the text is laid
  // out must be made in both.
  EXPECT_EQ(FormattedRegistrySize(store), FormatRegistryText(store).size());
  EXPECT_EQ(FormattedRegistrySize(RegistryStore()), std::string_view("REGEDIT4\r\n\r\n").size());
}

// Every key a key line creates takes a key line of its own once the store is written, the keys
// above it included: "[", the path, "]", a line break and the blank line after the key's values.
TEST(RegistryText, KeysWrittenBeyondTheSizeGivenAreRefused) {
  const std::string text =
      "REGEDIT4\r\n\r\n"
      "[HKEY_USERS\\a\\b]\r\n"              // HKEY_USERS 16, HKEY_USERS\a 18, HKEY_USERS\a\b 20
      "[hkey_users\\A]\r\n\"v\"=\"1\"\r\n"  // keys that exist already: nothing
      "[HKEY_USERS\\c]\r\n";                // 18
  // 72 in total. The header and the value lines are left out, because the limit given to the
  // parser is compared with the key lines alone.
  constexpr std::size_t kKeyLines = 16 + 18 + 20 + 18;
  struct Case {
    std::size_t maxWrittenSize;
    unsigned wrongLine;  // 0: it parses
  };
  const Case cases[] = {{kKeyLines, 0}, {kKeyLines - 1, 6}, {16 + 18 + 20, 6}, {16 + 18 + 19, 3}, {15, 3}};
  for (const Case& c : cases) {
    RegistryStore store;
    RegistryTextError error;
    EXPECT_EQ(ParseRegistryText(text, store, error, c.maxWrittenSize), c.wrongLine == 0) << c.maxWrittenSize;
    if (c.wrongLine == 0) {
      // 12 for the header, 72 for the keys and 9 for the value give 93, although the limit was 72.
      EXPECT_EQ(FormatRegistryText(store).size(),
                std::string_view("REGEDIT4\r\n\r\n").size() + kKeyLines + std::string_view("\"v\"=\"1\"\r\n").size());
      continue;
    }
    EXPECT_EQ(error.line, c.wrongLine) << c.maxWrittenSize;
    EXPECT_EQ(error.what, "the keys would take more than " + std::to_string(c.maxWrittenSize) +
                              " bytes when written, the most the file may hold");
    EXPECT_EQ(store, RegistryStore());
  }
}

TEST(RegistryText, AStoreAtTheLimitsReadsBack) {
  KeyPath path{"HKEY_CURRENT_USER", std::string(kMaxKeyNameLength, 'N')};
  std::size_t length = JoinKeyPath(path).size();
  // Each further part adds two characters, so the path ends at the limit or one short of it; in
  // the second case the line below lengthens the last part by one.
  for (; length + 2 <= kMaxKeyPathLength; length += 2) path.push_back("k");
  if (length < kMaxKeyPathLength) path.back() += std::string(kMaxKeyPathLength - length, 'k');
  ASSERT_EQ(JoinKeyPath(path).size(), kMaxKeyPathLength);
  RegistryStore store;
  store.CreateKey(path).SetValue(std::string(kMaxValueNameLength, 'V'), REG_BINARY, Bytes(kMaxValueDataSize, 0x5A));
  // One letter fewer than the limit, since the NUL counts as data.
  Bytes text(kMaxValueDataSize - 1, 'a');
  text.push_back(0);
  // The path exists by now, so this adds a second value to the same key.
  store.CreateKey(path).SetValue("text", REG_SZ, text);
  RegistryStore back;
  RegistryTextError error;
  ASSERT_TRUE(ParseRegistryText(FormatRegistryText(store), back, error)) << error.line << ": " << error.what;
  EXPECT_EQ(back, store);
}

}  // namespace
}  // namespace win16
