// orvcap preview under Xvfb: the frames the driver captures reach the window.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/temp_dir.h"
#include "support/xvfb_server.h"
#include "tool.h"

namespace {

TEST(PreviewVerb, ShowsTheCapturedFramesInAWindow) {
  orvcap_test::XvfbServer server;
  std::string why;
  if (!server.Start(why)) GTEST_SKIP() << why;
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
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(image);
  ASSERT_NE(rgb, nullptr);
  // The capture format at the default mode, 176 x 144, and the colour bars across the top.
  EXPECT_EQ(rgb->w, 176);
  EXPECT_EQ(rgb->h, 144);
  std::set<std::uint32_t> colours;
  auto* row = static_cast<std::uint32_t*>(rgb->pixels) + (rgb->h / 4) * (rgb->pitch / 4);
  for (int x = 0; x < rgb->w; ++x) colours.insert(row[x] & 0xFFFFFF);
  EXPECT_GE(colours.size(), 7u) << "a row across the bars";
  SDL_FreeSurface(rgb);
}

}  // namespace
