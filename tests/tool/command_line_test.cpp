// The tool's command line: both forms of an option's value, the global and board options on
// either side of the verb, the one reading of numbers, usage errors (2) apart from other errors
// (1), --version, and the help texts with the board options described once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

// Runs the tool with many command lines and compares its exit status, standard output and error
// text with what each should give. Most tests walk a table of cases through Run, while the last
// two start the tool as a process of its own. The out_ and err_ members hold the latest run's text
// only, so a test that compares two runs copies the first output before it starts the second. Runs
// within one test share a registry file, which is why a test that captures or stores settings runs
// "setup" first.
class CommandLineTest : public ::testing::Test {
 protected:
  // Runs the tool with this test's registry store and the built driver module after the verb, so
  // that the global options given there are what the cases show.
  int Run(std::vector<std::string> args) {
    // The same registry path goes into each call, so what one run stores is still there for the
    // next run of the same test.
    return orvcap_test::RunToolWith(orvcap_test::RegistryAndDriver(dir_.File("registry.reg"), kModule), std::move(args),
                                    out_, err_);
  }
  // The path is joined by string literal concatenation, so ORVCAP_BIN_DIR has to expand to a
  // quoted literal.
  static constexpr const char* kModule = ORVCAP_BIN_DIR "/orvcap.drv";
  // GoogleTest builds a new fixture object for each test, so settings stored by one test do not
  // carry over through this member.
  orvcap_test::TempDir dir_;
  std::string out_, err_;
};

// The rows are filled by position, so the order of the members matters: status, then the error
// part, then the output part. Both parts are looked for with find, and an empty part matches any
// text because find("") returns 0.
struct Case {
  std::vector<std::string> args;
  int status;
  std::string err;  // a part of the error line; "" where none is expected
  std::string out;  // a part of the output
};

TEST_F(CommandLineTest, ValuesFollowTheirOptionEitherWayAndGlobalOptionsStandOnEitherSideOfTheVerb) {
  // ASSERT ends the test here if setup fails, since the rows below build on the stored settings,
  // such as the NTSC standard that one of them names.
  ASSERT_EQ(Run({"setup"}), tool::kExitOk) << err_;
  const std::string avi = dir_.File("x.avi");
  // An option's name ends at the first "=" and the rest is its value, even with another "=" in it:
  // "--source=svideo=none" gives --source the value "svideo=none". The rows run in order on one
  // registry file and write the same x.avi.
  const Case cases[] = {
      {{"capture", "-o", avi, "--frames=2", "--fast", "--trace=" + dir_.File("trace.jsonl")},
       tool::kExitOk,
       "",
       ": 2 frames of"},
      {{"capture", "--output=" + avi, "--frames", "3", "--fast"}, tool::kExitOk, "", ": 3 frames of"},
      // PAL on the input while the driver keeps NTSC: the board word after the verb took effect.
      {{"capture", "-o", avi, "--frames", "1", "--fast", "--source", "composite=bars:pal"},
       tool::kExitOk,
       "the composite input carries PAL, not the stored NTSC",
       ""},
      {{"--source=svideo=none", "capture", "-o", avi, "--frames", "1", "--fast", "--input=svideo"},
       tool::kExitOk,
       "no signal on the S-Video input",
       ""},
      // A later word changes what an earlier one set, whichever side of the verb each stands.
      {{"--fault", "no-decoder", "info", "--fault", "none"}, tool::kExitOk, "", "faults: none"},
      {{"--fault", "none", "info", "--fault=no-decoder"}, tool::kExitOk, "", "faults: no-decoder"},
      {{"info", "--source", "svideo=bars:ntsc"}, tool::kExitOk, "", "input svideo: bars, ntsc"},
      {{"settings", "set", "Contrast", "140", "--registry", dir_.File("registry.reg")},
       tool::kExitOk,
       "",
       "VFW.Contrast = 140"},
  };
  for (const Case& c : cases) {
    // Reads two words of the command line, so each row of this table needs at least two.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(Run(c.args), c.status) << err_;
    // An empty expectation is strict here: the run must write nothing to the error stream. A plain
    // find("") would accept any warning.
    if (c.err.empty()) {
      EXPECT_EQ(err_, "");
    } else {
      EXPECT_NE(err_.find(c.err), std::string::npos) << err_;
    }
    EXPECT_NE(out_.find(c.out), std::string::npos) << out_;
  }
  // The first row asked for this trace with the "=" form. Looking into the file shows that the
  // option took effect and was not merely accepted.
  EXPECT_NE(orvcap_test::ReadFile(dir_.File("trace.jsonl")).find("{\"call\":\"Escape\""), std::string::npos);
}

