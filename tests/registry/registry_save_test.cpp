// How a change reaches the store's file: only a change writes it; the new content is on the disk
// before it takes the file's place; and a save that fails leaves the file, the store this process
// sees and the folder as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "file_calls.h"
#include "support/platform_scope.h"
#include "support/temp_dir.h"
#include "win16/registry/registry.h"
#include "win16/registry/registry_host.h"

namespace {

using orvcap_test::FileCall;
using orvcap_test::ReadFile;
using orvcap_test::TempDir;
using orvcap_test::WriteFile;
using Bytes = std::vector<std::uint8_t>;

constexpr char kVfwPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW";
// The comment line and its layout are lost once the store writes the file itself, so comparing the
// file with this text byte for byte shows whether a save took place.
constexpr char kHandWritten[] =
    "REGEDIT4\r\n\r\n"
    "; kept by hand\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\r\n"
    "\"VFW.Contrast\"=\"42\"\r\n"
    "\"Gone\"=hex:01\r\n";

// Links in the part of the path that exists are resolved, so a temporary folder reached through a
// link still compares equal. The last part need not exist, which matters for a temporary that has
// been renamed away by the time its path is checked.
std::string Canonical(const std::string& path) { return std::filesystem::weakly_canonical(path).string(); }

// A missing value gives nullopt, which stays distinct from a value that is there with no data.
std::optional<Bytes> DataOf(const std::string& name) {
  auto value = win16::RegistryGetValue(kVfwPath, name);
  if (!value) return std::nullopt;
  return value->data;
}

// Gives 0 when the file cannot be reached. The inode tells a file written in place from one
// replaced by a rename, even if the bytes are the same.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file size limit for this process while it lives; SIGXFSZ is ignored meanwhile, so that a
// write beyond the limit fails instead of ending the process.
class FileSizeLimit {
 public:
  // The handler is changed before the limit is lowered, and the destructor goes the other way
  // round, so no moment has the limit in force with the signal at its default.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_;
    // Lowering the soft limit alone keeps the hard one, without which an unprivileged process
    // could not raise the limit again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  // A copy would lift the limit at its own end, while the first object still stands for it.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit old_ {};
  sighandler_t oldHandler_ = SIG_DFL;
};

class RegistrySave : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to be there before the store is told to load it. If loading fails, the fatal
    // assertion keeps the test body from running.
    WriteFile(file_, kHandWritten);
    std::string error;
    ASSERT_TRUE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error)) << error;
  }
  // The iterator gives entries in no particular order, so they are sorted before a test compares
  // them. Names with a leading dot are included, which is how lock files and leftover temporaries
  // show up.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  TempDir dir_;
  // Built from dir_, so it has to stay declared after it.
  std::string file_ = dir_.File("registry.reg");
};

TEST_F(RegistrySave, AChangeToWhatIsStoredLeavesTheFileAlone) {
  // The text "42" in the file is held as its two digits and a closing NUL; without the NUL the
  // data would differ from what is stored and count as a change.
  const Bytes contrast = {'4', '2', 0};
  const std::vector<std::string> missing = {"Missing", "Absent"};
  struct Case {
    const char* what;
    std::function<LONG()> change;
  };
  // The names are spelled in another case than in the file, so these also check that a difference
  // in case alone is no change. Deleting names that are not there succeeds and likewise writes
  // nothing.
  const Case cases[] = {
      {"the same data and type",
       [&] { return win16::RegistrySetValue(kVfwPath, "vfw.contrast", REG_SZ, contrast).code; }},
      {"the same through RegSetValueEx",
       [&] {
         HKEY key = 0;
         LONG opened = RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanel\\VFW", &key);
         if (opened != ERROR_SUCCESS) return opened;
         LONG set = RegSetValueEx(key, "VFW.CONTRAST", 0, REG_SZ, contrast.data(), DWORD(contrast.size()));
         RegCloseKey(key);
         return set;
       }},
      {"a key that exists",
       [&] { return win16::RegistryCreateKey("hkey_local_machine\\software\\ORVANEL\\vfw").code; }},
      {"deleting values the key does not hold",
       [&] { return win16::RegistryDeleteValues(kVfwPath, missing, false).code; }},
  };
  // Taken once before the cases: a save that wrote identical bytes through a new file would pass
  // the content check but not this one.
  const ino_t inode = InodeOf(file_);
  for (const Case& c : cases) {
    EXPECT_EQ(c.change(), ERROR_SUCCESS) << c.what;
    EXPECT_EQ(ReadFile(file_), kHandWritten) << c.what << ": the comment and the layout stay";
    EXPECT_EQ(InodeOf(file_), inode) << c.what << ": the file is not replaced";
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{".registry.reg.lock", "registry.reg"})) << "no temporary";

  // A change that changes something writes the store as it has it: the comment is gone.
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "VFW.Contrast", REG_SZ, Bytes{'4', '3', 0}));
  // The new file is made while the old one still exists, so the two cannot share an inode and the
  // check after this one is reliable.
  EXPECT_EQ(ReadFile(file_).find("kept by hand"), std::string::npos);
  EXPECT_NE(InodeOf(file_), inode);
}

