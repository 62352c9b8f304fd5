// One store for every process: what one program stores, another reads, and two programs writing
// at once undo nothing of each other; a writer killed at any moment leaves the file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

#include "support/temp_dir.h"
#include "win16/registry/registry_host.h"
#include "win16/registry/registry_text.h"

extern char** environ;

namespace {

using orvcap_test::ReadFile;
using orvcap_test::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr char kVfwPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW";

Bytes Text(unsigned long n) {
  std::string text = std::to_string(n);
  Bytes data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

// The data of a value of the settings key in the store of this process, or nothing.
std::optional<Bytes> DataOf(const char* name) {
  auto value = win16::RegistryGetValue(kVfwPath, name);
  if (!value) return std::nullopt;
  return value->data;
}

// A child process with its standard input and output on pipes.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
  }
  ~Child() {
    if (pid_ > 0) Kill();
    if (input_ >= 0) ::close(input_);
    if (output_ != nullptr) std::fclose(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string ReadLine() {
    char line[256];
    return std::fgets(line, sizeof line, output_) == nullptr ? std::string() : std::string(line);
  }
  void WriteLine() { [[maybe_unused]] ssize_t n = ::write(input_, "\n", 1); }
  // The exit status, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

class RegistryProcesses : public ::testing::Test {
 protected:
  void TearDown() override { win16::UseMemoryRegistry(); }

  std::vector<std::string> Writer(const std::string& name, unsigned long count) const {
    return {ORVCAP_REGISTRY_WRITER, file_, name, std::to_string(count)};
  }
  // The file as it is now, parsed; fails the test when it does not parse.
  win16::RegistryStore Stored() const {
    win16::RegistryStore store;
    win16::RegistryTextError error;
    EXPECT_TRUE(win16::ParseRegistryText(ReadFile(file_), store, error)) << error.line << ": " << error.what;
    return store;
  }
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
      std::string name = e.path().filename().string();
      if (name.find(".tmp.") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  TempDir dir_;
  std::string file_ = dir_.File("r.reg");
};

TEST_F(RegistryProcesses, TwoWritersAtOnceLoseNothing) {
  constexpr unsigned long kEach = 200;
  Child a(Writer("A", kEach)), b(Writer("B", kEach));
  ASSERT_TRUE(a.Started() && b.Started());
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  const win16::RegistryStore stored = Stored();
  const win16::RegistryKey* key = stored.FindKey({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Orvanel", "VFW"});
  ASSERT_NE(key, nullptr);
  unsigned lost = 0;
  for (unsigned long n = 0; n < kEach; ++n) {
    for (const char* prefix : {"A", "B"}) {
      const win16::RegistryValue* value = key->FindValue(prefix + std::to_string(n));
      if (value == nullptr || value->data != Text(n)) ++lost;
    }
  }
  EXPECT_EQ(lost, 0u) << "of " << 2 * kEach << " values";
  EXPECT_EQ(key->Values().size(), 2 * kEach);
}

TEST_F(RegistryProcesses, ALongRunningWriterKeepsWhatAnotherProgramStored) {
  std::vector<std::string> args = Writer("Held", 20);
  args.push_back("wait");
  Child writer(args);
  ASSERT_TRUE(writer.Started());
  ASSERT_EQ(writer.ReadLine(), "ready\n") << "the writer has taken the store and stored its first value";

  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error)) << error;
  EXPECT_EQ(DataOf("Held"), Text(0));
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "Other", REG_SZ, Text(77)));
  writer.WriteLine();
  ASSERT_EQ(writer.Wait(), 0);

  // What the writer stored since is seen here without taking the file again, and the value
  // stored here is still there.
  EXPECT_EQ(DataOf("Held"), Text(20));
  EXPECT_EQ(DataOf("Other"), Text(77));
  const win16::RegistryStore stored = Stored();
  const win16::RegistryKey* key = stored.FindKey({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Orvanel", "VFW"});
  ASSERT_NE(key, nullptr);
  ASSERT_NE(key->FindValue("Other"), nullptr) << ReadFile(file_);
  EXPECT_EQ(key->FindValue("Other")->data, Text(77));
}

TEST_F(RegistryProcesses, ALeftoverTemporaryWithTheNameAWriterWouldPickDoesNotStopIt) {
  // The shell's process number is the writer's after exec.
  const std::string command = "touch '" + dir_.File(".r.reg.tmp.") + "'$$.0 '" + dir_.File(".r.reg.tmp.") +
                              "'$$.1 && exec '" + ORVCAP_REGISTRY_WRITER + "' '" + file_ + "' Contrast 1";
  Child writer({"/bin/sh", "-c", command});
  ASSERT_TRUE(writer.Started());
  EXPECT_EQ(writer.Wait(), 0);
  const win16::RegistryStore stored = Stored();
  const win16::RegistryKey* key = stored.FindKey({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Orvanel", "VFW"});
  ASSERT_NE(key, nullptr);
  EXPECT_NE(key->FindValue("Contrast0"), nullptr);
  EXPECT_TRUE(Temporaries().empty()) << Temporaries().front();
}

TEST_F(RegistryProcesses, AWriterKilledAtAnyMomentLeavesTheStoreWhole) {
  constexpr unsigned kKills = 200;
  constexpr unsigned kFillers = 300;  // so that a save takes long enough to be caught in the middle
  constexpr int kLongestRunMicroseconds = 5000;
  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error)) << error;
  ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath));
  for (unsigned n = 0; n < kFillers; ++n) {
    ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "Filler" + std::to_string(n), REG_BINARY, Bytes(40, BYTE(n))));
  }
  win16::UseMemoryRegistry();

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> runFor(0, kLongestRunMicroseconds);
  for (unsigned kill = 0; kill < kKills; ++kill) {
    {
      Child writer(Writer("Count", 0));
      ASSERT_TRUE(writer.Started());
      ASSERT_EQ(writer.ReadLine(), "started\n") << "after kill " << kill;  // it is saving over and over now
      std::this_thread::sleep_for(std::chrono::microseconds(runFor(random)));
      writer.Kill();
    }
    const win16::RegistryStore stored = Stored();
    const win16::RegistryKey* key = stored.FindKey({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Orvanel", "VFW"});
    ASSERT_NE(key, nullptr) << "after kill " << kill;
    ASSERT_NE(key->FindValue("Count"), nullptr) << "after kill " << kill;
    ASSERT_EQ(key->Values().size(), kFillers + 1) << "after kill " << kill;
    // Each writer removes what the one before it left once it holds the lock, so at most the
    // last one's temporary is there.
    ASSERT_LE(Temporaries().size(), 1u) << "after kill " << kill << ": " << Temporaries().front();
  }

  ASSERT_TRUE(win16::UseRegistryFile(file_, win16::RegistryStart::Load, error)) << error;
  ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, "After", REG_SZ, Text(1)));
  EXPECT_TRUE(Temporaries().empty()) << Temporaries().front();
  EXPECT_EQ(win16::RegistryListValues(kVfwPath)->size(), kFillers + 2);
}

}  // namespace
