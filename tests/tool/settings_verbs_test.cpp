// orvcap setup and orvcap settings against a registry file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/platform_scope.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

// Runs the setup and settings verbs on a registry file of the test's own. Run reads path_ at each
// call, so a test can aim the tool at another file by assigning it; such a test must put path_
// back or clear it, since TearDown deletes whatever it names.
class SettingsVerbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests that run at the same time in separate
    // processes do not share a store.
    path_ = ::testing::TempDir() + "/settings_verbs_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
    // A file left by a run that was cut short would make the key exist before setup.
    std::remove(path_.c_str());
  }
  void TearDown() override {
    // An empty path means that the test has no file of its own left to delete.
    if (path_.empty()) return;
    std::remove(path_.c_str());
    std::remove(LockPath().c_str());
  }
  // The lock lies beside the store as a hidden file: /tmp/a.reg has /tmp/.a.reg.lock. A path
  // without a slash works too, since npos + 1 wraps to 0 and the whole path counts as the name.
  std::string LockPath() const {
    std::size_t slash = path_.rfind('/');
    return path_.substr(0, slash + 1) + "." + path_.substr(slash + 1) + ".lock";
  }
  int Run(std::vector<std::string> args) {
    return orvcap_test::RunToolWith({"--registry", path_}, std::move(args), out_, err_);
  }
  // Reads the store afresh at each call, so it shows what the last run left on disk; a file that
  // cannot be opened gives an empty string.
  std::string File() {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  std::string path_, out_, err_;
};