TEST_F(RegistrySave, TheNewContentIsOnTheDiskBeforeItTakesTheFilesPlace) {
  // Declared outside the block so that the calls outlive the recording, which ends before the
  // checks below touch the files themselves.
  std::vector<FileCall> calls;
  {
    orvcap_test::FileCallRecording recording;
    ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "VFW.Color", REG_SZ, Bytes{'7', 0}));
    calls = recording.Calls();
  }
  const std::string file = Canonical(file_);
  const std::string folder = Canonical(dir_.Path().string());
  // Fatal, because the three references below index into the list.
  ASSERT_EQ(calls.size(), 3u) << "fsync of the new file, the rename, fsync of the folder";
  const FileCall& flush = calls[0];
  const FileCall& rename = calls[1];
  const FileCall& folderFlush = calls[2];
  ASSERT_EQ(flush.kind, FileCall::Kind::Fsync);
  // The temporary lies in the folder of the file it replaces: a rename cannot cross file systems,
  // and within one it swaps the file in a single step.
  EXPECT_EQ(std::filesystem::path(flush.path).parent_path(), folder);
  EXPECT_TRUE(std::filesystem::path(flush.path).filename().string().starts_with(".registry.reg.tmp.")) << flush.path;
  // Compares the size seen at the flush with that of the finished file. Bytes written after the
  // fsync would make the first one smaller, and a crash could then leave a short file under the
  // real name.
  EXPECT_EQ(flush.size, std::int64_t(ReadFile(file_).size())) << "flushed once the whole content is written";
  ASSERT_EQ(rename.kind, FileCall::Kind::Rename);
  // What is renamed is the very file that was flushed. It no longer exists under this name, so its
  // path is resolved through the folder.
  EXPECT_EQ(Canonical(rename.path), flush.path);
  EXPECT_EQ(Canonical(rename.to), file);
  EXPECT_EQ(folderFlush.kind, FileCall::Kind::Fsync);
  EXPECT_EQ(folderFlush.path, folder) << "the rename reaches the disk with the folder";
  EXPECT_NE(ReadFile(file_).find("\"VFW.Color\"=\"7\""), std::string::npos);
}

TEST_F(RegistrySave, ASaveThatFailsLeavesTheFileAndWhatThisProcessSees) {
  const Bytes large(4096, 0x5A);
  struct Case {
    const char* what;
    std::function<LONG()> change;
  };
  // Each change makes the written store longer than the hand-written text, even though a save
  // drops the comment. That is why the new key has a name of 200 letters: a short one might fit in
  // the room the comment leaves.
  const Case cases[] = {
      {"a new value", [&] { return win16::RegistrySetValue(kVfwPath, "New", REG_BINARY, large).code; }},
      {"a changed value", [&] { return win16::RegistrySetValue(kVfwPath, "VFW.Contrast", REG_BINARY, large).code; }},
      {"a new key",
       [&] { return win16::RegistryCreateKey(std::string(kVfwPath) + "\\" + std::string(200, 'k')).code; }},
      {"a value through RegSetValueEx",
       [&] { return RegSetValueEx(HKEY_LOCAL_MACHINE, "New", 0, REG_BINARY, large.data(), DWORD(large.size())); }},
  };
  const win16::RegistryStore before = win16::RegistrySnapshot();
  for (const Case& c : cases) {
    {
      // The limit covers just the change, so it is gone before the file, the store and the folder
      // are looked at.
      FileSizeLimit limit(std::strlen(kHandWritten));  // the file as it is fits, a larger one does not
      EXPECT_EQ(c.change(), ERROR_CANTWRITE) << c.what;
    }
    EXPECT_EQ(ReadFile(file_), kHandWritten) << c.what;
    // The change must be undone in memory as well; otherwise this process would see a value that
    // is lost at the next load, and a later save would write it after all.
    EXPECT_EQ(win16::RegistrySnapshot(), before) << c.what << ": the store is as the file has it";
    EXPECT_EQ(DataOf("VFW.Contrast"), (Bytes{'4', '2', 0})) << c.what;
    EXPECT_EQ(Entries(), (std::vector<std::string>{".registry.reg.lock", "registry.reg"}))
        << c.what << ": the temporary is removed";
  }
  // Four saves failed but one is counted, the one through RegSetValueEx. The other functions hand
  // their failure to the caller as a result with a code and a message.
  EXPECT_EQ(win16::ModuleRegistrySaveFailures().count, 1u);
  EXPECT_NE(win16::ModuleRegistrySaveFailures().lastReason.find("cannot write"), std::string::npos)
      << win16::ModuleRegistrySaveFailures().lastReason;

  // Without the limit the same change is saved.
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "New", REG_BINARY, large));
  // Loading again replaces what is in memory, so the value found afterwards must have come from
  // the file.
  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error)) << error;
  EXPECT_EQ(DataOf("New"), large);
}

