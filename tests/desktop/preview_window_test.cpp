// The preview window under Xvfb: the picture fitted to the window with its aspect kept, zoom keys,
// resizing, full screen, and a status line wide enough to be read whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "desktop/preview_window.h"
#include "desktop/sdl_desktop.h"
#include "desktop/x_grab.h"
#include "support/xvfb_server.h"

namespace orvcap_test {
namespace {

using desktop::Rect;

constexpr int kFrameWidth = 176, kFrameHeight = 144;
constexpr std::uint16_t kRed555 = 0x7C00, kBlue555 = 0x001F;
constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0x000000;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;  // the Xvfb screen

TEST(FitPicture, KeepsTheAspectAndCentresThePicture) {
  struct Case {
    int frameWidth, frameHeight;
    Rect area, fitted;
  };
  const Case cases[] = {
      {176, 144, {0, 0, 176, 144}, {0, 0, 176, 144}},    // the picture's own size
      {176, 144, {0, 0, 352, 288}, {0, 0, 352, 288}},    // twice
      {176, 144, {0, 0, 800, 288}, {224, 0, 352, 288}},  // wide: bars at the sides
      {176, 144, {0, 0, 352, 600}, {0, 156, 352, 288}},  // tall: bars above and below
      {640, 480, {0, 10, 1024, 748}, {13, 10, 997, 748}}, {176, 144, {0, 0, 0, 100}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Rect r = desktop::FitPicture(c.frameWidth, c.frameHeight, c.area);
    EXPECT_EQ(r.x, c.fitted.x);
    EXPECT_EQ(r.y, c.fitted.y);
    EXPECT_EQ(r.w, c.fitted.w);
    EXPECT_EQ(r.h, c.fitted.h);
  }
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  // A server of the suite's own; the display the other suites of the binary use is put back after.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const char* display = std::getenv("DISPLAY");
    previousDisplay_ = display == nullptr ? "" : display;
    server_ = new orvcap_test::XvfbServer;
    server_->Start(skip_);
  }
  static void TearDownTestSuite() {
    server_->Stop();
    delete server_;
    if (previousDisplay_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previousDisplay_.c_str(), 1);
    }
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    auto screen = desktop::SdlDesktop::Create();
    ASSERT_TRUE(screen) << screen.error().Message();
    screen_ = std::move(*screen);
    auto window =
        desktop::PreviewWindow::Create("ORVCAP preview", screen_->Fonts().regular.get(), "1-4 zoom, Esc quit");
    ASSERT_TRUE(window) << window.error().Message();
    window_ = std::move(*window);
    // At the top left, so that the largest zoom stays on the screen, where the X server can read it.
    SDL_SetWindowPosition(window_->Window(), 0, 0);
    ASSERT_TRUE(ShowFrame());
  }
  void TearDown() override {
    window_.reset();
    screen_.reset();
  }

  // The left half red and the right half blue.
  bool ShowFrame() {
    BITMAPINFOHEADER format{};
    format.biSize = sizeof format;
    format.biWidth = kFrameWidth;
    format.biHeight = kFrameHeight;
    format.biPlanes = 1;
    format.biBitCount = 16;
    format.biCompression = BI_RGB;
    std::vector<std::uint8_t> dib(static_cast<std::size_t>(kFrameWidth) * 2 * kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        std::uint16_t v = x < kFrameWidth / 2 ? kRed555 : kBlue555;
        dib[(static_cast<std::size_t>(y) * kFrameWidth + x) * 2] = static_cast<std::uint8_t>(v & 0xFF);
        dib[(static_cast<std::size_t>(y) * kFrameWidth + x) * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
      }
    }
    return window_->Show(format, dib);
  }
  void Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_->Id();
    e.key.keysym.sym = key;
    EXPECT_TRUE(window_->HandleEvent(e));
    Settle();
  }
  // Lets the X server and SDL catch up with a change of size, and hands the window its events.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      SDL_Delay(10);
      SDL_Event e;
      while (SDL_PollEvent(&e) != 0) window_->HandleEvent(e);
    }
  }
  Screenshot Grab() {
    Screenshot shot;
    std::string error;
    EXPECT_TRUE(GrabWindow(window_->Window(), server_->DisplayName(), shot, error)) << error;
    return shot;
  }
  // The picture as the window shows it: red on the left, blue on the right, black around it.
  void CheckPicture(const Screenshot& shot, const Rect& fitted) {
    ASSERT_GT(fitted.w, 0);
    int midY = fitted.y + fitted.h / 2;
    EXPECT_EQ(shot.At(fitted.x + 1, midY), kRed);
    EXPECT_EQ(shot.At(fitted.x + fitted.w / 2 - 2, midY), kRed);
    EXPECT_EQ(shot.At(fitted.x + fitted.w / 2 + 2, midY), kBlue);
    EXPECT_EQ(shot.At(fitted.x + fitted.w - 2, midY), kBlue);
    if (fitted.x > 0) {
      EXPECT_EQ(shot.At(fitted.x - 1, midY), kBlack) << "the bar beside the picture";
    }
    if (fitted.y > 0) {
      EXPECT_EQ(shot.At(fitted.x + 1, fitted.y - 1), kBlack) << "the bar above the picture";
    }
  }
  // Text pixels in the status line, and none against its right edge: the text is not cut.
  void CheckStatusLine(const Screenshot& shot) {
    Rect status = window_->StatusArea();
    EXPECT_EQ(status.y + status.h, shot.height);
    int text = 0, atRightEdge = 0;
    for (int y = status.y; y < status.y + status.h; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        if (shot.At(x, y) != desktop::kText) continue;
        ++text;
        if (x >= shot.width - 2) ++atRightEdge;
      }
    }
    EXPECT_GT(text, 100) << "the status text";
    EXPECT_EQ(atRightEdge, 0) << "the status text reaches the window's edge";
  }

  static orvcap_test::XvfbServer* server_;
  static std::string skip_;
  static std::string previousDisplay_;
  std::unique_ptr<desktop::SdlDesktop> screen_;
  std::unique_ptr<desktop::PreviewWindow> window_;
};

