// The libraries a verb's process loads: the desktop's (SDL) only for the verbs that open windows,
// libpng only for a PNG snapshot, FFmpeg's only for the runs that write video other than a
// rawvideo AVI or play a file source, each loaded from its module beside the platform library; a
// module of another interface version or no module at all refused in one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/file_player_module.h"
#include "desktop/desktop_module.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "win16/host/host_module.h"
#include "writers/media_writers.h"
#include "writers/png_module.h"

namespace {

const std::string kTool = ORVCAP_BIN_DIR "/orvcap";

// The shared objects the dynamic loader opened while the tool ran `args` (display-less, so that
// the windowed verbs stop once they have loaded the desktop).
// `before` runs in the same shell first.
std::string LoadedObjects(const orvcap_test::TempDir& dir, const std::string& args, const std::string& before = "") {
  return orvcap_test::Shell("cd " + dir.Path().string() + " && " + before +
                            "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + "LD_DEBUG=files " + kTool +
                            " --registry " + dir.File("registry.reg") + " --driver " + ORVCAP_BIN_DIR "/orvcap.drv " +
                            args + " 2>&1 >/dev/null");
}

bool Opened(const std::string& trace, const std::string& library) {
  return trace.find("file=" + library) != std::string::npos;
}

// Why the module at `path` was refused as the module of an `Object`, or "" when it was taken.
template <class Object>
std::string Refusal(const std::string& path) {
  std::string error;
  Object* object = win16::OpenHostModuleObject<Object>(path, error);
  return object == nullptr ? error : "";
}

TEST(StartUpLibraries, OnlyTheVerbsThatOpenWindowsLoadTheDesktop) {
  orvcap_test::TempDir dir;
  orvcap_test::Shell(kTool + " --registry " + dir.File("registry.reg") + " setup >/dev/null 2>&1");
  struct Case {
    std::string args;
    bool windows;
  };
  const Case cases[] = {
      {"info", false},         {"settings", false},          {"snapshot -o " + dir.File("frame.bmp"), false},
      {"dialog source", true}, {"preview --frames 1", true},
  };
  for (const Case& c : cases) {
    std::string trace = LoadedObjects(dir, c.args);
    ASSERT_TRUE(Opened(trace, "libwin16.so")) << c.args << ": the trace shows no library at all:\n" << trace;
    EXPECT_EQ(Opened(trace, "libSDL2"), c.windows) << c.args;
    EXPECT_EQ(Opened(trace, ORVCAP_BIN_DIR "/orvcap_desktop.so"), c.windows) << c.args;
  }
}

TEST(StartUpLibraries, OnlyTheRunsThatWriteVideoOtherThanRawAviOrPlayAFileLoadFfmpeg) {
  orvcap_test::TempDir dir;
  orvcap_test::Shell(kTool + " --registry " + dir.File("registry.reg") + " setup >/dev/null 2>&1");
  const std::string clip = dir.File("clip.mkv");
  ASSERT_TRUE(orvcap_test::MakeMedia(clip, "-f lavfi -i testsrc2=s=160x120:r=25", "-frames:v 3 -c:v ffv1"));
  const std::string script = dir.File("script.jsonl");
  std::ofstream(script)
      << R"({"open": "VIDEO_IN", "as": "in"})"
         "\n"
      << R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688}}}})"
      << "\n";
  struct Case {
    std::string args;
    bool writers, png, player;
  };
  const Case cases[] = {
      {"--version", false, false, false},
      {"help board", false, false, false},
      {"info", false, false, false},
      {"settings", false, false, false},
      {"list", false, false, false},
      {"send --script " + script, false, false, false},
      {"snapshot -o " + dir.File("frame.bmp"), false, false, false},
      {"--source composite=pattern:pal snapshot -o " + dir.File("pattern.bmp"), false, false, false},
      {"--source composite=none snapshot -o " + dir.File("placeholder.bmp"), false, false, false},
      {"snapshot -o " + dir.File("frame.png"), false, true, false},
      {"capture --fast --frames 2 -o " + dir.File("video.avi"), false, false, false},
      {"capture --fast --frames 2 --format avi -o " + dir.File("video.bin"), false, false, false},
      {"capture --fast --frames 2 -o " + dir.File("video.nut"), true, false, false},
      {"capture --fast --frames 2 --codec ffv1 -o " + dir.File("video-ffv1.avi"), true, false, false},
      {"--source composite=file:" + clip + " info", false, false, true},
      {"--source composite=file:" + clip + " snapshot -o " + dir.File("file.bmp"), false, false, true},
      {"--source composite=file:" + clip + " capture --fast --frames 2 -o " + dir.File("file.avi"), false, false, true},
  };
  for (const Case& c : cases) {
    std::string trace = LoadedObjects(dir, c.args);
    ASSERT_TRUE(Opened(trace, "libwin16.so")) << c.args << ": the trace shows no library at all:\n" << trace;
    EXPECT_EQ(Opened(trace, ORVCAP_BIN_DIR "/orvcap_media_writers.so"), c.writers) << c.args;
    EXPECT_EQ(Opened(trace, ORVCAP_BIN_DIR "/orvcap_png_encoder.so"), c.png) << c.args;
    // FFmpeg's codec libraries bring libpng with them.
    if (!c.writers && !c.player) {
      EXPECT_EQ(Opened(trace, "libpng"), c.png) << c.args;
    }
    EXPECT_EQ(Opened(trace, ORVCAP_BIN_DIR "/orvcap_file_player.so"), c.player) << c.args;
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale"}) {
      EXPECT_EQ(Opened(trace, library), c.writers || c.player) << c.args << ": " << library;
    }
  }
}