// Another program puts a folder where the file was while the new content is being flushed, so
// that the rename fails.
TEST_F(RegistrySave, ARenameThatFailsLeavesTheFileAndWhatThisProcessSees) {
  const std::string aside = dir_.File("aside.reg");
  bool swapped = false;
  {
    orvcap_test::FileCallRecording recording([&](const std::string& path) {
      // Acts once, at the flush of the temporary. By then the new content is written and the
      // rename is still to come, which is the moment the test needs.
      if (swapped || !std::filesystem::path(path).filename().string().starts_with(".registry.reg.tmp.")) return;
      swapped = true;
      std::filesystem::rename(file_, aside);
      // A file cannot be renamed onto a folder, so this makes the rename fail for root too, where
      // taking away permissions would not.
      std::filesystem::create_directory(file_);
    });
    auto refused = win16::RegistrySetValue(kVfwPath, "VFW.Contrast", REG_SZ, Bytes{'7', 0});
    EXPECT_EQ(refused.code, ERROR_CANTWRITE);
    // rfind with position 0 tests for a prefix: the message has to start with these words and the
    // path, and the system's reason may follow.
    EXPECT_EQ(refused.message.rfind("cannot replace " + file_ + ": ", 0), 0u) << refused.message;
  }
  // Fatal, because without the swap there is no file aside to bring back and the rename below
  // would throw.
  ASSERT_TRUE(swapped);
  std::filesystem::remove(file_);  // the file back as it was: the same file, and not changed since
  std::filesystem::rename(aside, file_);
  EXPECT_EQ(DataOf("VFW.Contrast"), (Bytes{'4', '2', 0})) << "the store is as the file has it";
  EXPECT_EQ(ReadFile(file_), kHandWritten);
  EXPECT_EQ(Entries(), (std::vector<std::string>{".registry.reg.lock", "registry.reg"})) << "the temporary is removed";
}

