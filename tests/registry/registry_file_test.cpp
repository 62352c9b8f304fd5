// The store's file: read again whenever another program changed it, written after every change,
// atomically and under a lock beside it, never over a file that could not be read; and the host
// operations a tool uses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "support/platform_scope.h"
#include "support/temp_dir.h"
#include "win16/registry/registry.h"
#include "win16/registry/registry_host.h"

namespace {

using orvcap_test::ReadFile;
using orvcap_test::TempDir;
using orvcap_test::WriteFile;
using Bytes = std::vector<std::uint8_t>;

// Drives the registry store through its host calls and a few KERNEL calls against real files,
// checking both the answers given and the bytes on disk. A fixture test takes a file with Use,
// changes the store through calls that save at once, then reads the file's text directly or calls
// Use again to see what a load makes of it. The store belongs to the process rather than to a test
// object, so the fixture's platform scope brackets each test. Where a load is refused, the tests
// also check that the file stays as it was. The path test at the end needs only environment
// variables.
constexpr char kVfwPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW";

class RegistryFile : public ::testing::Test {
 protected:
  // Takes whatever file_ names at that moment, so a test may point file_ elsewhere before calling.
  // error_ is cleared first; text found in it afterwards therefore comes from this call and not
  // from an earlier refusal.
  bool Use(win16::RegistryStart start = win16::RegistryStart::Load) {
    error_.clear();
    return win16::UseRegistryFile(file_, start, error_);
  }
  // Walks subfolders and includes dot files, so comparing the whole list also catches a stray lock
  // or temporary. Directory iteration has no defined order, hence the sort; expected lists have to
  // be sorted too.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path())) {
      names.push_back(e.path().lexically_relative(dir_.Path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  TempDir dir_;
  // Must stay declared after dir_, because members are initialized in declaration order and this
  // one calls dir_. Only the name is made here; no file exists until a test or a save creates it.
  std::string file_ = dir_.File("registry.reg");
  std::string error_;
};

TEST_F(RegistryFile, WhatIsStoredReadsBackByteForByte) {
  ASSERT_TRUE(Use());
  EXPECT_TRUE(Entries().empty()) << "a missing file is an empty store, and nothing is written yet";
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  // Each value breaks a shortcut a text format might take: bytes after the terminating zero, ten
  // digits with no zero at all, a quote and a backslash that need escaping, binary data holding CR
  // and LF, and the empty name.
  const std::vector<win16::RegistryValue> values = {
      {"VFW.Contrast", REG_SZ, {'1', '0', '8', 0, 0, 0, 0, 0, 0, 0}},
      {"VFW.ModeIndex", REG_SZ, {'4', 0, 'x', 'y', 0, 0, 0, 0, 0, 0}},
      {"Ten digits", REG_SZ, {'4', '2', '9', '4', '9', '6', '7', '2', '9', '5'}},
      {"Text", REG_SZ, {'a', '"', '\\', 0}},
      {"Bytes", REG_BINARY, {0, 255, 13, 10}},
      {"Number", REG_DWORD, {1, 2, 3, 4}},
      {"", REG_EXPAND_SZ, {'%', 0}},
  };
  for (const auto& v : values) ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, v.name, v.type, v.data));
  const win16::RegistryStore written = win16::RegistrySnapshot();

  // Leaves the file before taking it again, so the comparisons below judge what the load rebuilt
  // and not what memory still held.
  win16::UseMemoryRegistry();
  ASSERT_TRUE(Use()) << error_;
  EXPECT_EQ(win16::RegistrySnapshot(), written);
  EXPECT_EQ(win16::RegistryListValues(kVfwPath), values);

  const std::string text = ReadFile(file_);
  // The eight characters of REGEDIT4 plus two CR LF pairs make the 12 compared here.
  EXPECT_EQ(text.substr(0, 12), "REGEDIT4\r\n\r\n");
  // With that header the first newline is at index 9, so at - 1 stays inside the text.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_EQ(text[at - 1], '\r') << "every line ends with CR LF";
  }
  // A quoted string could not carry the zeros after the terminator, so the value is written as
  // bytes: 1 in hex(1) is the number of REG_SZ, and 31,30,38 are the characters 1, 0 and 8.
  EXPECT_NE(text.find("\"VFW.Contrast\"=hex(1):31,30,38,00,00,00,00,00,00,00\r\n"), std::string::npos) << text;
}

