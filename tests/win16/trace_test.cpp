// The call trace: one JSON object per line with "call", arguments and "result".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/json.h"
#include "win16/trace.h"
#include "win16/user.h"

namespace {

TEST(Trace, LinesAreJsonObjectsWithCallArgumentsAndResult) {
  std::vector<std::string> lines;
  win16::StartTraceSink([&](const std::string& line) { lines.push_back(line); });
  const std::uint8_t bytes[] = {0x00, 0x7F, 0xAB};
  win16::TraceLine("Example").Arg("n", -5).Arg("text", "quote \" and \\ and \x01").Hex("in", bytes).Result(1);
  DefDriverProc(0, 0, DRV_EXITSESSION, 0, 0);
  win16::StopTrace();
  win16::TraceLine("NotRecorded").Result(0);

  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_TRUE(orvcap_test::IsJsonObject(line)) << line;
  EXPECT_EQ(orvcap_test::JsonField(lines[0], "call"), "Example");
  EXPECT_EQ(orvcap_test::JsonField(lines[0], "n"), "-5");
  EXPECT_EQ(orvcap_test::JsonField(lines[0], "text"), "quote \" and \\ and \x01");
  EXPECT_EQ(orvcap_test::JsonField(lines[0], "in"), "007fab");
  EXPECT_EQ(orvcap_test::JsonField(lines[0], "result"), "1");
  EXPECT_EQ(orvcap_test::JsonField(lines[1], "call"), "DefDriverProc");
  EXPECT_EQ(orvcap_test::JsonField(lines[1], "uMsg"), "11");
  EXPECT_EQ(orvcap_test::JsonField(lines[1], "result"), "0");
}

TEST(Trace, TextIsReadAsWindows1252) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x93quoted\x94", "\"\\u201cquoted\\u201d\""},  // curly quotes
      {"\x80 \x99 \x9F", "\"\\u20ac \\u2122 \\u0178\""},  // euro, trade mark, Y diaeresis
      {"\x81\x8D\x8F\x90\x9D", "\"\\u0081\\u008d\\u008f\\u0090\\u009d\""},  // undefined: C1 controls
      {"\xA0\xE9\xFF\x7F", "\"\\u00a0\\u00e9\\u00ff\\u007f\""},  // Latin-1 as it is; DEL escaped
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(win16::JsonQuote(text), quoted);
}

TEST(Trace, FileHoldsOneObjectPerLine) {
  std::string path = ::testing::TempDir() + "/trace_test.jsonl";
  ASSERT_TRUE(win16::StartTraceFile(path));
  for (int i = 0; i < 3; ++i) win16::TraceLine("Call").Arg("i", i).Result(i);
  win16::StopTrace();
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    EXPECT_TRUE(orvcap_test::IsJsonObject(line)) << line;
    EXPECT_EQ(orvcap_test::JsonField(line, "i"), std::to_string(n));
    ++n;
  }
  EXPECT_EQ(n, 3);
  std::remove(path.c_str());
  EXPECT_FALSE(win16::StartTraceFile("/nonexistent-dir/trace.jsonl"));
}

}  // namespace