orvcap_test::XvfbServer* PreviewWindowTest::server_ = nullptr;
std::string PreviewWindowTest::skip_;
std::string PreviewWindowTest::previousDisplay_;

TEST_F(PreviewWindowTest, ShowsThePictureAtItsSizeWithTheStatusUnderIt) {
  Settle();
  EXPECT_EQ(window_->Status().rfind("176 x 144, ", 0), 0u) << window_->Status();
  EXPECT_NE(window_->Status().find(" frames/s, 0 skipped"), std::string::npos) << window_->Status();
  window_->SetSkipped(3);
  EXPECT_NE(window_->Status().find(", 3 skipped"), std::string::npos) << window_->Status();
  Screenshot shot = Grab();
  Rect picture = window_->PictureArea();
  EXPECT_EQ(picture.h, kFrameHeight);
  EXPECT_GE(picture.w, kFrameWidth);
  EXPECT_EQ(shot.width, picture.w);
  EXPECT_EQ(shot.height, kFrameHeight + window_->StatusArea().h);
  CheckPicture(shot, desktop::FitPicture(kFrameWidth, kFrameHeight, picture));
  CheckStatusLine(shot);
}

TEST_F(PreviewWindowTest, KeysOneToFourZoomThePicture) {
  for (int zoom : {2, 4, 3, 1}) {
    SCOPED_TRACE(zoom);
    Key(SDLK_0 + zoom);
    Screenshot shot = Grab();
    EXPECT_EQ(shot.height, kFrameHeight * zoom + window_->StatusArea().h);
    EXPECT_EQ(shot.width, std::max(kFrameWidth * zoom, window_->StatusArea().w));
    Rect fitted = desktop::FitPicture(kFrameWidth, kFrameHeight, window_->PictureArea());
    EXPECT_EQ(fitted.w, kFrameWidth * zoom);
    EXPECT_EQ(fitted.h, kFrameHeight * zoom);
    CheckPicture(shot, fitted);
    CheckStatusLine(shot);
  }
  SDL_Event other{};
  other.type = SDL_KEYDOWN;
  other.key.windowID = window_->Id();
  other.key.keysym.sym = SDLK_5;
  EXPECT_FALSE(window_->HandleEvent(other)) << "no zoom of 5";
}

TEST_F(PreviewWindowTest, AResizedWindowKeepsThePicturesAspect) {
  const std::pair<int, int> sizes[] = {{900, 300}, {500, 700}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    SDL_SetWindowSize(window_->Window(), w, h);
    Settle();
    Screenshot shot = Grab();
    EXPECT_EQ(shot.width, w);
    EXPECT_EQ(shot.height, h);
    Rect fitted = desktop::FitPicture(kFrameWidth, kFrameHeight, window_->PictureArea());
    EXPECT_NEAR(static_cast<double>(fitted.w) / fitted.h, static_cast<double>(kFrameWidth) / kFrameHeight, 0.01);
    CheckPicture(shot, fitted);
    CheckStatusLine(shot);
  }
}

TEST_F(PreviewWindowTest, F11SwitchesToFullScreenAndBack) {
  Key(SDLK_2);
  Key(SDLK_F11);
  EXPECT_TRUE(window_->FullScreen());
  Screenshot shot = Grab();
  // The window manager gives a full-screen window the screen; a bare X server has no window
  // manager to ask, and the window keeps its size there.
  if (shot.width == kScreenWidth) {
    EXPECT_EQ(shot.height, kScreenHeight);
    CheckPicture(shot, desktop::FitPicture(kFrameWidth, kFrameHeight, window_->PictureArea()));
  }
  Key(SDLK_3);
  EXPECT_FALSE(window_->FullScreen()) << "a zoom leaves full screen";
  Key(SDLK_2);
  Key(SDLK_F11);
  Key(SDLK_F11);
  EXPECT_FALSE(window_->FullScreen());
  shot = Grab();
  EXPECT_EQ(shot.height, 2 * kFrameHeight + window_->StatusArea().h) << "back at the zoom it had";
}

}  // namespace
}  // namespace orvcap_test