TEST_F(RegistryFile, AValueEditedByHandIsWhatTheNextLoadSees) {
  ASSERT_TRUE(Use());
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "VFW.Color", REG_SZ, Bytes{'1', 0}));
  std::string text = ReadFile(file_);
  std::size_t at = text.find("\"VFW.Color\"=\"1\"");
  ASSERT_NE(at, std::string::npos) << text;
  // 15 is the length of the text searched for: 11 for the quoted name, 1 for the equals sign, 3
  // for the quoted digit. The new text changes the name's case as well, so the lookup below by the
  // old spelling works only if names are compared without case.
  text.replace(at, 15, "\"vfw.color\"=\"99\"");
  WriteFile(file_, text);
  ASSERT_TRUE(Use()) << error_;
  // The quoted form does not show a terminating zero; the load adds it, giving three bytes for two
  // digits.
  EXPECT_EQ(win16::RegistryGetValue(kVfwPath, "VFW.Color")->data, (Bytes{'9', '9', 0}));
}

TEST_F(RegistryFile, AFileThatCannotBeParsedIsReportedAndKept) {
  const std::string damaged =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\r\n"
      "\"VFW.Contrast\"=\"42\"\r\n\"VFW.Color\"=hex:4z\r\n";
  WriteFile(file_, damaged);
  EXPECT_FALSE(Use());
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with the path and line number.
  EXPECT_EQ(error_.rfind(file_ + ":5: ", 0), 0u) << error_;
  EXPECT_EQ(win16::RegistryRefusal(), error_);
  EXPECT_FALSE(win16::RegistryGetValue(kVfwPath, "VFW.Contrast")) << "nothing of a damaged file is used";

  // A host call, a KERNEL call and an explicit save are tried in turn. Each must be refused, since
  // saving the empty store would wipe out text that could still be repaired by hand.
  auto created = win16::RegistryCreateKey(kVfwPath);
  EXPECT_EQ(created.code, ERROR_CANTWRITE);
  EXPECT_NE(created.message.find(":5: "), std::string::npos) << created.message;
  const BYTE data[] = {'1', 0};
  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, data, sizeof data), ERROR_CANTWRITE);
  EXPECT_EQ(win16::SaveRegistry().code, ERROR_CANTWRITE);
  EXPECT_EQ(ReadFile(file_), damaged);
  // Not even a lock file appears, so the refused changes left no trace in the folder.
  EXPECT_EQ(Entries(), std::vector<std::string>{"registry.reg"});

  // Starting afresh is asked for explicitly; then the next change replaces the file.
  ASSERT_TRUE(Use(win16::RegistryStart::Afresh));
  // Starting afresh only lifts the refusal; the damaged text stays on disk until something is
  // saved.
  EXPECT_EQ(ReadFile(file_), damaged);
  // An explicit save writes although no key or value has changed, and an empty store comes out as
  // the header alone.
  ASSERT_TRUE(win16::SaveRegistry());
  EXPECT_EQ(ReadFile(file_), "REGEDIT4\r\n\r\n");
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  ASSERT_TRUE(Use()) << error_;
  // Tests that the optional holds a list, not that the list has entries: the key exists and has no
  // values.
  EXPECT_TRUE(win16::RegistryListValues(kVfwPath));
}