// A rawvideo AVI whose frames asked for could pass the 1 GiB of one RIFF is written by libavformat,
// which extends it past that; one that stays within it by the tool. The file may grow to 256 KiB
// only, so that each capture ends at its first frame (a full size frame is 600 KiB).
TEST(StartUpLibraries, AnAviTooLargeForTheToolsOwnWriterLoadsTheMediaWriters) {
  orvcap_test::TempDir dir;
  orvcap_test::Shell(kTool + " --registry " + dir.File("registry.reg") + " setup >/dev/null 2>&1");
  struct Case {
    const char* frames;
    bool writers;
  };
  const Case cases[] = {{"1000", false}, {"1800", true}};  // 1800 frames of 600 KiB pass 1 GiB
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::string trace = LoadedObjects(
        dir, std::string("capture --fast --size 640x480 --frames ") + c.frames + " -o " + dir.File("big.avi"),
        "ulimit -f 256 && ");
    ASSERT_TRUE(Opened(trace, "libwin16.so")) << "the trace shows no library at all:\n" << trace;
    EXPECT_EQ(Opened(trace, ORVCAP_BIN_DIR "/orvcap_media_writers.so"), c.writers);
    EXPECT_EQ(Opened(trace, "libavformat"), c.writers);
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.avi")));
  }
}

// A tree of the tool's libraries and driver without the modules: the platform library, whose folder
// is where the modules are looked for, is taken from there before the tool's own run path.
class WithoutModules : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"libwin16.so", "orvcap.drv", "orvcap32.dll"}) {
      std::filesystem::copy_file(std::string(ORVCAP_BIN_DIR "/") + file, tree_.File(file));
    }
    orvcap_test::Shell(Command("setup") + " >/dev/null 2>&1");
  }
  std::string Command(const std::string& args) const {
    return "cd " + dir_.Path().string() + " && LD_LIBRARY_PATH=" + tree_.Path().string() + " " + kTool +
           " --registry " + dir_.File("registry.reg") + " --driver " + tree_.File("orvcap.drv") + " " + args;
  }
  // The exit status of the tool run with `args`; its standard error in `errors`.
  int Run(const std::string& args, std::string& errors) const {
    int status = std::stoi(orvcap_test::Shell(Command(args) + " >/dev/null 2>" + dir_.File("errors") + "; echo $?"));
    errors = orvcap_test::ReadFile(dir_.File("errors"));
    return status;
  }

  orvcap_test::TempDir tree_, dir_;
};

