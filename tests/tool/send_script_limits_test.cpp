// The built tool's send verb against scripts made to hurt it: devices, folders, endless or huge
// lines, nesting without end, blocks without end. Each is refused at once with one line and
// status 1, in a process whose address space is bounded (outside the sanitizers, which reserve
// more than any bound), so that a reader that grows stands out as a failed allocation; and
// scripts right at the limits still run, from a file and from a pipe alike.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace {

using namespace std::chrono_literals;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;
using orvcap_test::WriteFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr auto kTimeout = 60s;
// Room for the tool and a script's largest blocks together, far below what an unbounded reader takes.
constexpr rlim_t kAddressSpace = rlim_t{768} << 20;
constexpr std::size_t kLineLimit = 65536;
const std::string kTool = ORVCAP_BIN_DIR "/orvcap";

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// Script lines.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Repeated(const std::string& line, int times) { return Lines(std::vector<std::string>(times, line)); }

// A line of exactly `bytes` bytes that asks the driver for its version.
std::string PaddedLine(std::size_t bytes) {
  const std::string head = R"({"msg": "DVM_GETVIDEOAPIVER", "lParam1": {"DWORD": 0})";
  return head + std::string(bytes - head.size() - 1, ' ') + "}";
}

// A number in `depth` arrays, as the line's lParam1: the line nests depth + 1 deep.
std::string NestedNumber(int depth) {
  return R"({"msg": "DVM_GETVIDEOAPIVER", "lParam1": )" + std::string(depth, '[') + "1" + std::string(depth, ']') + "}";
}

// `depth` blocks, each in the pointer field of the one around it; the line nests 2 * depth + 2 deep.
std::string NestedBlocks(int depth) {
  std::string block = R"({"DWORD": 0})";
  for (int i = 0; i < depth; ++i) block = R"({"VIDEO_OPEN_PARMS": {"pV1Reserved": )" + block + "}}";
  return R"({"msg": "DVM_GETVIDEOAPIVER", "lParam1": )" + block + "}";
}

class SendScriptLimits : public ::testing::Test {
 protected:
  // Runs send with `script` as its --script; with `feed`, its standard input through the shell:
  // a redirection ("</dev/zero"), or a command whose output is piped into it.
  int Run(const std::string& script, const std::string& feed = "") {
    const std::string driver = ORVCAP_BIN_DIR "/orvcap.drv";
    std::vector<std::string> args = {"--registry", dir_.File("registry.reg"), "--driver", driver, "send", "--script",
                                     script};
    ToolProcess tool(dir_.Path().string());
    ToolProcess::Options options;
    if (!kSanitized) options.addressSpaceLimit = kAddressSpace;
    if (feed.empty()) {
      EXPECT_TRUE(tool.Start(kTool, args, options));
    } else {
      std::string command = Quoted(kTool);
      for (const std::string& a : args) command += " " + Quoted(a);
      command = feed.starts_with("<") ? "exec " + command + " " + feed : feed + " | exec " + command;
      EXPECT_TRUE(tool.Start("/bin/sh", {"-c", command}, options));
    }
    const int status = tool.Wait(kTimeout);
    out_ = tool.Output();
    err_ = tool.Errors();
    return status;
  }
  std::string Script(const std::string& text) {
    std::string path = dir_.File("script.jsonl");
    WriteFile(path, text);
    return path;
  }
  TempDir dir_;
  std::string out_, err_;
};