TEST_F(RegistryFile, AFileThatCannotBeReadIsKept) {
  // A folder in the file's place fails to read for every user, whereas permission bits would not
  // stop a test run as root.
  std::filesystem::create_directory(file_);
  EXPECT_FALSE(Use());
  EXPECT_NE(error_.find(file_), std::string::npos) << error_;
  EXPECT_EQ(win16::RegistryCreateKey(kVfwPath).code, ERROR_CANTWRITE);
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST_F(RegistryFile, SavingLeavesNoTemporaryFileAndKeepsModeAndLink) {
  const std::string target = dir_.File("real.reg");
  // The link is relative, so it resolves against its own folder, and it dangles at first because
  // real.reg does not exist. Use must treat that as an empty store, and the first change then
  // creates the target.
  std::filesystem::create_symlink("real.reg", file_);
  ASSERT_TRUE(Use()) << error_;
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  // Set after the first save, because only then is there a target to change. The mode must survive
  // the twenty saves that follow.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // The remainder cycles through N0, N1 and N2. The last i that gives 1 is 19, which is why N1 is
  // expected to hold 19 below.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "N" + std::to_string(i % 3), REG_BINARY, Bytes{BYTE(i)}));
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{".real.reg.lock", "real.reg", "registry.reg"}))
      << "the lock lies beside the file the link names";
  EXPECT_TRUE(std::filesystem::is_symlink(file_)) << "the link stays; the file it names is replaced";
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_TRUE(Use()) << error_;
  EXPECT_EQ(win16::RegistryGetValue(kVfwPath, "N1")->data, Bytes{19});
}

TEST_F(RegistryFile, TheFolderIsCreatedOnTheFirstSave) {
  // Two folder levels are missing, so the save has to create both config and orvcap before it can
  // write.
  file_ = dir_.File("config/orvcap/registry.reg");
  ASSERT_TRUE(Use()) << error_;
  // Taking the store creates nothing; the folders wait for the first change.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("config")));
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  EXPECT_TRUE(std::filesystem::is_regular_file(file_));
  struct stat st {};
  ASSERT_EQ(::stat(dir_.File("config/orvcap").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryFile, CreatingAKeyLeavesWhatIsThere) {
  ASSERT_TRUE(Use());
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "VFW.Contrast", REG_SZ, Bytes{'5', 0}));
  // A save puts a new file in place of the old one, which shows as a different inode number. Equal
  // numbers before and after therefore prove that no save took place, which equal contents could
  // not.
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  ASSERT_TRUE(win16::RegistryCreateKey("hkey_local_machine\\software\\ORVANEL\\vfw"));
  struct stat after {};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "nothing to change, nothing written";
  EXPECT_EQ(win16::RegistryGetValue(kVfwPath, "VFW.Contrast")->data, (Bytes{'5', 0}));
  // The key keeps the spelling it was first created with, although the second call spelled it
  // ORVANEL.
  EXPECT_EQ(win16::RegistryListSubkeys("HKEY_LOCAL_MACHINE\\SOFTWARE"), std::vector<std::string>{"Orvanel"});

  // Creates Deeper on the way to Still. The listing below names direct children only, so Still
  // must not show up in it.
  ASSERT_TRUE(win16::RegistryCreateKey(std::string(kVfwPath) + "\\Deeper\\Still"));
  EXPECT_EQ(win16::RegistryListSubkeys(kVfwPath), std::vector<std::string>{"Deeper"});
  // A path must begin with a root, and empty components are refused. Setting a value, unlike
  // creating a key, does not make a missing key: it reports that the key was not found.
  EXPECT_EQ(win16::RegistryCreateKey("SOFTWARE\\NoRoot").code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win16::RegistryCreateKey("HKEY_LOCAL_MACHINE\\A\\\\B").code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win16::RegistrySetValue("HKEY_LOCAL_MACHINE\\Nothing", "x", REG_SZ, Bytes{0}).code, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(win16::RegistryListValues("HKEY_LOCAL_MACHINE\\Nothing"));
}

TEST_F(RegistryFile, AKeyExistsAsItsValuesCanBeListed) {
  ASSERT_TRUE(Use());
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  struct Case {
    const char* path;
    bool exists;
  };
  // Only the VFW key was created by name; SOFTWARE exists as its parent. The refused paths include
  // ones that are malformed, for which the answer is a plain false as for a missing key.
  const Case cases[] = {
      {kVfwPath, true},
      {"hkey_local_machine\\software\\orvanel\\vfw", true},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE", true},
      {"HKEY_USERS", true},  // a root, with nothing stored under it
      {"HKEY_USERS\\Nothing", false},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW\\Deeper", false},
      {"SOFTWARE\\Orvanel", false},
      {"HKEY_LOCAL_MACHINE\\\\SOFTWARE", false},
      {"", false},
  };
  // Both calls are held to the same table so that they cannot drift apart. has_value is what
  // counts: VFW has no values, yet its list is present and empty.
  for (const Case& c : cases) {
    EXPECT_EQ(win16::RegistryKeyExists(c.path), c.exists) << c.path;
    EXPECT_EQ(win16::RegistryListValues(c.path).has_value(), c.exists) << c.path;
  }
}

TEST_F(RegistryFile, DeletingValuesIsOneChange) {
  ASSERT_TRUE(Use());
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  for (const char* name : {"A", "B", "Keep", "C"}) {
    ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, name, REG_SZ, Bytes{'1', 0}));
  }
  // The name a matches the stored A, so a call that deleted as it went would remove A before
  // reaching Gone. With true as the last argument the names must all be found before one is
  // deleted.
  const std::vector<std::string> missingOne = {"a", "Gone"};
  EXPECT_EQ(win16::RegistryDeleteValues(kVfwPath, missingOne, true).code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(win16::RegistryListValues(kVfwPath)->size(), 4u) << "nothing deleted when one name is missing";

  // With false, a missing name is skipped and the rest are still deleted.
  const std::vector<std::string> names = {"a", "b", "Gone", "c"};
  ASSERT_TRUE(win16::RegistryDeleteValues(kVfwPath, names, false));
  // Loads the file again, so the count below shows that the deletion was saved and not just made
  // in memory.
  ASSERT_TRUE(Use()) << error_;
  auto left = win16::RegistryListValues(kVfwPath);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].name, "Keep");
}

