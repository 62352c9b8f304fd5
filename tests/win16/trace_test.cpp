// The call trace: one JSON object per line with "call", arguments and "result".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/temp_dir.h"
#include "win16/kernel/platform_state.h"
#include "win16/kernel/trace.h"
#include "win16/user/user.h"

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
      {"\x93quoted\x94", "\"\\u201cquoted\\u201d\""},                       // curly quotes
      {"\x80 \x99 \x9F", "\"\\u20ac \\u2122 \\u0178\""},                    // euro, trade mark, Y diaeresis
      {"\x81\x8D\x8F\x90\x9D", "\"\\u0081\\u008d\\u008f\\u0090\\u009d\""},  // undefined: C1 controls
      {"\xA0\xE9\xFF\x7F", "\"\\u00a0\\u00e9\\u00ff\\u007f\""},             // Latin-1 as it is; DEL escaped
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(win16::JsonQuote(text), quoted);
}

TEST(Trace, FileHoldsOneObjectPerLine) {
  std::string path = ::testing::TempDir() + "/trace_test.jsonl";
  std::string error;
  ASSERT_TRUE(win16::StartTraceFile(path, error)) << error;
  for (int i = 0; i < 3; ++i) win16::TraceLine("Call").Arg("i", i).Result(i);
  EXPECT_TRUE(win16::StopTrace(&error)) << error;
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
  EXPECT_FALSE(win16::StartTraceFile("/nonexistent-dir/trace.jsonl", error));
  EXPECT_EQ(error, "cannot write the trace file /nonexistent-dir/trace.jsonl: No such file or directory");
}

TEST(Trace, AFileThatRefusesItsLinesEndsTheTraceAndStopSaysWhy) {
  std::string error;
  ASSERT_TRUE(win16::StartTraceFile("/dev/full", error)) << error;  // every write fails: no space
  // The lines go through a buffer: the failure shows when the buffer first goes to the file, and
  // then nothing more is built for a file that takes nothing.
  constexpr int kManyLines = 100'000;
  int lines = 0;
  while (win16::TraceEnabled() && lines < kManyLines) win16::TraceLine("Call").Arg("i", lines++).Result(0);
  EXPECT_FALSE(win16::TraceEnabled());
  EXPECT_LT(lines, kManyLines);
  win16::TraceLine("Call").Arg("i", -1).Result(0);
  EXPECT_FALSE(win16::StopTrace(&error));
  EXPECT_EQ(error, "cannot write the trace file /dev/full: No space left on device");
  // The failure belongs to that trace: the next one starts clean.
  std::string path = ::testing::TempDir() + "/trace_after_full.jsonl";
  ASSERT_TRUE(win16::StartTraceFile(path, error)) << error;
  win16::TraceLine("Call").Result(0);
  EXPECT_TRUE(win16::StopTrace(&error)) << error;
  std::remove(path.c_str());
}

TEST(Trace, AFileTakesThePlaceOfItsNameOnlyWhenTheTraceStops) {
  orvcap_test::TempDir dir;
  const std::string path = dir.File("trace.jsonl"), before = "{\"call\":\"Before\"}\n";
  auto traceOneLine = [&](const char* call) {
    std::string error;
    EXPECT_TRUE(win16::StartTraceFile(path, error)) << error;
    win16::TraceLine(call).Result(0);
    // Until the stop the name keeps what was there; the lines go to a file beside it.
    EXPECT_EQ(orvcap_test::ReadFile(path), before);
  };
  struct Case {
    const char* what;
    std::function<bool(bool& kept)> stop;
    std::string after;
    bool kept;
  };
  const Case cases[] = {
      {"stopped", [](bool& kept) { return win16::StopTrace(nullptr, win16::TracePlacement::OverAnyFile, &kept); },
       "{\"call\":\"Stopped\"", false},
      {"stopped where none is",
       [](bool& kept) { return win16::StopTrace(nullptr, win16::TracePlacement::WhereNoneIs, &kept); }, before, true},
      {"dropped by a reset of the platform",
       [](bool& kept) {
         win16::ResetPlatform();
         kept = true;
         return true;
       },
       before, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvcap_test::WriteFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    traceOneLine("Stopped");
    bool kept = !c.kept;
    EXPECT_TRUE(c.stop(kept));
    EXPECT_EQ(kept, c.kept);
    EXPECT_TRUE(orvcap_test::ReadFile(path).starts_with(c.after)) << orvcap_test::ReadFile(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);  // a replaced file keeps its mode
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
  // Where no file is, a trace stopped where none is takes the name.
  std::filesystem::remove(path);
  std::string error;
  ASSERT_TRUE(win16::StartTraceFile(path, error)) << error;
  win16::TraceLine("Fresh").Result(0);
  bool kept = true;
  EXPECT_TRUE(win16::StopTrace(&error, win16::TracePlacement::WhereNoneIs, &kept)) << error;
  EXPECT_FALSE(kept);
  EXPECT_TRUE(orvcap_test::ReadFile(path).starts_with("{\"call\":\"Fresh\"")) << orvcap_test::ReadFile(path);
}

}  // namespace