TEST_F(CommandLineTest, NumbersAreDecimalOnlyAndARefusalNamesTheRange) {
  ASSERT_EQ(Run({"setup"}), tool::kExitOk) << err_;
  const std::string avi = dir_.File("x.avi");
  // The refused rows try a blank on either side, a sign, an exponent, a hex prefix, a bare or
  // needless decimal point, and values out of range. The twenty nines exceed even an unsigned
  // 64-bit integer (18446744073709551615), so they must be refused and not wrapped into range.
  // "010" must be stored as 10, where an octal reading would give 8.
  const Case cases[] = {
      {{"settings", "set", "Contrast", " 140"},
       tool::kExitUsage,
       "VFW.Contrast takes a whole number from 0 to 255 (decoder contrast), not  140",
       ""},
      {{"settings", "set", "Contrast", "+5"}, tool::kExitUsage, "from 0 to 255 (decoder contrast), not +5", ""},
      {{"settings", "set", "Contrast", "1e1"}, tool::kExitUsage, "not 1e1", ""},
      {{"settings", "set", "Contrast", "0x10"}, tool::kExitUsage, "not 0x10", ""},
      {{"settings", "set", "Contrast", "140 "}, tool::kExitUsage, "not 140 ", ""},
      {{"settings", "set", "Contrast", "99999999999999999999"}, tool::kExitUsage, "not 99999999999999999999", ""},
      // A leading zero is no octal prefix.
      {{"settings", "set", "Contrast", "010"}, tool::kExitOk, "", "VFW.Contrast = 10\n"},
      {{"capture", "-o", avi, "--rate", "1e1"},
       tool::kExitUsage,
       "--rate takes frames per second from 0.1 to 1000, not 1e1",
       ""},
      {{"capture", "-o", avi, "--rate", "0x10"}, tool::kExitUsage, "not 0x10", ""},
      {{"capture", "-o", avi, "--rate", "inf"}, tool::kExitUsage, "not inf", ""},
      {{"capture", "-o", avi, "--rate", "-5"}, tool::kExitUsage, "not -5", ""},
      {{"capture", "-o", avi, "--rate", "0.05"}, tool::kExitUsage, "not 0.05", ""},
      {{"capture", "-o", avi, "--seconds", "1."},
       tool::kExitUsage,
       "--seconds takes seconds from 0.001 to 1000000",
       ""},
      {{"capture", "-o", avi, "--frames", "+5"},
       tool::kExitUsage,
       "--frames takes a whole number of frames from 1 to",
       ""},
      {{"capture", "-o", avi, "--frames", "2.0"}, tool::kExitUsage, "not 2.0", ""},
      {{"capture", "-o", avi, "--buffers", "0x10"},
       tool::kExitUsage,
       "--buffers takes a whole number from 1 to 64",
       ""},
      {{"capture", "-o", avi, "--contrast", " 140"},
       tool::kExitUsage,
       "--contrast takes a whole number from 0 to 255",
       ""},
      {{"capture", "-o", avi, "--mode", "017"}, tool::kExitOk, "", "640x480"},
      {{"capture", "-o", avi, "--size", "0x10x10"}, tool::kExitUsage, "--size takes WIDTHxHEIGHT", ""},
      {{"capture", "-o", avi, "--size", "+64x64"}, tool::kExitUsage, "--size takes WIDTHxHEIGHT", ""},
      {{"preview", "--frames", "1e1"}, tool::kExitUsage, "--frames takes a whole number from 1 to", ""},
      {{"capture", "-o", avi, "--rate", "7.5", "--frames", "1", "--fast"}, tool::kExitOk, "", "at 7.5 frames/s"},
  };
  for (const Case& c : cases) {
    // The last argument is the number under test in each row but the final one, which ends in
    // --fast.
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    // Only the "--mode 017" row meets all three conditions: it is a capture that must succeed and
    // does not yet end in --fast. It gets a limit of one frame, while the refused rows run exactly
    // as written.
    if (c.status == tool::kExitOk && args[0] == "capture" && args.back() != "--fast") {
      args.insert(args.end(), {"--frames", "1", "--fast"});
    }
    EXPECT_EQ(Run(args), c.status) << err_;
    // Unlike the first test, a row with an empty error part passes here whatever the error stream
    // holds.
    EXPECT_NE(err_.find(c.err), std::string::npos) << err_;
    EXPECT_NE(out_.find(c.out), std::string::npos) << out_;
  }
}

