// The libraries a verb's process loads: the desktop's (SDL) only for the verbs that open windows,
// loaded from the desktop module beside the platform library; a module of another interface
// version or no module at all refused in one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_loader.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

// Starts the built tool in a shell with the dynamic loader's log switched on and searches that
// log, so a load is observed rather than inferred from what the tool prints. LoadedObjects returns
// the log and Opened searches it; the first two tests compare the answers with a table of expected
// loads. The WithoutModules fixture runs the same tool against a copied folder that lacks the
// modules and checks exit status and error text. The last two tests call the module loaders inside
// the test process, refused paths first and the default location last.
const std::string kTool = ORVCAP_BIN_DIR "/orvcap";

// The shared objects the dynamic loader opened while the tool ran `args` (display-less, so that
// the windowed verbs stop once they have loaded the desktop).
std::string LoadedObjects(const orvcap_test::TempDir& dir, const std::string& args) {
  // The order of the redirections matters: standard error is first joined to the output Shell
  // captures, then standard output alone is sent to /dev/null. Reversed, both would be discarded,
  // and with them the log, which LD_DEBUG writes to standard error.
  return orvcap_test::Shell("cd " + dir.Path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                            "LD_DEBUG=files " + kTool + " --registry " + dir.File("registry.reg") + " --driver " +
                            ORVCAP_BIN_DIR "/orvcap.drv " + args + " 2>&1 >/dev/null");
}

// The name is matched as a prefix of what follows "file=", so "libSDL2" also finds a versioned
// name such as libSDL2-2.0.so.0. A module has to be given with its full path, as it is opened by
// path.
bool Opened(const std::string& trace, const std::string& library) {
  return trace.find("file=" + library) != std::string::npos;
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
    // Guards the checks below: with an empty trace, each expectation that a library is absent
    // would pass without proving anything.
    ASSERT_TRUE(Opened(trace, "libwin16.so")) << c.args << ": the trace shows no library at all:\n" << trace;
    // The exit status plays no part here: without a display a windowed verb may fail, but the load
    // it made before that is already in the trace.
    EXPECT_EQ(Opened(trace, "libSDL2"), c.windows) << c.args;
    EXPECT_EQ(Opened(trace, ORVCAP_BIN_DIR "/orvcap_desktop.so"), c.windows) << c.args;
  }
}

TEST(StartUpLibraries, TheDesktopModuleIsCheckedBeforeItIsUsed) {
  struct Case {
    std::string path;
    std::string message;
  };
  // The third module is recognised as a desktop module but refused for its version, so its message
  // differs from that for a library of another kind.
  const Case cases[] = {
      {ORVCAP_BIN_DIR "/no-such-module.so", "cannot be loaded"},
      {ORVCAP_BIN_DIR "/libwin16.so", "is not a desktop module"},
      {ORVCAP_TEST_MODULES_DIR "/desktop-other-version/orvcap_desktop.so", "is of interface version"},
  };
  for (const Case& c : cases) {
    auto loaded = tool::LoadDesktopModule(c.path);
    ASSERT_FALSE(loaded) << c.path;
    EXPECT_NE(loaded.error().Message().find(c.message), std::string::npos) << loaded.error().Message();
    EXPECT_NE(loaded.error().Message().find(c.path), std::string::npos) << loaded.error().Message();
  }
  // The built module loads after another of the same file name was refused from a different
  // folder.
  auto built = tool::LoadDesktop();
  ASSERT_TRUE(built) << built.error().Message();
  EXPECT_NE(*built, nullptr);
}

}  // namespace