// Root may write any file, so what counts is the mode: a file that no one may write is not
// replaced, whoever runs the program.
TEST_F(RegistrySave, AFileNoOneMayWriteIsReadButNotReplaced) {
  const std::string target = dir_.File("target.reg");
  const std::string link = dir_.File("link.reg");
  WriteFile(target, kHandWritten);
  // The target is relative, so it is looked up in the folder the link is in.
  std::filesystem::create_symlink("target.reg", link);
  struct Case {
    std::string path;
    mode_t mode;
  };
  // None of these modes has a write bit. The last case reaches its file through a link, where the
  // mode of the target decides.
  const Case cases[] = {{file_, 0444}, {file_, 0400}, {file_, 0555}, {link, 0444}};
  for (const Case& c : cases) {
    // For the link this is target.reg, the file whose mode is set and the name the message gives,
    // not the path the store was opened with.
    const std::string file = Canonical(c.path);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    std::string error;
    ASSERT_TRUE(win16::UseRegistryFile(c.path, win16::RegistryStart::Load, error)) << error;
    EXPECT_EQ(DataOf("VFW.Contrast"), (Bytes{'4', '2', 0})) << c.path << ": it is read";
    EXPECT_FALSE(win16::RegistryFileReplaceable(c.path)) << c.path;
    const ino_t inode = InodeOf(file);

    auto refused = win16::RegistrySetValue(kVfwPath, "VFW.Contrast", REG_SZ, Bytes{'7', 0});
    EXPECT_EQ(refused.code, ERROR_CANTWRITE) << c.path;
    EXPECT_EQ(refused.message.rfind("cannot write " + file + ": ", 0), 0u) << refused.message;
    const BYTE data[] = {'7', 0};
    EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, data, sizeof data), ERROR_CANTWRITE);
    // Saving without a change is refused as well, so the refusal does not depend on there being
    // something new to write.
    EXPECT_EQ(win16::SaveRegistry().code, ERROR_CANTWRITE);
    EXPECT_EQ(DataOf("VFW.Contrast"), (Bytes{'4', '2', 0})) << c.path;
    EXPECT_EQ(ReadFile(file), kHandWritten) << c.path;
    EXPECT_EQ(InodeOf(file), inode) << c.path;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits, to show that the
    // save did not change the mode to get its way.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;

    // Once the owner may write again, the same change goes through without loading the file anew,
    // so the refusal does not stick to the store.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(win16::RegistryFileReplaceable(c.path)) << c.path;
    EXPECT_TRUE(win16::RegistrySetValue(kVfwPath, "VFW.Contrast", REG_SZ, Bytes{'7', 0})) << c.path;
    EXPECT_EQ(DataOf("VFW.Contrast"), (Bytes{'7', 0})) << c.path;
    // Puts the first content back for the next case, which loads it again. The mode stays 0644
    // until that case sets its own.
    WriteFile(file, kHandWritten);
  }
  // The lock is named after the file a link leads to: there is one for target.reg and none for
  // link.reg, so both paths share a lock.
  EXPECT_EQ(Entries(), (std::vector<std::string>{".registry.reg.lock", ".target.reg.lock", "link.reg", "registry.reg",
                                                 "target.reg"}))
      << "no temporary is left";
}

TEST_F(RegistrySave, StartingAfreshReplacesOnlyARegularFile) {
  const std::string fifo = dir_.File("fifo.reg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool replaceable;
  };
  // A path with nothing at it counts as replaceable, even if its folders are missing too. A fifo,
  // a folder and a device do not: a rename could put a plain file in the place of a fifo or a
  // device.
  const Case cases[] = {
      {file_, true}, {dir_.File("missing.reg"), true}, {dir_.File("no/such/folder.reg"), true},
      {fifo, false}, {dir_.Path().string(), false},    {"/dev/null", false},
  };
  for (const Case& c : cases) EXPECT_EQ(win16::RegistryFileReplaceable(c.path), c.replaceable) << c.path;
}

// A store is written only as large as a file the store takes again.
TEST_F(RegistrySave, AStoreIsWrittenUpToTheLargestSizeAndNoFurther) {
  constexpr std::size_t kLimit = win16::kMaxRegistryFileSize;
  constexpr std::size_t kRoom = 30000;   // left for the value that takes the store to the limit
  constexpr std::size_t kLineFrame = 8;  // "p"="..." and its line break around a text of one-letter name
  // Together with the tail this is the form the store itself writes for a single root key, so
  // sizes worked out here hold after a save.
  const std::string head = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE]\r\n";
  const std::string tail = "\r\n";
  std::string text = head;
  const std::string filler(60000, 'x');
  // The 20 covers the frame of a filler line: 8 characters and the digits of its number. The loop
  // therefore stops with room left for the last line, and the subtraction below cannot wrap
  // around.
  for (int n = 0; text.size() + filler.size() + 20 + tail.size() + kLineFrame < kLimit - kRoom; ++n) {
    text += "\"v" + std::to_string(n) + "\"=\"" + filler + "\"\r\n";
  }
  // The line for "f" takes its text and 8 more, so the whole comes to exactly kLimit - kRoom. The
  // text is at most 60020 letters long.
  const std::size_t last = kLimit - kRoom - text.size() - tail.size() - kLineFrame;
  text += "\"f\"=\"" + std::string(last, 'y') + "\"\r\n" + tail;
  ASSERT_EQ(text.size(), kLimit - kRoom);
  WriteFile(file_, text);
  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error)) << error;
  // Saves without a change to prove that loading and writing keep the size; the exact sums below
  // rest on it.
  ASSERT_TRUE(win16::SaveRegistry());
  ASSERT_EQ(std::filesystem::file_size(file_), text.size()) << "the file is as the store writes it";

  // The closing NUL is part of the data but is not written in the quoted form, so length is what
  // the text takes in the file.
  auto Text = [](std::size_t length) {
    Bytes data(length, 'p');
    data.push_back(0);
    return data;
  };
  // 29992 letters and the 8 of the frame make a line of 30000, which fills the room to the last
  // byte.
  const Bytes fits = Text(kRoom - kLineFrame);
  ASSERT_TRUE(win16::RegistrySetValue("HKEY_LOCAL_MACHINE", "p", REG_SZ, fits));
  EXPECT_EQ(std::filesystem::file_size(file_), kLimit);

  // This replaces "p" with a text one letter longer, so the store would come to kLimit + 1.
  auto refused = win16::RegistrySetValue("HKEY_LOCAL_MACHINE", "p", REG_SZ, Text(kRoom - kLineFrame + 1));
  EXPECT_EQ(refused.code, ERROR_CANTWRITE);
  EXPECT_EQ(refused.message,
            "the registry would take more than " + std::to_string(kLimit) + " bytes, the most its file may hold");
  const Bytes one = {'1', 0};
  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "another", 0, REG_SZ, one.data(), DWORD(one.size())), ERROR_CANTWRITE);
  EXPECT_EQ(std::filesystem::file_size(file_), kLimit);
  auto p = win16::RegistryGetValue("HKEY_LOCAL_MACHINE", "p");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data, fits) << "the store is as the file has it";
  EXPECT_FALSE(win16::RegistryGetValue("HKEY_LOCAL_MACHINE", "another"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{".registry.reg.lock", "registry.reg"}));
}

