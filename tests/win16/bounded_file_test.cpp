// Reading a file a user names: only a regular file within its kind's limit, whatever else the
// name turns out to be; and the user's text made safe to echo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "win16/files/bounded_file.h"
#include "win16/host/printable.h"

namespace {

constexpr win16::FileKind kSmall{"the test file", 100};

TEST(BoundedFile, AFileUpToTheLimitIsReadWhole) {
  orvcap_test::TempDir dir;
  const std::string exact(kSmall.maxBytes, 'x');
  orvcap_test::WriteFile(dir.File("exact"), exact);
  orvcap_test::WriteFile(dir.File("empty"), "");
  std::string content, error;
  bool missing = true;
  ASSERT_TRUE(win16::ReadBoundedFile(dir.File("exact"), kSmall, content, error, &missing)) << error;
  EXPECT_EQ(content, exact);
  EXPECT_FALSE(missing);
  ASSERT_TRUE(win16::ReadBoundedFile(dir.File("empty"), kSmall, content, error)) << error;
  EXPECT_EQ(content, "");
  EXPECT_TRUE(win16::CheckBoundedFile(dir.File("exact"), kSmall, error)) << error;
  EXPECT_EQ(win16::BoundedFileProblem(dir.File("exact"), kSmall), "");
}

TEST(BoundedFile, AnythingButARegularFileWithinTheLimitIsRefusedAtOnceWithTheReason) {
  orvcap_test::TempDir dir;
  orvcap_test::WriteFile(dir.File("over"), std::string(kSmall.maxBytes + 1, 'x'));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);  // no writer: an open that blocks would hang
  struct Case {
    std::string path;
    std::string reason;
    bool missing;
  };
  const Case cases[] = {
      {dir.File("over"), "it is 101 bytes, over the limit of 100", false},
      {dir.File("fifo"), "it is a FIFO, not a regular file", false},
      {dir.Path().string(), "it is a directory, not a regular file", false},
      {"/dev/zero", "it is a character device, not a regular file", false},
      {dir.File("missing"), "No such file or directory", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string content = "stale", error;
    bool missing = !c.missing;
    EXPECT_FALSE(win16::ReadBoundedFile(c.path, kSmall, content, error, &missing));
    EXPECT_EQ(error, "cannot read the test file " + c.path + ": " + c.reason);
    EXPECT_EQ(content, "");
    EXPECT_EQ(missing, c.missing);
    error.clear();
    EXPECT_FALSE(win16::CheckBoundedFile(c.path, kSmall, error));
    EXPECT_EQ(error, "cannot read the test file " + c.path + ": " + c.reason);
    EXPECT_EQ(win16::BoundedFileProblem(c.path, kSmall), c.reason);
  }
  std::string content, error;
  EXPECT_FALSE(win16::ReadBoundedFile(dir.File("missing"), win16::FileKind{"", 1}, content, error));
  EXPECT_EQ(error, "cannot read " + dir.File("missing") + ": No such file or directory");  // a kind without a name
}

TEST(Printable, WhatDoesNotPrintIsEscapedAndEverythingElseStays) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"source composite=bars:pal # ok", "source composite=bars:pal # ok"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa5",
       "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa5"},  // well-formed UTF-8 stays
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},             // a terminal's colour escape
      {"line\nnext\r\t", "line\\x0anext\\x0d\\x09"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"del\x7f", "del\\x7f"},
      {"\xff\xfe", "\\xff\\xfe"},                    // never in UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xc2\x85", "\\xc2\\x85"},                    // a C1 control, NEL
      {"cut \xe6\x97", "cut \\xe6\\x97"},            // a character cut short
      {"\xe6x", "\\xe6x"},                           // a lead byte without its continuation
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win16::Printable(c.text), c.shown);
    EXPECT_EQ(win16::Printable(win16::Printable(c.text)), c.shown);  // what it gives prints as it is
  }
}

}  // namespace
