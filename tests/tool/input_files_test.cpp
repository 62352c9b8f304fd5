// The files the tool reads and what it says back: a name that is no regular file, or too large
// a file, is a one-line error and never a hang or a crash; what a file holds is echoed printable;
// whatever a verb throws ends as one line with the error status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <streambuf>

#include "support/shell.h"
#include "support/temp_dir.h"
#include "tool.h"
#include "win16/kernel/loader.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = ORVCAP_BIN_DIR;
const std::string kModule = kBin + "/orvcap.drv";

// The tool as a program (a hang or an abort must show as such): its status and what it wrote
// to stderr. A run longer than the timeout ends with status 124.
struct Ran {
  int status = -1;
  std::string err;
};
Ran RunProgram(const orvcap_test::TempDir& dir, const std::string& args) {
  constexpr int kTimeoutSeconds = 20;
  std::string err = dir.File("stderr.txt");
  std::string out = orvcap_test::Shell("ORVCAP_REGISTRY='" + dir.File("registry.reg") + "' timeout " +
                                       std::to_string(kTimeoutSeconds) + " " + kBin + "/orvcap " + args +
                                       " >/dev/null 2>'" + err + "'; echo $?");
  return {std::stoi(out), orvcap_test::ReadFile(err)};
}

void SparseFile(const std::string& path, std::uint64_t size) {
  orvcap_test::WriteFile(path, "");
  fs::resize_file(path, size);
}

TEST(InputFiles, ANameThatIsNoRegularFileWithinItsLimitIsAOneLineError) {
  orvcap_test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  constexpr std::uint64_t kBoardLimit = 4 << 20, kScriptLimit = 1 << 20;
  SparseFile(dir.File("huge.board"), kBoardLimit + 1);
  SparseFile(dir.File("huge.drv"), win16::kModuleFile.maxBytes + 1);
  SparseFile(dir.File("huge.script"), kScriptLimit + 1);
  const std::string folder = dir.Path().string();
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--board /dev/zero info", "cannot read the board file /dev/zero: it is a character device, not a regular file"},
      {"--board " + dir.File("fifo") + " info", "it is a FIFO, not a regular file"},
      {"--board " + folder + " info", "cannot read the board file " + folder + ": it is a directory"},
      {"--board " + dir.File("huge.board") + " info", "it is 4194305 bytes, over the limit of 4194304"},
      {"--driver /dev/zero info", "cannot read /dev/zero: it is a character device, not a regular file"},
      {"--driver " + dir.File("fifo") + " info", "it is a FIFO, not a regular file"},
      {"--driver " + folder + " info", "cannot read " + folder + ": it is a directory"},
      {"--driver " + dir.File("huge.drv") + " info", "it is 67108865 bytes, over the limit of 67108864"},
      {"dialog source --script " + dir.File("fifo"), "cannot read the script " + dir.File("fifo") + ": it is a FIFO"},
      {"dialog source --script " + folder, "it is a directory, not a regular file"},
      {"dialog source --script " + dir.File("huge.script"), "it is 1048577 bytes, over the limit of 1048576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Ran ran = RunProgram(dir, "--driver " + kModule + " " + c.args);
    EXPECT_EQ(ran.status, tool::kExitError);
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
  }
}

TEST(InputFiles, AFileThatHoldsBinaryBytesIsEchoedPrintable) {
  orvcap_test::TempDir dir;
  orvcap_test::WriteFile(dir.File("binary.board"), "source \x1b]0;owned\x07\x1b[2J\xff\xfe\x01\n");
  std::ostringstream out, err;
  EXPECT_EQ(tool::RunTool({"--registry", dir.File("registry.reg"), "--driver", kModule, "--board",
                           dir.File("binary.board"), "info"},
                          out, err),
            tool::kExitError);
  const std::string text = err.str();
  EXPECT_NE(text.find("bad --source '\\x1b]0;owned\\x07\\x1b[2J\\xff\\xfe\\x01'"), std::string::npos) << text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  for (char c : text.substr(0, text.size() - 1)) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c)) << " in " << text;
  }
}

// A stream that takes nothing and throws when it fails, as a caller's stream may be set to.
class RefusingStream : public std::ostream {
 public:
  RefusingStream() : std::ostream(&buffer_) { exceptions(std::ios::badbit); }

 private:
  struct Refuse : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  } buffer_;
};

TEST(InputFiles, NoExceptionEscapesTheTool) {
  // The help text goes to a stream that throws at its first character.
  RefusingStream out;
  std::ostringstream err;
  int status = -1;
  EXPECT_NO_THROW(status = tool::RunTool({"--help"}, out, err));
  EXPECT_EQ(status, tool::kExitError);
  const std::string text = err.str();
  EXPECT_EQ(text.rfind("orvcap: unexpected failure: ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The module's information section, the heap size in it changed to `heapSize` (as long as the
// one it replaces).
std::string ModuleWithHeapSize(const orvcap_test::TempDir& dir, const std::string& heapSize) {
  std::string bytes = orvcap_test::ReadFile(kModule);
  const std::string original = "heapsize=1024\n";
  std::size_t at = bytes.find(original);
  if (at == std::string::npos || heapSize.size() != 4) return {};
  bytes.replace(at + 9, 4, heapSize);
  std::string path = dir.File("heap-" + heapSize + ".drv");
  orvcap_test::WriteFile(path, bytes);
  return path;
}

TEST(InputFiles, AModuleWhoseInformationIsDamagedIsRefused) {
  orvcap_test::TempDir dir;
  for (const char* heapSize : {"x024", "1O24", "9e99"}) {
    SCOPED_TRACE(heapSize);
    std::string path = ModuleWithHeapSize(dir, heapSize);
    ASSERT_FALSE(path.empty());
    win16::ModuleInfo info;
    std::string error;
    EXPECT_FALSE(win16::ReadModuleInfo(path, info, error));
    EXPECT_EQ(error, path + ": damaged module information (the heap size is not a number up to 65535)");
    Ran ran = RunProgram(dir, "--driver " + path + " info");
    EXPECT_EQ(ran.status, tool::kExitError);
    EXPECT_NE(ran.err.find("damaged module information"), std::string::npos) << ran.err;
  }
}

}  // namespace
