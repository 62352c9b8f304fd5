// orvcap preview under Xvfb: the frames the driver captures reach the window; a stale stored
// standard is detected at the start, and --keep-settings leaves the store as it was.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

// RunTool runs in the test's own process with string streams for its output, and the pixels are
// judged from the PNG that --screenshot leaves, not from the display. Without an Xvfb server the
// test is skipped, not failed.
TEST(PreviewVerb, ShowsTheCapturedFramesInAWindow) {
  orvcap_test::XvfbServer server;
  std::string why;
  if (!server.Start(why)) GTEST_SKIP() << why;
  // The last argument replaces a value already in the environment, so SDL draws on the X server
  // whatever was set before. The variable stays set after the test ends.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  orvcap_test::TempDir dir;
  std::string picture = dir.File("preview.png");
  std::ostringstream out, err;
  int status =
      tool::RunTool({"--registry", dir.File("registry.reg"), "--driver", std::string(ORVCAP_BIN_DIR) + "/orvcap.drv",
                     "preview", "--frames", "5", "--screenshot", picture},
                    out, err);
  server.Stop();
  ASSERT_EQ(status, tool::kExitOk) << err.str();
  EXPECT_NE(out.str().find("frames shown: 5"), std::string::npos) << out.str();
  SDL_Surface* image = IMG_Load(picture.c_str());
  ASSERT_NE(image, nullptr) << IMG_GetError();
  // The conversion returns a new surface with four bytes a pixel, which the 32-bit pointer below
  // relies on; both surfaces have to be freed.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(image);
  ASSERT_NE(rgb, nullptr);
  // The capture format at the default mode, 176 x 144, and the colour bars across the top.
  EXPECT_EQ(rgb->w, 176);
  EXPECT_EQ(rgb->h, 144);
  std::set<std::uint32_t> colours;
  // The pitch counts bytes, so it is divided by 4 to step in pixels: at 144 lines the row is 36, a
  // quarter of the way down.
  auto* row = static_cast<std::uint32_t*>(rgb->pixels) + (rgb->h / 4) * (rgb->pitch / 4);
  // The mask drops the unused top byte, so that two pixels differing only there count as one
  // colour.
  for (int x = 0; x < rgb->w; ++x) colours.insert(row[x] & 0xFFFFFF);
  EXPECT_GE(colours.size(), 7u) << "a row across the bars";
  SDL_FreeSurface(rgb);
}

TEST(PreviewVerb, DetectsAStaleStandardAndKeepSettingsLeavesTheStoreAsItWas) {
  using namespace std::chrono_literals;
  orvcap_test::XvfbServer server;
  std::string why;
  if (!server.Start(why)) GTEST_SKIP() << why;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  orvcap_test::TempDir dir;
  // The window's process keeps libdbus's buffers of the X session's bus to its end, as this one does.
  orvcap_test::WriteFile(dir.File("lsan.supp"), "leak:libdbus-1.so\n");
  const std::string suppressions = "suppressions=" + dir.File("lsan.supp") + ":print_suppressions=0";
  // LeakSanitizer takes its options when a process starts, so they are set before the tool is run.
  // print_suppressions=0 keeps its list of matched suppressions out of the error text, which is
  // compared whole below.
  orvcap_test::ScopedEnv leaks(orvcap_test::ScopedEnv::Values{{"LSAN_OPTIONS", suppressions.c_str()}});
  const std::vector<std::string> files = orvcap_test::RegistryAndDriver(dir.File("registry.reg"));
  std::string out, err;
  // Each call is a separate process on the same registry file, so only the store carries over from
  // one run to the next.
  auto tool = [&](std::vector<std::string> args) {
    return orvcap_test::RunToolProcessWith(dir.Path().string(), files, std::move(args), {}, 120s, out, err);
  };
  ASSERT_EQ(tool({"setup"}), tool::kExitOk) << err;
  ASSERT_EQ(tool({"settings", "set", "InputStandard", "0"}), tool::kExitOk) << err;
  // Taken after PAL is stored, so the comparison below is with the stale store and not with the
  // one setup left.
  const std::string before = orvcap_test::ReadFile(dir.File("registry.reg"));
  const std::string detected =
      "orvcap: the composite input carries NTSC, not the stored PAL: detected and switched (Auto Detect is on)\n";

  // The run with --keep-settings has to come first: the next one finds PAL still stored and
  // detects the mismatch again. In the other order NTSC would already be saved and there would be
  // nothing to detect.
  ASSERT_EQ(tool({"preview", "--frames", "3", "--keep-settings"}), tool::kExitOk) << err;
  EXPECT_EQ(err, detected);
  EXPECT_EQ(orvcap_test::ReadFile(dir.File("registry.reg")), before);

  ASSERT_EQ(tool({"preview", "--frames", "3"}), tool::kExitOk) << err;
  EXPECT_EQ(err, detected +
                     "orvcap: saved as the driver's settings: Standard PAL -> NTSC; orvcap settings reset restores the "
                     "defaults\n");
  server.Stop();
}

}  // namespace