TEST_F(CommandLineTest, AWrongCommandLineExitsTwoAndAnyOtherFailureOne) {
  const std::string bad = dir_.File("bad.board");
  // The first line is valid and the second is not, so the ":2:" expected below shows that lines
  // are counted from 1 and that reading got past the good line.
  orvcap_test::WriteFile(bad, "source composite=bars\nsource composite=bars:secam\n");
  const Case cases[] = {
      {{"info", "--source", "composite=bars:secam"}, tool::kExitUsage, "bad --source 'composite=bars:secam'", ""},
      {{"--fault", "bogus", "info"}, tool::kExitUsage, "unknown fault 'bogus'", ""},
      {{"capture", "-o", "x.avi", "--input", "hdmi"}, tool::kExitUsage, "--input takes composite or svideo", ""},
      {{"capture", "-o", "x.avi", "--bogus"}, tool::kExitUsage, "unknown option --bogus", ""},
      {{"--bogus=1", "info"}, tool::kExitUsage, "unknown option --bogus=1", ""},
      {{"capture", "-o", "x.avi", "stray"}, tool::kExitUsage, "unexpected argument stray", ""},
      {{"nonsense"}, tool::kExitUsage, "unknown verb nonsense", ""},
      {{"info", "--trace"}, tool::kExitUsage, "--trace needs a file name", ""},
      {{"capture", "-o", "x.avi", "--frames"}, tool::kExitUsage, "--frames needs a value", ""},
      {{"capture", "-o", "x.avi", "--fast=maybe"}, tool::kExitUsage, "--fast", ""},
      {{"help", "nothing"}, tool::kExitUsage, "no help on nothing", ""},
      // The board file's own errors are no usage errors: they name the file and the line.
      {{"--board", bad, "info"}, tool::kExitError, bad + ":2: bad --source 'composite=bars:secam'", ""},
      {{"info", "--board", bad + ".missing"}, tool::kExitError, "cannot read the board file", ""},
      {{"info", "--driver", "/nonexistent.drv"}, tool::kExitError, "cannot read /nonexistent.drv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Run(c.args), c.status) << err_;
    EXPECT_NE(err_.find(c.err), std::string::npos) << err_;
    // Exactly one newline also means that the message ends its line and that no usage text follows
    // it.
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;  // one line
    // A failed run must leave standard output empty, so the rows' output part is not used in this
    // table.
    EXPECT_EQ(out_, "");
  }
}

TEST_F(CommandLineTest, VersionNamesTheToolAndTheModulesVersionResource) {
  ASSERT_EQ(Run({"--version"}), tool::kExitOk) << err_;
  // rfind with position 0 can match only at the start of the text, so this is a "starts with"
  // check.
  EXPECT_EQ(out_.rfind("orvcap ", 0), 0u) << out_;
  EXPECT_NE(out_.find("driver module: " + std::string(kModule) + "\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("FileDescription   Video For Windows Capture Driver  (040904e4)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("InternalName      ORVCAP  (040904e4)"), std::string::npos) << out_;
  // A driver file that cannot be read gives 1 and not 2, since the command line itself is well
  // formed.
  EXPECT_EQ(Run({"--version", "--driver", "/nonexistent.drv"}), tool::kExitError);
  EXPECT_NE(err_.find("cannot read /nonexistent.drv"), std::string::npos) << err_;
}

TEST_F(CommandLineTest, TheBoardOptionsAreDescribedOnceAndEveryVerbsHelpRefersToThem) {
  ASSERT_EQ(Run({"help", "board"}), tool::kExitOk);
  const std::string board = out_;
  EXPECT_NE(board.find("--fault FAULT"), std::string::npos) << board;
  EXPECT_NE(board.find("escape=CODE"), std::string::npos) << board;
  // This list is written by hand; the test that reads the verbs from the tool's own --help covers
  // those not named here.
  for (const char* verb : {"camera", "capture", "dialog", "info", "preview", "settings", "setup", "snapshot"}) {
    SCOPED_TRACE(verb);
    ASSERT_EQ(Run({"help", verb}), tool::kExitOk) << err_;
    const std::string help = out_;
    // The blank after the verb keeps a longer word that merely begins with it from matching.
    EXPECT_EQ(help.rfind(std::string("usage: orvcap ") + verb + " ", 0), 0u) << help;
    EXPECT_NE(help.find("see orvcap help board"), std::string::npos) << help;
    // "escape=CODE" was found in the board help above, so its absence here shows that the verb's
    // help does not repeat that text.
    EXPECT_EQ(help.find("escape=CODE"), std::string::npos) << help;
    // VERB --help and -h tell the same, whatever else the command line holds.
    EXPECT_EQ(Run({verb, "--help"}), tool::kExitOk);
    EXPECT_EQ(out_, help);
    // An unknown option alone ends with status 2, but a request for help on the same line wins
    // over it.
    EXPECT_EQ(Run({verb, "--bogus", "-h"}), tool::kExitOk);
    EXPECT_EQ(out_, help);
  }
  ASSERT_EQ(Run({"--help"}), tool::kExitOk);
  EXPECT_NE(out_.find("see orvcap help board"), std::string::npos) << out_;
  EXPECT_NE(out_.find("--version"), std::string::npos) << out_;
  std::string toolHelp = out_;
  EXPECT_EQ(Run({"help"}), tool::kExitOk);
  EXPECT_EQ(out_, toolHelp);
}

// What the real tool's --help lists as its verbs, help among them.
std::vector<std::string> ListedVerbs(const std::string& toolHelp) {
  std::vector<std::string> verbs;
  // The 8 is the length of "\nverbs:\n", so reading starts at the first line below the heading,
  // which has to be in the text.
  std::istringstream lines(toolHelp.substr(toolHelp.find("\nverbs:\n") + 8));
  // The list ends at the first line not indented by two blanks, such as an empty one.
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    // For "  capture  ..." the next blank is at 9, so 9 - 2 = 7 characters from position 2 give
    // "capture". With no further blank, substr takes the rest of the line.
    verbs.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return verbs;
}

TEST_F(CommandLineTest, HelpTellsAboutEveryVerbTheToolsHelpListsHelpItselfAmongThem) {
  // The lambda may share its name with the namespace: a name before "::" is looked up among
  // namespaces and types only, so tool::kExitOk still resolves.
  auto tool = [&](std::vector<std::string> args) {
    return orvcap_test::RunToolProcessWith(dir_.Path().string(), {}, std::move(args), {}, std::chrono::seconds(60),
                                           out_, err_);
  };
  ASSERT_EQ(tool({"--help"}), tool::kExitOk) << err_;
  const std::vector<std::string> verbs = ListedVerbs(out_);
  // An empty or misread list would let the loop below pass without checking anything, so two verbs
  // must be in it first.
  ASSERT_NE(std::find(verbs.begin(), verbs.end(), "help"), verbs.end()) << out_;
  ASSERT_NE(std::find(verbs.begin(), verbs.end(), "capture"), verbs.end()) << out_;
  for (const std::string& verb : verbs) {
    SCOPED_TRACE(verb);
    ASSERT_EQ(tool({"help", verb}), tool::kExitOk) << err_;
    EXPECT_EQ(out_.rfind("usage: orvcap " + verb + " ", 0), 0u) << out_;
    EXPECT_EQ(err_, "");
    const std::string help = out_;
    // VERB --help tells the same.
    EXPECT_EQ(tool({verb, "--help"}), tool::kExitOk) << err_;
    EXPECT_EQ(out_, help);
  }
}

// A misspelt verb, option or help topic names the nearest one the tool knows, from the real tool:
// the options of the verb given and the global ones, never another verb's; a word far from every
// one suggests nothing.
TEST_F(CommandLineTest, AMisspeltVerbOrOptionSuggestsTheNearest) {
  const std::string avi = dir_.File("x.avi");
  struct Suggested {
    std::vector<std::string> args;
    std::string line;  // the one line on stderr, without the usage hint
  };
  // Only the part before "=" is matched against the known names, while the message quotes the word
  // as typed: "--frmaes=2" is reported whole and suggests "--frames".
  const Suggested cases[] = {
      {{"captur"}, "unknown verb captur; did you mean capture?"},
      {{"inof"}, "unknown verb inof; did you mean info?"},
      {{"lst"}, "unknown verb lst; did you mean list?"},
      {{"nonsense"}, "unknown verb nonsense"},
      {{"capture", "-o", avi, "--frams", "2"}, "unknown option --frams; did you mean --frames?"},
      {{"capture", "-o", avi, "--frmaes=2"}, "unknown option --frmaes=2; did you mean --frames?"},
      {{"--sorce=composite=bars", "info"}, "unknown option --sorce=composite=bars; did you mean --source?"},
      {{"info", "--registy", dir_.File("r.reg")}, "unknown option --registy; did you mean --registry?"},
      {{"info", "--frams", "2"}, "unknown option --frams"},
      {{"capture", "-o", avi, "--bogus"}, "unknown option --bogus"},
      {{"help", "setings"}, "no help on setings (a verb, or board); did you mean settings?"},
      {{"help", "bord"}, "no help on bord (a verb, or board); did you mean board?"},
  };
  for (const Suggested& c : cases) {
    // Uses the first and last arguments because some rows hold a single word, for which args[1]
    // would be out of bounds.
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(
        orvcap_test::RunToolProcessWith(dir_.Path().string(), {}, c.args, {}, std::chrono::seconds(60), out_, err_),
        tool::kExitUsage);
    // The whole text is compared, not a part of it, so a row without a suggestion also proves that
    // none was made.
    EXPECT_EQ(err_, "orvcap: " + c.line + " (try --help)\n");
    EXPECT_EQ(out_, "");
  }
}

}  // namespace