TEST_F(WithoutModules, OnlyTheRunsThatNeedAModuleFailAndTheyNameIt) {
  const std::string clip = dir_.File("clip.mkv");
  ASSERT_TRUE(orvcap_test::MakeMedia(clip, "-f lavfi -i testsrc2=s=160x120:r=25", "-frames:v 3 -c:v ffv1"));
  const std::string writers = "the media writers module " + tree_.File("orvcap_media_writers.so") + " cannot be loaded";
  const std::string png = "the PNG encoder module " + tree_.File("orvcap_png_encoder.so") + " cannot be loaded";
  const std::string player = "the file player module " + tree_.File("orvcap_file_player.so") + " cannot be loaded";
  struct Case {
    std::string args;
    std::string missing;  // the start of the one error line, or "" for a run that succeeds
  };
  const Case cases[] = {
      {"info", ""},
      {"snapshot -o " + dir_.File("frame.bmp"), ""},
      {"snapshot -o " + dir_.File("frame.png"), png},
      {"capture --fast --frames 2 -o " + dir_.File("video.avi"), ""},
      {"capture --fast --frames 2 -o " + dir_.File("video.nut"), writers},
      {"--source composite=file:" + clip + " info", player},
  };
  for (const Case& c : cases) {
    std::string errors;
    int status = Run(c.args, errors);
    if (c.missing.empty()) {
      EXPECT_EQ(status, 0) << c.args << ": " << errors;
      continue;
    }
    EXPECT_EQ(status, 1) << c.args;
    EXPECT_EQ(errors.rfind("orvcap: " + c.missing + ": ", 0), 0u) << c.args << ": " << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << c.args << ": not one line: " << errors;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("frame.png")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("video.avi")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("video.nut")));
}

TEST(StartUpLibraries, TheMediaModulesAreCheckedBeforeTheyAreUsed) {
  struct Case {
    std::string path;
    std::string message;
  };
  const Case writers[] = {
      {ORVCAP_BIN_DIR "/no-such-module.so", "cannot be loaded"},
      {ORVCAP_BIN_DIR "/libwin16.so", "is not a media writers module"},
      {ORVCAP_BIN_DIR "/orvcap_file_player.so", "is not a media writers module"},
      {ORVCAP_BIN_DIR "/orvcap_png_encoder.so", "is not a media writers module"},
  };
  for (const Case& c : writers) {
    std::string refusal = Refusal<writers::MediaWriters>(c.path);
    ASSERT_FALSE(refusal.empty()) << c.path;
    EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.path), std::string::npos) << refusal;
  }
  const Case players[] = {
      {ORVCAP_BIN_DIR "/no-such-module.so", "cannot be loaded"},
      {ORVCAP_BIN_DIR "/libwin16.so", "is not a file player module"},
      {ORVCAP_BIN_DIR "/orvcap_media_writers.so", "is not a file player module"},
  };
  for (const Case& c : players) {
    std::string refusal = Refusal<board::FilePlayer>(c.path);
    ASSERT_FALSE(refusal.empty()) << c.path;
    EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.path), std::string::npos) << refusal;
  }
  const Case encoders[] = {
      {ORVCAP_BIN_DIR "/no-such-module.so", "cannot be loaded"},
      {ORVCAP_BIN_DIR "/orvcap_media_writers.so", "is not a PNG encoder module"},
  };
  for (const Case& c : encoders) {
    std::string refusal = Refusal<writers::PngEncoder>(c.path);
    ASSERT_FALSE(refusal.empty()) << c.path;
    EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.path), std::string::npos) << refusal;
  }
  std::string error;
  EXPECT_NE(win16::LoadHostModuleObject<writers::MediaWriters>(error), nullptr) << error;
  EXPECT_NE(win16::LoadHostModuleObject<writers::PngEncoder>(error), nullptr) << error;
  EXPECT_NE(win16::LoadHostModuleObject<board::FilePlayer>(error), nullptr) << error;
}

TEST(StartUpLibraries, TheDesktopModuleIsCheckedBeforeItIsUsed) {
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {ORVCAP_BIN_DIR "/no-such-module.so", "cannot be loaded"},
      {ORVCAP_BIN_DIR "/libwin16.so", "is not a desktop module"},
      {ORVCAP_TEST_MODULES_DIR "/desktop-other-version/orvcap_desktop.so",
       "is of interface version 2, the tool needs 1"},
  };
  for (const Case& c : cases) {
    std::string refusal = Refusal<desktop::Desktop>(c.path);
    ASSERT_FALSE(refusal.empty()) << c.path;
    EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.path), std::string::npos) << refusal;
  }
  std::string error;
  EXPECT_NE(win16::LoadHostModuleObject<desktop::Desktop>(error), nullptr) << error;
}

}  // namespace