TEST_F(SendScriptLimits, AHostileScriptIsRefusedAtOnceWithOneLine) {
  const std::string folder = dir_.File("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string sparse = dir_.File("sparse.jsonl");
  WriteFile(sparse, "");
  ASSERT_EQ(::truncate(sparse.c_str(), off_t{1} << 30), 0);

  const std::string script = dir_.File("script.jsonl");  // the file Script writes
  struct Case {
    std::string name;
    std::function<std::string()> script;  // the --script argument, the file made
    std::string feed;                     // standard input as Run takes it, or ""
    std::string message;
  };
  const auto text = [this](const std::string& content) { return [this, content] { return Script(content); }; };
  const auto path = [](const std::string& name) { return [name] { return name; }; };
  const Case cases[] = {
      {"a folder", path(folder), "", "cannot read the script " + folder + ": it is a directory, not a regular file"},
      {"a device", path("/dev/zero"), "",
       "cannot read the script /dev/zero: it is a character device, not a regular file"},
      {"a sparse file of 1 GiB", path(sparse), "",
       "cannot read the script " + sparse + ": it is 1073741824 bytes, over the limit of 4194304"},
      {"an endless line on a pipe", path("-"), "cat /dev/zero", "-:1: a line is longer than 65536 bytes"},
      {"an endless stream of bytes as standard input", path("-"), "</dev/zero",
       "-:1: a line is longer than 65536 bytes"},
      {"a line one byte too long", text(Lines({"", PaddedLine(kLineLimit + 1)})), "",
       script + ":2: a line is longer than 65536 bytes"},
      {"a line one byte too long on a pipe", path("-"), "printf '%s\\n' '" + PaddedLine(kLineLimit + 1) + "'",
       "-:1: a line is longer than 65536 bytes"},
      {"a buffer of 4 GiB", text(Lines({R"({"msg": "DVM_FRAME", "lParam1": {"buffer": 4294967295}})"})), "",
       script + ":1: lParam1: a block is 1 to 16777216 bytes, not 4294967295"},
      {"a buffer of 4 GiB that a size shortens",
       text(Lines({R"({"msg": "DVM_FRAME", "lParam1": {"buffer": 4294967295, "size": 16}})",
                   R"({"msg": "DVM_FRAME", "lParam1": {"text": 4294967295}})"})),
       "", script + ":2: lParam1: a block is 1 to 16777216 bytes, not 4294967295"},
      {"a number in 30000 arrays", text(Lines({NestedNumber(30000)})), "",
       script + ":1: the line nests objects and arrays more than 32 deep"},
      {"a number in 100000 arrays", text(Lines({NestedNumber(100000)})), "",
       script + ":1: a line is longer than 65536 bytes"},
      {"a number one array too deep", text(Lines({NestedNumber(32)})), "",
       script + ":1: the line nests objects and arrays more than 32 deep"},
      {"a channel in 30000 arrays",
       text(Lines({R"({"msg": "DVM_FRAME", "channel": )" + std::string(30000, '[') + std::string(30000, ']') + "}"})),
       "", script + ":1: the line nests objects and arrays more than 32 deep"},
      {"1500 blocks in one another", text(Lines({NestedBlocks(1500)})), "",
       script + ":1: the line nests objects and arrays more than 32 deep"},
      {"1500 blocks in one another on a pipe", path("-"), "cat " + Quoted(dir_.File("nested.jsonl")),
       "-:1: the line nests objects and arrays more than 32 deep"},
      {"one block too deep", text(Lines({NestedBlocks(16)})), "",
       script + ":1: the line nests objects and arrays more than 32 deep"},
      {"40 blocks of 16 MiB", text(Repeated(R"({"msg": "DVM_FRAME", "lParam1": {"buffer": 16777216}})", 40)), "",
       script + ":17: lParam1: the blocks of a script hold at most 268435456 bytes together"},
      {"blocks of 16 MiB freed as they are sent",
       text(Repeated(R"({"msg": "DVM_FRAME", "lParam1": {"buffer": 16777216, "freed": true}})", 40)), "",
       script + ":17: lParam1: the blocks of a script hold at most 268435456 bytes together"},
      {"8193 small blocks freed as they are sent",
       text(Repeated(R"({"msg": "DVM_GETVIDEOAPIVER", "lParam1": {"DWORD": 0, "freed": true}})", 8193)), "",
       script + ":8193: lParam1: a script makes at most 8192 blocks"},
  };
  WriteFile(dir_.File("nested.jsonl"), Lines({NestedBlocks(1500)}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.script(), c.feed), 1) << err_;
    EXPECT_EQ(err_, "orvcap: " + c.message + "\n");
  }
}

// Lines right at the limits, a last line without its newline, and more lines than one read of a
// pipe takes, from a file and piped into standard input.
TEST_F(SendScriptLimits, AScriptWithinTheLimitsRunsFromAFileAndFromAPipe) {
  struct Case {
    std::string name;
    std::string text;
    int lines;    // the number of the last line, which must be answered
    int answers;  // the lines that are not skipped, each answered once
  };
  const Case cases[] = {
      {"a line of the longest length", Lines({"# first", PaddedLine(kLineLimit), PaddedLine(kLineLimit)}), 3, 2},
      {"lines nesting as deep as a line may", Lines({NestedNumber(31), NestedBlocks(15)}), 2, 2},
      {"a last line without its newline", Lines({NestedNumber(1)}) + NestedNumber(2), 2, 2},
      {"lines across many reads", Repeated(PaddedLine(100), 3000) + PaddedLine(kLineLimit - 7), 3001, 3001},
      {"8192 small blocks", Repeated(R"({"msg": "DVM_GETVIDEOAPIVER", "lParam1": {"DWORD": 0, "freed": true}})", 8192),
       8192, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = Script(c.text);
    for (const std::string& feed : {std::string(), "cat " + Quoted(script)}) {
      SCOPED_TRACE(feed.empty() ? "from the file" : "from a pipe");
      ASSERT_EQ(Run(feed.empty() ? script : "-", feed), 0) << err_;
      const std::string last = "{\"line\":" + std::to_string(c.lines) + ",\"msg\":\"DVM_GETVIDEOAPIVER\"";
      EXPECT_NE(out_.find(last), std::string::npos) << out_.substr(0, 300);
      EXPECT_EQ(out_.find("{\"line\":" + std::to_string(c.lines + 1) + ","), std::string::npos);
      int answers = 0;
      for (std::size_t at = out_.find("{\"line\":"); at != std::string::npos; at = out_.find("{\"line\":", at + 1)) {
        ++answers;
      }
      EXPECT_EQ(answers, c.answers);
    }
  }
}

}  // namespace