// A key line names every key above its key, and each of those takes a line of its own when
// written: a short file of deep keys can stand for a store far larger than the file.
TEST_F(RegistrySave, AFileWhoseKeysWouldBeWrittenLargerThanAnyFileIsRefused) {
  std::string text = "REGEDIT4\r\n\r\n";
  std::string deep;
  // 240 levels of two characters make a file line of 496 bytes for a one-digit number. It stands
  // for 241 keys below the root, whose own lines come to 62178 bytes, about 125 times as much. A
  // file of a 64th of the limit would thus be written at nearly twice the limit.
  for (int level = 0; level < 240; ++level) deep += "\\a";
  for (int n = 0; text.size() < win16::kMaxRegistryFileSize / 64; ++n) {
    text += "[HKEY_USERS\\" + std::to_string(n) + deep + "]\r\n";
  }
  WriteFile(file_, text);
  std::string error;
  EXPECT_FALSE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error));
  // The message starts with the path and ends with the reason; what stands between them is not
  // checked here.
  EXPECT_EQ(error.rfind(file_ + ":", 0), 0u) << error;
  EXPECT_TRUE(error.ends_with(": the keys would take more than " + std::to_string(win16::kMaxRegistryFileSize) +
                              " bytes when written, the most the file may hold"))
      << error;
  EXPECT_EQ(win16::RegistryRefusal(), error);
  // The refusal outlasts the load: changes fail too, so a file that could not be taken is not
  // overwritten by a store that lacks its keys.
  EXPECT_EQ(win16::RegistryCreateKey("HKEY_USERS\\x").code, ERROR_CANTWRITE);
  EXPECT_EQ(ReadFile(file_), text);
}

TEST_F(RegistrySave, AFileOfExactlyTheLargestSizeIsTaken) {
  // The semicolon opens a comment that runs to the end of the file, so the filler adds size and no
  // values.
  const std::string head = std::string(kHandWritten) + ";";
  {
    // The stream is closed at the end of the block; before that, buffered bytes could be missing
    // from the size checked below.
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << head;
    const std::string filler(1 << 20, 'x');
    // The 2 are for the line break written last.
    std::size_t left = win16::kMaxRegistryFileSize - head.size() - 2;
    while (left > 0) {
      const std::size_t n = std::min(left, filler.size());
      out.write(filler.data(), std::streamsize(n));
      left -= n;
    }
    out << "\r\n";
  }
  ASSERT_EQ(std::filesystem::file_size(file_), win16::kMaxRegistryFileSize);
  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error)) << error;
  EXPECT_EQ(DataOf("VFW.Contrast"), (Bytes{'4', '2', 0}));
  EXPECT_EQ(win16::RegistryRefusal(), "");
}

}  // namespace