// Keeps a missing value (nullopt) apart from one with empty data, and lets a comparison fail where
// dereferencing the lookup's result directly would be undefined. The type is dropped, so a test
// that cares about it must look it up itself.
std::optional<Bytes> DataOf(const std::string& keyPath, const std::string& name) {
  auto value = win16::RegistryGetValue(keyPath, name);
  if (!value) return std::nullopt;
  return value->data;
}

TEST_F(RegistryFile, RestoringPutsBackOnlyValuesThatStillHoldWhatTheWriterLeft) {
  ASSERT_TRUE(Use());
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  for (const char* name : {"Changed", "Other", "Same"}) {
    ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, name, REG_SZ, Bytes{'1', 0}));
  }
  const std::string before = ReadFile(file_);
  // The name x matches none of the values restored below. The entry's own name picks the value;
  // these supply only the type and data to compare or put back.
  const win16::RegistryValue one{"x", REG_SZ, Bytes{'1', 0}}, two{"x", REG_SZ, Bytes{'2', 0}};
  const win16::RegistryValue dword{"x", REG_DWORD, Bytes{'2', 0, 0, 0}};
  // What a writer did, and what another program did after it.
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "Changed", REG_SZ, two.data));
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "Other", REG_SZ, two.data));
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "New", REG_SZ, two.data));
  // Stands in for the other program: the value differs from what the writer left in type as well
  // as in data.
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "Other", REG_DWORD, dword.data));
  // Each entry gives the name, what was there before the writer (nullopt if nothing was) and what
  // the writer left. The first is put back only if the value now equals the second.
  const std::vector<win16::RegistryValueRestore> restores = {
      {"Changed", one, two},        // still as the writer left it: back to 1
      {"Other", one, two},          // changed since by another program: stays
      {"New", std::nullopt, two},   // the writer added it: deleted
      {"Gone", std::nullopt, two},  // already gone: nothing to do
      {"Same", one, one},           // the writer left it as it was
  };
  ASSERT_TRUE(win16::RegistryRestoreValues(kVfwPath, restores));
  EXPECT_EQ(DataOf(kVfwPath, "Changed"), Bytes({'1', 0}));
  EXPECT_EQ(win16::RegistryGetValue(kVfwPath, "Other")->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_FALSE(win16::RegistryGetValue(kVfwPath, "New"));
  // With the other program's change undone too, the file is the one before, byte for byte.
  const std::vector<win16::RegistryValueRestore> other = {{"Other", one, dword}};
  // This time the expected state is the DWORD that is really there, so Other goes back to 1. The
  // byte comparison that follows also requires that restored values keep their places in the file
  // and that the deleted one leaves no trace.
  ASSERT_TRUE(win16::RegistryRestoreValues(kVfwPath, other));
  EXPECT_EQ(ReadFile(file_), before);
}

