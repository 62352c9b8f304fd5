// The loadable module: its file, its exports, and a load through the platform's loader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "support/json.h"
#include "tool.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"

namespace {

// The built module, given to the reader and the loader directly and to the tool through --driver,
// so the library tests and the tool tests look at the same file.
const std::string kModule = std::string(ORVCAP_BIN_DIR) + "/orvcap.drv";

// The export table of the module definition, read from the source file itself.
std::vector<std::pair<unsigned, std::string>> DefinitionExports() {
  // A definition that cannot be opened gives an empty list, which the comparison with the expected
  // exports then reports.
  std::ifstream in(std::string(ORVCAP_SOURCE_DIR) + "/orvcap/orvcap.def");
  std::vector<std::pair<unsigned, std::string>> exports;
  std::string line;
  bool inExports = false;
  while (std::getline(in, line)) {
    // A search from position 0 backwards can match only at the start of the line, so this tests
    // for a prefix. The heading itself is skipped, and rows count from the line after it.
    if (line.rfind("EXPORTS", 0) == 0) {
      inExports = true;
      continue;
    }
    std::istringstream row(line);
    std::string name, ordinal;
    // The extraction comes before the look at ordinal[0], so a blank or one-word line ends the
    // test early and ordinal is never empty there. A row that starts "WEP @3" becomes {3, "WEP"},
    // the number first as in the module's own table.
    if (inExports && row >> name >> ordinal && ordinal[0] == '@')
      exports.emplace_back(std::stoul(ordinal.substr(1)), name);
  }
  return exports;
}

// Three sources are held against one literal list: the definition file, the export table in the
// module information, and the dynamic symbols. The first two are compared in order, ordinals
// included.
TEST(Module, ExportsExactlyTheNamesOfItsDefinition) {
  win16::ModuleInfo info;
  std::string error;
  ASSERT_TRUE(win16::ReadModuleInfo(kModule, info, error)) << error;
  EXPECT_EQ(info.name, "ORVCAP");
  EXPECT_EQ(info.description, "MSVIDEO: Orvanel Koralith Video Capture Driver");
  EXPECT_EQ(info.heapSize, 1024u);
  auto def = DefinitionExports();
  const std::vector<std::pair<unsigned, std::string>> expected = {
      {1, "DLLENTRYPOINT"},      {2, "DRIVERPROC"},     {3, "WEP"},
      {4, "CAPTHK_THUNKDATA16"}, {5, "INTERRUPTEVENT"}, {6, "___EXPORTEDSTUB"}};
  EXPECT_EQ(def, expected);
  EXPECT_EQ(info.exports, expected);
  // The dynamic symbols carry no ordinals here, so they are compared as sets: order does not
  // matter, but a missing name or an extra one fails.
  std::set<std::string> dynamic(info.dynamicExports.begin(), info.dynamicExports.end());
  std::set<std::string> names;
  for (const auto& [ordinal, name] : expected) names.insert(name);
  EXPECT_EQ(dynamic, names);
}

// The inputs get further one by one: a path that does not open, a text file, then a real shared
// library without the module information. The error string is shared, and since each reason
// differs, text left from the call before would not satisfy the next check.
TEST(Module, ReadingSomethingElseFailsWithAReason) {
  win16::ModuleInfo info;
  std::string error;
  EXPECT_FALSE(win16::ReadModuleInfo("/nonexistent/orvcap.drv", info, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  EXPECT_FALSE(win16::ReadModuleInfo(std::string(ORVCAP_SOURCE_DIR) + "/orvcap/orvcap.def", info, error));
  EXPECT_NE(error.find("not a module"), std::string::npos);
  EXPECT_FALSE(win16::ReadModuleInfo(std::string(ORVCAP_BIN_DIR) + "/libwin16.so", info, error));
  EXPECT_NE(error.find("no module information"), std::string::npos);
}

TEST(Module, LoadsAnswersAndUnloads) {
  std::string error;
  auto module = win16::LoadedModule::Load(kModule, error);
  ASSERT_TRUE(module) << error;
  EXPECT_NE(module->Instance(), 0);
  // While the module is loaded, its instance handle is also the current data segment selector;
  // after the unload at the end the selector must be back to 0.
  EXPECT_EQ(win16::DataSegmentSelector(), module->Instance());
  EXPECT_EQ(module->DriverProc(0, 0, DRV_LOAD, 0, 0), 1);
  // The driver gets the block's base as a message parameter and writes its answer there; the test
  // reads the same memory through the host pointer.
  win16::Block version = win16::AllocBlock(4);
  EXPECT_EQ(module->DriverProc(0, 0, DVM_GETVIDEOAPIVER, static_cast<LPARAM>(version.base), 0), 0);
  EXPECT_EQ(version.host[0], VIDEOAPIVERSION);
  win16::FreeBlock(version.base);
  // Export gives an untyped address, so the cast supplies the signature. The pointer leads into
  // the module's code and must be called before the reset below.
  auto stub = reinterpret_cast<WORD (*)()>(module->Export("___EXPORTEDSTUB"));
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(stub(), 0);
  EXPECT_EQ(module->Export("ModuleStart"), nullptr);  // internal names stay internal
  module.reset();
  EXPECT_EQ(win16::DataSegmentSelector(), 0);
}

// Runs the tool within the test process and returns its standard output. The status and, if asked
// for, the error text are replaced on each call, so one pair of variables can serve several runs.
std::string RunTool(const std::vector<std::string>& args, int& status, std::string* err = nullptr) {
  std::ostringstream out, errors;
  status = tool::RunTool(args, out, errors);
  if (err != nullptr) *err = errors.str();
  return out.str();
}

TEST(Tool, InfoPrintsTheModuleAndItsFirstAnswers) {
  int status = -1;
  std::string out = RunTool({"--driver", kModule, "info"}, status);
  EXPECT_EQ(status, tool::kExitOk);
  EXPECT_NE(out.find("module:      ORVCAP"), std::string::npos) << out;
  EXPECT_NE(out.find("MSVIDEO: Orvanel Koralith Video Capture Driver"), std::string::npos);
  EXPECT_NE(out.find("@6  ___EXPORTEDSTUB"), std::string::npos);
  EXPECT_NE(out.find("DRV_LOAD:            1"), std::string::npos);
  EXPECT_NE(out.find("DVM_GETVIDEOAPIVER:  0 (version 4)"), std::string::npos);
  EXPECT_NE(out.find("DRV_OPEN, no parms:  1"), std::string::npos);
  EXPECT_NE(out.find("FileDescription   Video For Windows Capture Driver  (040904e4)"), std::string::npos) << out;
  EXPECT_NE(out.find("OriginalFilename  ORVCAP.DRV  (040904e4)"), std::string::npos);
  EXPECT_NE(out.find("InternalName      ORVCAP  (040904e4)"), std::string::npos);
}

// info --json carries what the text shows under stable names, the exports and version strings
// as the module file gives them.
TEST(Tool, InfoAsJsonIsTheSameModuleAndAnswers) {
  int status = -1;
  std::string text = RunTool({"--driver", kModule, "info"}, status);
  ASSERT_EQ(status, tool::kExitOk);
  std::string err;
  nlohmann::json info = nlohmann::json::parse(RunTool({"--driver", kModule, "info", "--json"}, status, &err));
  ASSERT_EQ(status, tool::kExitOk) << err;
  EXPECT_EQ(info.at("module"), "ORVCAP");
  EXPECT_EQ(info.at("description"), "MSVIDEO: Orvanel Koralith Video Capture Driver");
  EXPECT_EQ(info.at("file"), kModule);
  ASSERT_EQ(info.at("exports").size(), 6u) << info;
  // Each entry is rebuilt as the text form prints it, such as "  @6  ___EXPORTEDSTUB". The newline
  // in the search keeps a name from matching the start of a longer one.
  for (const nlohmann::json& e : info.at("exports")) {
    std::string line = "  @" + std::to_string(e.at("ordinal").get<int>()) + "  " + e.at("name").get<std::string>();
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(info.at("version").at("OriginalFilename"), "ORVCAP.DRV");
  EXPECT_EQ(info.at("version").at("InternalName"), "ORVCAP");
  EXPECT_TRUE(info.at("version_error").is_null());
  EXPECT_EQ(info.at("drv_load"), 1);
  EXPECT_EQ(info.at("dvm_getvideoapiver"), 0);
  EXPECT_EQ(info.at("api_version"), 4);
  EXPECT_EQ(info.at("drv_open"), 1);
  // Without this check an empty list would pass the loop below with nothing compared.
  ASSERT_FALSE(info.at("board").empty());
  for (const nlohmann::json& line : info.at("board")) {
    EXPECT_NE(text.find(line.get<std::string>() + "\n"), std::string::npos) << line;
  }
}

TEST(Tool, ExitStatusesAndErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    // Text the error output must contain; empty where only the status is checked, since an empty
    // string is found in any text.
    std::string err;
  };
  const Case cases[] = {
      {{}, tool::kExitUsage, ""},
      {{"--help"}, tool::kExitOk, ""},
      {{"info", "--help"}, tool::kExitOk, ""},
      {{"nonsense"}, tool::kExitUsage, "unknown verb nonsense"},
      {{"--bogus", "info"}, tool::kExitUsage, "unknown option --bogus"},
      {{"--trace"}, tool::kExitUsage, "--trace needs a file name"},
      {{"info", "extra"}, tool::kExitUsage, "info takes no arguments"},
      {{"--driver", "/nonexistent.drv", "info"}, tool::kExitError, "cannot read /nonexistent.drv"},
  };
  for (const Case& c : cases) {
    int status = -1;
    std::string err;
    RunTool(c.args, status, &err);
    // The first case has no arguments, and back() on an empty vector is undefined, hence the test
    // before it.
    EXPECT_EQ(status, c.status) << (c.args.empty() ? "" : c.args.back());
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    if (!c.err.empty()) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // one line
    }
  }
}

TEST(Tool, TraceFileParsesLineByLine) {
  std::string path = ::testing::TempDir() + "/info_trace.jsonl";
  int status = -1;
  RunTool({"--trace", path, "--driver", kModule, "info"}, status);
  ASSERT_EQ(status, tool::kExitOk);
  std::ifstream in(path);
  std::string line;
  int lines = 0;
  bool sawLocalInit = false;
  // Each line must be a complete JSON object by itself, with a call and a result that are not
  // empty.
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_TRUE(orvcap_test::IsJsonObject(line)) << line;
    EXPECT_FALSE(orvcap_test::JsonField(line, "call").empty()) << line;
    EXPECT_FALSE(orvcap_test::JsonField(line, "result").empty()) << line;
    sawLocalInit = sawLocalInit || orvcap_test::JsonField(line, "call") == "LocalInit";
  }
  // An empty trace would pass the loop untouched, so the count is checked too.
  EXPECT_GT(lines, 0);
  EXPECT_TRUE(sawLocalInit);
  std::remove(path.c_str());
}

// On Linux /dev/full opens normally and refuses every write with "No space left on device", so the
// failure comes from writing the trace and not from opening it.
TEST(Tool, ATraceThatCannotBeWrittenFailsTheRun) {
  int status = -1;
  std::string err;
  std::string out = RunTool({"--trace", "/dev/full", "--driver", kModule, "info"}, status, &err);
  EXPECT_NE(out.find("module:      ORVCAP"), std::string::npos) << out;  // the verb itself ran
  EXPECT_EQ(status, tool::kExitError);
  EXPECT_EQ(err, "orvcap: cannot write the trace file /dev/full: No space left on device\n");
  // A verb that fails keeps its own status.
  RunTool({"--trace", "/dev/full", "--driver", "/nonexistent.drv", "info"}, status, &err);
  // A failed trace gives this same status, so it is the message checked next that shows the verb's
  // own error was reported.
  EXPECT_EQ(status, tool::kExitError);
  EXPECT_NE(err.find("cannot read /nonexistent.drv"), std::string::npos) << err;
}

}  // namespace