TEST_F(SettingsVerbsTest, SetupCreatesTheKeyOnceAndSettingsShowDefaults) {
  // Showing the settings before setup is no error: the defaults are listed with the reason that
  // they stand.
  EXPECT_EQ(Run({"settings"}), tool::kExitOk);
  EXPECT_NE(out_.find("missing: run orvcap setup"), std::string::npos) << out_;
  EXPECT_NE(out_.find("default (no settings key)"), std::string::npos) << out_;
  EXPECT_EQ(Run({"setup"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("created: HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW"), std::string::npos) << out_;
  EXPECT_NE(File().find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]"), std::string::npos) << File();
  // A second setup succeeds as well, and says that the key was there already.
  EXPECT_EQ(Run({"setup"}), tool::kExitOk);
  EXPECT_NE(out_.find("exists:"), std::string::npos);
  EXPECT_EQ(Run({"settings"}), tool::kExitOk);
  EXPECT_NE(out_.find("VFW.Contrast         108  default (not stored)"), std::string::npos) << out_;
}

TEST_F(SettingsVerbsTest, SetStoresTheDriversFormAndRefusesBadInput) {
  ASSERT_EQ(Run({"setup"}), tool::kExitOk);
  // A setting may be named in lower case without its prefix, or in full as on the next line.
  EXPECT_EQ(Run({"settings", "set", "contrast", "200"}), tool::kExitOk) << err_;
  EXPECT_EQ(Run({"settings", "set", "VFW.ModeIndex", "17"}), tool::kExitOk) << err_;
  // Ten bytes: the digits, a NUL, zero filler, as the driver itself writes them.
  EXPECT_NE(File().find("\"VFW.Contrast\"=hex(1):32,30,30,00,00,00,00,00,00,00"), std::string::npos) << File();
  EXPECT_EQ(Run({"settings"}), tool::kExitOk);
  // The line break right after the number matters: a default would have its note there, so this
  // shows that the value is a stored one.
  EXPECT_NE(out_.find("VFW.Contrast         200\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("VFW.ModeIndex         17\n"), std::string::npos) << out_;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The numbers lie just outside the ranges, such as 0 for 1 to 17 and 256 for 0 to 255. All of
  // these are mistakes in the command line, so they end with kExitUsage and not kExitError.
  const Case refused[] = {
      {{"settings", "set", "Sharpness", "1"}, "no setting is named Sharpness"},
      {{"settings", "set", "ModeIndex", "0"}, "from 1 to 17"},
      {{"settings", "set", "Contrast", "256"}, "from 0 to 255"},
      {{"settings", "set", "Contrast", "-1"}, "from 0 to 255"},
      {{"settings", "set", "BobVideo", "yes"}, "from 0 to 1"},
      {{"settings", "set", "Contrast"}, "a NAME and a VALUE"},
      {{"settings", "frobnicate"}, "settings takes show"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Run(c.args), tool::kExitUsage) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
  EXPECT_EQ(Run({"settings", "reset"}), tool::kExitOk);
  EXPECT_EQ(File().find("VFW.Contrast"), std::string::npos) << File();
}

TEST_F(SettingsVerbsTest, HandEditedValuesShowHowTheDriverReadsThem) {
  ASSERT_EQ(Run({"setup"}), tool::kExitOk);
  {
    // Appending works because setup leaves its key as the last one in the file, and values belong
    // to the key above them. The block closes the stream before the tool reads the file.
    std::ofstream f(path_, std::ios::app);
    f << "\"VFW.InputStandard\"=\"abc\"\r\n\"VFW.Contrast\"=\"256\"\r\n\"VFW.Color\"=\"1234567890\"\r\n"
      << "\"VFW.Brightness\"=\"  +12x\"\r\n\"VFW.FilterVideo\"=hex:\r\n";
  }
  ASSERT_EQ(Run({"settings"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("VFW.InputStandard      0\n"), std::string::npos) << out_;  // no digits: 0, PAL
  // The text is read as a number first and held against the range afterwards, so the note can name
  // the 256 that was found.
  EXPECT_NE(out_.find("VFW.Contrast         108  default (reads as 256, outside 0..255)"), std::string::npos);
  // Ten digits and the closing NUL make 11 bytes, one more than the limit.
  EXPECT_NE(out_.find("VFW.Color            127  default (longer than 10 bytes)"), std::string::npos);
  // Leading blanks and a plus sign are passed over, and reading stops at the first character that
  // is no digit: "  +12x" gives 12.
  EXPECT_NE(out_.find("VFW.Brightness        12\n"), std::string::npos);
  EXPECT_NE(out_.find("VFW.FilterVideo        0\n"), std::string::npos) << out_;  // no bytes: no digits
}

// Starting afresh is for a store that cannot be read: a whole one is used as it is.
TEST_F(SettingsVerbsTest, StartingAfreshKeepsAStoreThatReadsWhole) {
  ASSERT_EQ(Run({"setup"}), tool::kExitOk) << err_;
  ASSERT_EQ(Run({"settings", "set", "Contrast", "50"}), tool::kExitOk) << err_;
  const std::string before = File();
  EXPECT_EQ(Run({"--fresh-registry", "settings"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("VFW.Contrast          50\n"), std::string::npos) << out_;
  // The option has to be harmless on a write too: the next run, without it, must find the old
  // Contrast beside the new Brightness.
  EXPECT_EQ(Run({"--fresh-registry", "settings", "set", "Brightness", "90"}), tool::kExitOk) << err_;
  EXPECT_EQ(Run({"settings"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("VFW.Contrast          50\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("VFW.Brightness        90\n"), std::string::npos) << out_;
}

TEST_F(SettingsVerbsTest, ADamagedStoreIsReportedAndKept) {
  {
    std::ofstream f(path_);
    // The bad text is the fourth line, counting the empty one, which is the number that the error
    // must give.
    f << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\r\nthis is not a value\r\n";
  }
  std::string before = File();
  EXPECT_EQ(Run({"setup"}), tool::kExitError);
  EXPECT_NE(err_.find(":4:"), std::string::npos) << err_;
  // A failed setup must not touch the damaged file; only the run with --fresh-registry below may
  // replace it.
  EXPECT_EQ(File(), before);
  EXPECT_EQ(Run({"--fresh-registry", "setup"}), tool::kExitOk) << err_;
  EXPECT_EQ(File().find("this is not a value"), std::string::npos);
}

// The error offers --fresh-registry only where starting afresh would replace the file.
TEST_F(SettingsVerbsTest, StartingAfreshIsOfferedOnlyWhereItReplacesTheFile) {
  const std::string damaged = "REGEDIT4\r\n\r\nthis is not a key\r\n";
  const std::string folder = ::testing::TempDir() + "/settings_verbs_folder.reg";
  const std::string fifo = ::testing::TempDir() + "/settings_verbs_fifo.reg";
  std::filesystem::create_directory(folder);
  // mkfifo fails if the name is taken, so a pipe left by an earlier run has to go first.
  // create_directory accepts a folder that is already there.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string kept = " (the file is left as it is)\n";
  const std::string offered = " (the file is left as it is; --fresh-registry starts afresh and replaces it)\n";
  struct Case {
    std::string path;
    mode_t mode;  // of a damaged regular file at path_; 0: the path is something else
    bool fresh;
    // How the one line of error must end; empty where the run is expected to succeed.
    std::string ending;
  };
  // Only the damaged file that may be written is offered a fresh start, and only there does the
  // option succeed. With mode 0444, and for a folder, a pipe or a device, the option would not
  // help, so the message must not suggest it.
  const Case cases[] = {
      {"", 0644, false, offered}, {"", 0444, false, kept},       {"", 0644, true, ""},
      {folder, 0, false, kept},   {folder, 0, true, kept},       {fifo, 0, false, kept},
      {fifo, 0, true, kept},      {"/dev/null", 0, false, kept}, {"/dev/null", 0, true, kept},
  };
  const std::string file = path_;
  for (const Case& c : cases) {
    path_ = c.path.empty() ? file : c.path;
    if (c.mode != 0) {
      // The case before may have left a file of mode 0444, which could not be opened for writing;
      // removing it first avoids that.
      std::filesystem::remove(path_);
      std::ofstream(path_) << damaged;
      ASSERT_EQ(::chmod(path_.c_str(), c.mode), 0);
    }
    std::vector<std::string> args = {"settings"};
    if (c.fresh) args.insert(args.begin(), "--fresh-registry");
    const int status = Run(args);
    if (c.ending.empty()) {
      EXPECT_EQ(status, tool::kExitOk) << path_ << ": " << err_;
      continue;
    }
    EXPECT_EQ(status, tool::kExitError) << path_;
    EXPECT_TRUE(err_.ends_with(c.ending)) << err_;
    // The first line break is also the last character, so the error is a single line.
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
    // Only a regular file is read back: opening the pipe here would wait for a writer that never
    // comes.
    if (c.mode != 0) {
      EXPECT_EQ(File(), damaged);
    }
  }
  // TearDown has to find the test's own file again; the folder and the pipe lie outside path_ and
  // are removed here.
  path_ = file;
  std::filesystem::remove(folder);
  std::remove(fifo.c_str());
}

// A store that no one may write is read, and a change to it fails, whoever runs the tool.
TEST_F(SettingsVerbsTest, AStoreNoOneMayWriteIsReadAndNotChanged) {
  // Setting a value does not create the key; only setup does.
  ASSERT_EQ(Run({"settings", "set", "Contrast", "50"}), tool::kExitError) << "no key yet";
  ASSERT_EQ(Run({"setup"}), tool::kExitOk) << err_;
  ASSERT_EQ(Run({"settings", "set", "Contrast", "50"}), tool::kExitOk) << err_;
  const std::string before = File();
  // Permission bits do not stop root from writing, so under root the refusals below can only come
  // from the tool looking at the mode itself.
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"settings", "set", "Contrast", "60"}, std::vector<std::string>{"settings", "reset"},
        std::vector<std::string>{"--fresh-registry", "settings", "reset"}}) {
    EXPECT_EQ(Run(args), tool::kExitError) << args.back();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // the system's reason after it is left open.
    EXPECT_EQ(err_.rfind("orvcap: cannot write " + path_ + ": ", 0), 0u) << err_;
    EXPECT_EQ(File(), before) << args.back();
  }
  EXPECT_EQ(Run({"settings"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("VFW.Contrast          50\n"), std::string::npos) << out_;
  // With the mode restored the same change goes through, which shows that the mode alone was the
  // cause.
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
  EXPECT_EQ(Run({"settings", "set", "Contrast", "60"}), tool::kExitOk) << err_;
}

TEST_F(SettingsVerbsTest, AStoreThatIsNoRegularFileIsRefusedInOneLine) {
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    path_ = device;
    EXPECT_EQ(Run({"settings"}), tool::kExitError) << device;
    EXPECT_EQ(err_.rfind(std::string("orvcap: ") + device + ": not a regular file", 0), 0u) << err_;
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
  }
  // Otherwise TearDown would try to delete /dev/null, and under root it would succeed.
  path_.clear();
}

TEST_F(SettingsVerbsTest, SetupFailsClearlyWithoutDisplayInformation) {
  // A known fault makes setup fail with kExitError, while a name that is not a fault is a mistake
  // in the command line and gives kExitUsage.
  EXPECT_EQ(Run({"--fault", "no-display-info", "setup"}), tool::kExitError);
  EXPECT_NE(err_.find("no display information"), std::string::npos) << err_;
  EXPECT_EQ(Run({"--fault", "bogus-fault", "setup"}), tool::kExitUsage);
  EXPECT_NE(err_.find("bogus-fault"), std::string::npos) << err_;
}

}  // namespace

namespace {

// --json gives what the text shows, by stable names: each value as the driver loads it, and why a
// default stands.
TEST_F(SettingsVerbsTest, JsonShowsEachValueAsLoadedAndWhyADefaultStands) {
  // The store does not exist yet, and the answer is still a full JSON object with a reason for
  // each default checked. Reading it with at() makes an absent member throw, which fails the test.
  ASSERT_EQ(Run({"settings", "--json"}), tool::kExitOk) << err_;
  nlohmann::json missing = nlohmann::json::parse(out_);
  EXPECT_EQ(missing.at("key_exists"), false);
  EXPECT_EQ(missing.at("store"), path_);
  EXPECT_EQ(missing.at("settings").at(2).at("why"), "no settings key");

  ASSERT_EQ(Run({"setup"}), tool::kExitOk);
  ASSERT_EQ(Run({"settings", "set", "Color", "7", "--json"}), tool::kExitOk) << err_;
  // Whole objects are compared, so a further member in the answer would fail the test as well.
  EXPECT_EQ(nlohmann::json::parse(out_), nlohmann::json({{"name", "VFW.Color"}, {"value", 7}}));
  {
    std::ofstream f(path_, std::ios::app);
    f << "\"VFW.Contrast\"=\"256\"\r\n";
  }
  ASSERT_EQ(Run({"settings", "--json"}), tool::kExitOk) << err_;
  nlohmann::json shown = nlohmann::json::parse(out_);
  EXPECT_EQ(shown.at("key"), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW");
  EXPECT_EQ(shown.at("key_exists"), true);
  std::map<std::string, nlohmann::json> byName;
  // Keyed by name, so the checks below do not depend on the order of the list; the count of nine
  // then also shows that no name was lost or given twice.
  for (const nlohmann::json& s : shown.at("settings")) byName[s.at("name")] = s;
  ASSERT_EQ(byName.size(), 9u) << shown;
  // For a stored value that is used, "why" is present and null rather than left out.
  EXPECT_EQ(byName["VFW.Color"],
            nlohmann::json({{"name", "VFW.Color"}, {"value", 7}, {"default", false}, {"why", nullptr}}));
  EXPECT_EQ(byName["VFW.Contrast"].at("value"), 108);
  EXPECT_EQ(byName["VFW.Contrast"].at("default"), true);
  EXPECT_EQ(byName["VFW.Contrast"].at("why"), "reads as 256, outside 0..255");
  EXPECT_EQ(byName["VFW.BobVideo"].at("why"), "not stored");

  ASSERT_EQ(Run({"settings", "reset", "--json"}), tool::kExitOk) << err_;
  // Only Color and Contrast were stored, yet all nine names are listed as removed.
  EXPECT_EQ(nlohmann::json::parse(out_).at("removed").size(), 9u) << out_;
}

}  // namespace