// What another program does to the file: it replaces it with new text, as a save does.
void ReplaceAsAnotherProgram(const std::string& file, const std::string& text) {
  // The new text is completed under a second name in the same folder, so the rename stays within
  // one file system and swaps the file in a single step. A failed ASSERT here ends only this
  // helper, not the test that called it.
  const std::string other = file + ".other";
  WriteFile(other, text);
  ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
}

TEST_F(RegistryFile, WhatAnotherProgramStoredIsReadAndKept) {
  ASSERT_TRUE(Use());
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "Mine", REG_SZ, Bytes{'1', 0}));
  HKEY key = 0;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanel\\VFW", &key), ERROR_SUCCESS);

  // Adds a second section for a key the text already has. The load must merge the two; were the
  // later one to replace the first, Mine would be missing from the count further down.
  std::string text = ReadFile(file_) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\r\n\"Theirs\"=\"2\"\r\n\r\n";
  ReplaceAsAnotherProgram(file_, text);
  // Use is not called again: an ordinary lookup has to notice the new file by itself.
  EXPECT_EQ(DataOf(kVfwPath, "Theirs"), (Bytes{'2', 0}));
  BYTE data[8] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueEx(key, "Theirs", nullptr, nullptr, data, &size), ERROR_SUCCESS)
      << "a key open before the file changed still names its path";
  // This save must build on the text the other program wrote, or Theirs would be lost.
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "Later", REG_SZ, Bytes{'3', 0}));
  EXPECT_NE(ReadFile(file_).find("\"Theirs\"=\"2\""), std::string::npos) << ReadFile(file_);

  // A file rewritten in place rather than replaced is seen as well.
  text = ReadFile(file_);
  // 12 is the length of the old entry: 8 for the quoted name, 1 for the equals sign, 3 for the
  // quoted digit. text is used once more below as the undamaged file, and it does not contain
  // Last, which is stored after this point.
  text.replace(text.find("\"Theirs\"=\"2\""), 12, "\"Theirs\"=\"22\"");
  WriteFile(file_, text);
  const BYTE more[] = {'4', 0};
  // The first call after the rewrite is a change, not a lookup, so the change itself has to read
  // the file again before saving; otherwise it would put the old 2 back over 22.
  EXPECT_EQ(RegSetValueEx(key, "Last", 0, REG_SZ, more, sizeof more), ERROR_SUCCESS);
  EXPECT_EQ(DataOf(kVfwPath, "Theirs"), (Bytes{'2', '2', 0}));
  auto names = win16::RegistryListValues(kVfwPath);
  ASSERT_TRUE(names);
  // The four are Mine, Theirs, Later and Last.
  EXPECT_EQ(names->size(), 4u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // A file that another program damaged is not overwritten; once it is whole again, it is used.
  ReplaceAsAnotherProgram(file_, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\r\nbroken\r\n");
  // Nothing of the damaged file is loaded, so the key is missing and that is what gets reported.
  // Creating a key does not depend on one being there, so the call after it meets the refusal to
  // write instead.
  auto refused = win16::RegistrySetValue(kVfwPath, "Mine", REG_SZ, Bytes{'5', 0});
  EXPECT_EQ(refused.code, ERROR_FILE_NOT_FOUND) << "nothing of a damaged file is used: " << refused.message;
  EXPECT_EQ(win16::RegistryCreateKey(kVfwPath).code, ERROR_CANTWRITE);
  EXPECT_EQ(win16::RegistryRefusal().rfind(file_ + ":4: ", 0), 0u) << win16::RegistryRefusal();
  ReplaceAsAnotherProgram(file_, text);
  // Asking for the refusal looks at the file again, so it clears without a new call to Use.
  EXPECT_EQ(win16::RegistryRefusal(), "");
  EXPECT_TRUE(win16::RegistrySetValue(kVfwPath, "Mine", REG_SZ, Bytes{'5', 0}));
}

TEST_F(RegistryFile, LeftoverTemporariesOfThisStoreAreRemovedWhenItIsChanged) {
  // The names a save makes end in a process number and a further number. The third carries this
  // process's own number: a leftover from an earlier process that had the same number must go too.
  const std::vector<std::string> leftovers = {".registry.reg.tmp.1.0", ".registry.reg.tmp.4194304.17",
                                              ".registry.reg.tmp." + std::to_string(::getpid()) + ".0"};
  // Other stores' temporaries, and names no save makes.
  const std::vector<std::string> others = {".other.reg.tmp.1.0", ".registry.reg.tmp.x.tmp.1.0", "registry.reg.tmp.1.0",
                                           ".registry.reg.tmp.", ".registry.reg.tmp.Ab12Cd",    ".registry.reg.tmp.1."};
  for (const std::string& name : leftovers) WriteFile(dir_.File(name), "REGEDIT4\r\n");
  for (const std::string& name : others) WriteFile(dir_.File(name), "REGEDIT4\r\n");
  ASSERT_TRUE(Use());
  EXPECT_EQ(Entries().size(), leftovers.size() + others.size()) << "reading the store removes nothing";
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  // The lock file is expected to remain after the change; only the temporaries go.
  std::vector<std::string> expected = others;
  expected.push_back(".registry.reg.lock");
  expected.push_back("registry.reg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

TEST_F(RegistryFile, OnlyARegularFileOfBoundedSizeIsTaken) {
  const std::string fifo = dir_.File("fifo.reg");
  // Opening a FIFO for reading normally waits until a writer appears, and there is none. A loader
  // that simply opened it would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = dir_.File("large.reg");
  WriteFile(large, "REGEDIT4\r\n\r\n");
  // One byte over the limit is the smallest size that must be refused.
  ASSERT_EQ(::truncate(large.c_str(), off_t{win16::kMaxRegistryFileSize} + 1), 0);  // sparse: no disk used
  struct Case {
    std::string path;
    const char* why;
    bool replacedAfresh;  // a file too large is replaced when asked; nothing else is
  };
  // /dev/zero never comes to an end, so the kind of file has to be settled before its contents are
  // read.
  const Case cases[] = {
      {fifo, "not a regular file", false},
      {"/dev/zero", "not a regular file", false},
      {dir_.Path().string(), "not a regular file", false},
      {large, "larger than", true},
  };
  for (const Case& c : cases) {
    file_ = c.path;
    EXPECT_FALSE(Use()) << c.path;
    EXPECT_EQ(error_.rfind(c.path + ": ", 0), 0u) << error_;
    EXPECT_NE(error_.find(c.why), std::string::npos) << error_;
    EXPECT_EQ(error_.find('\n'), std::string::npos) << error_;
    EXPECT_EQ(win16::RegistryCreateKey(kVfwPath).code, ERROR_CANTWRITE) << c.path;
    // For what is not a regular file, starting afresh is refused as well, since a save would put a
    // file in the place of a pipe, device or folder. The large file is not started afresh here, so
    // its size must be unchanged at the end.
    if (!c.replacedAfresh) {
      EXPECT_FALSE(Use(win16::RegistryStart::Afresh)) << c.path;
      EXPECT_NE(error_.find(c.why), std::string::npos) << error_;
      EXPECT_EQ(win16::SaveRegistry().code, ERROR_CANTWRITE) << c.path;
    }
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat(large.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t{win16::kMaxRegistryFileSize} + 1);
}

TEST_F(RegistryFile, WhatNoRegistryCouldHoldIsRefused) {
  std::string deep = "HKEY_LOCAL_MACHINE";
  for (int level = 0; level < 20000; ++level) deep += "\\k";
  const std::string damaged = "REGEDIT4\r\n\r\n[" + deep + "]\r\n";
  WriteFile(file_, damaged);
  EXPECT_FALSE(Use());
  EXPECT_EQ(error_.rfind(file_ + ":3: ", 0), 0u) << error_.substr(0, 200);
  // Uses a root because a root exists even when nothing was loaded. The refusal to write therefore
  // shows, and not a missing key.
  EXPECT_EQ(win16::RegistrySetValue("HKEY_LOCAL_MACHINE", "x", REG_SZ, Bytes{0}).code, ERROR_CANTWRITE);
  EXPECT_EQ(ReadFile(file_), damaged);

  // Lifts the refusal of the damaged file, so that the errors below come from the arguments alone.
  // Nothing is saved yet, which is why the damaged text can still be compared afterwards.
  ASSERT_TRUE(Use(win16::RegistryStart::Afresh));
  const std::string longName(win16::kMaxKeyNameLength + 1, 'n');
  const std::string longValueName(win16::kMaxValueNameLength + 1, 'v');
  std::string longPath = "HKEY_LOCAL_MACHINE";
  while (longPath.size() <= win16::kMaxKeyPathLength) longPath += "\\" + std::string(100, 'p');
  EXPECT_EQ(win16::RegistryCreateKey(deep).code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win16::RegistryCreateKey(longPath).code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win16::RegistryCreateKey("HKEY_LOCAL_MACHINE\\" + longName).code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win16::RegistrySetValue("HKEY_LOCAL_MACHINE", longValueName, REG_SZ, Bytes{0}).code,
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win16::RegistrySetValue("HKEY_LOCAL_MACHINE", "x", REG_BINARY, Bytes(win16::kMaxValueDataSize + 1)).code,
            ERROR_INVALID_PARAMETER);
  // The first call below passes just one byte of this with a name that is too long, the second
  // passes all of it under a short name, so each breaks one limit only.
  const Bytes tooMuch(win16::kMaxValueDataSize + 1);
  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, longValueName.c_str(), 0, REG_SZ, tooMuch.data(), 1),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", 0, REG_BINARY, tooMuch.data(), DWORD(tooMuch.size())),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadFile(file_), damaged) << "nothing was stored";

  // Up to the limits everything is taken, and reads back.
  std::string fullPath = "HKEY_LOCAL_MACHINE\\" + std::string(win16::kMaxKeyNameLength, 'n');
  while (fullPath.size() + 2 <= win16::kMaxKeyPathLength) fullPath += "\\k";
  // The loop above adds two characters at a time and stops with at most one to spare. That one
  // lengthens the last component, bringing the path to the limit exactly.
  fullPath += std::string(win16::kMaxKeyPathLength - fullPath.size(), 'k');
  ASSERT_EQ(fullPath.size(), win16::kMaxKeyPathLength);
  ASSERT_TRUE(win16::RegistryCreateKey(fullPath));
  const std::string name(win16::kMaxValueNameLength, 'v');
  const Bytes most(win16::kMaxValueDataSize, 0xAB);
  ASSERT_TRUE(win16::RegistrySetValue(fullPath, name, REG_BINARY, most));
  ASSERT_TRUE(Use()) << error_.substr(0, 200);
  EXPECT_EQ(DataOf(fullPath, name), most);
}

// Sets or clears an environment variable for one test.
class EnvVar {
 public:
  // The old value is copied into a string before the change, because the pointer from getenv may
  // no longer be valid after setenv. A null value clears the variable, which is not the same as
  // setting it to an empty string.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // An empty old_ means the variable was not set before, so it is removed again and not left
  // behind as an empty string.
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(RegistryPath, DefaultAndOverrides) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* env;
    const char* option;
    const char* chosen;
  };
  // The option wins over ORVCAP_REGISTRY, which wins over XDG_CONFIG_HOME, with HOME as the last
  // resort. An empty variable counts as not set, and a relative XDG_CONFIG_HOME is passed over.
  // With nothing to go by the path is empty.
  const Case cases[] = {
      {"/cfg", "/home/u", nullptr, "", "/cfg/orvcap/registry.reg"},
      {nullptr, "/home/u", nullptr, "", "/home/u/.config/orvcap/registry.reg"},
      {"", "/home/u", "", "", "/home/u/.config/orvcap/registry.reg"},
      {"relative", "/home/u", nullptr, "", "/home/u/.config/orvcap/registry.reg"},
      {"/cfg", "/home/u", "/env.reg", "", "/env.reg"},
      {"/cfg", "/home/u", "/env.reg", "opt.reg", "opt.reg"},
      {nullptr, nullptr, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    // These are undone at the end of each pass, so no case sees the variables of the one before.
    EnvVar xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home), env("ORVCAP_REGISTRY", c.env);
    EXPECT_EQ(win16::ChooseRegistryPath(c.option), c.chosen) << (c.xdg ? c.xdg : "-") << " " << c.option;
  }
}

}  // namespace
