// Both dialogs in real windows under Xvfb: the window the X server has is the template's size in
// dialog units with the dialog frame and caption, and every control is drawn where the template
// puts it. Screenshots of what the X server shows go into the build folder.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "desktop/dialog_painter.h"
#include "desktop/sdl_desktop.h"
#include "desktop/x_grab.h"
#include "support/module_image.h"
#include "support/platform_scope.h"
#include "support/xvfb_server.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/format_dialog.h"
#include "dialogs/source_dialog.h"
#include "state/driver_state.h"
#include "win16/kernel/entry_lock.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/resources.h"
#include "win16/user/user.h"

namespace orvcap_test {
namespace {

using desktop::Color;

// Runs the driver's dialogs on a private X server and compares the pixels that server holds with
// the layout in the dialog structures. A global environment starts the server; if that fails, the
// reason text makes each test skip. The fixture then makes the SDL desktop, starts the module and
// installs the desktop as both input driver and renderer. Each test sets a script before calling
// DialogBox, because that call returns after the dialog has ended; the script's steps inspect the
// open dialog and end it with Escape.
orvcap_test::XvfbServer server;
std::string skipReason;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // SDL reads this variable when its video part starts, so it has to be set before the fixture
    // creates the desktop.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!server.Start(skipReason)) return;
  }
  void TearDown() override { server.Stop(); }
};
// Initialised before main runs, and so registered before the tests start. GoogleTest owns the
// object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

void SavePng(const Screenshot& shot, const std::string& path) {
  // This pixel format keeps red, green and blue in the low 24 bits of a 32-bit value, so the
  // screenshot's colours can be stored without conversion.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, shot.width, shot.height, 32, SDL_PIXELFORMAT_XRGB8888);
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < shot.height; ++y) {
    // The pitch counts bytes and may exceed four times the width, so the row's start is found with
    // a byte pointer before the cast.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < shot.width; ++x) row[x] = shot.At(x, y);
  }
  EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

// Counts the pixels of exactly one colour. The rectangle is cut to the screenshot first: with x =
// -2 and w = 5, columns 0 to 2 are looked at. One that lies wholly outside gives 0.
int Count(const Screenshot& shot, const desktop::Rect& r, Color c) {
  int n = 0;
  for (int y = std::max(0, r.y); y < std::min(shot.height, r.y + r.h); ++y) {
    for (int x = std::max(0, r.x); x < std::min(shot.width, r.x + r.w); ++x) n += shot.At(x, y) == c ? 1 : 0;
  }
  return n;
}

// Where a control lies in the window.
desktop::Rect InWindow(const win16::Window& c) {
  // A control's rectangle is relative to the client area, while the screenshot starts at the
  // corner of the frame; the client origin makes up the difference.
  return {desktop::ClientLeft() + c.rect.x, desktop::ClientTop() + c.rect.y, c.rect.width, c.rect.height};
}

// Each control shows what its kind draws, inside its own rectangle.
void CheckControlsDrawn(const Screenshot& shot, const win16::Window& dialog) {
  for (HWND child : dialog.children) {
    const win16::Window* c = win16::FindWindow(child);
    ASSERT_NE(c, nullptr);
    desktop::Rect r = InWindow(*c);
    // The signed cast shows an id of 0xFFFF as -1, the usual id of static controls.
    SCOPED_TRACE(testing::Message() << "control " << static_cast<INT16>(c->id) << " \"" << c->text << "\"");
    // The counts are lower bounds for each kind, not exact pictures, so they show that a part was
    // drawn without fixing the shape of its letters.
    switch (c->kind) {
      case win16::WindowKind::PushButton:
        EXPECT_EQ(shot.At(r.x + r.w - 1, r.y + r.h - 1), desktop::kDarkShadow) << "the bevel's dark corner";
        // Leaves out the three outer pixels on each side, so that the bevel does not count as
        // caption.
        EXPECT_GT(Count(shot, r.Inset(3), desktop::kText), 10) << "the caption";
        break;
      case win16::WindowKind::CheckBox:
        EXPECT_GT(Count(shot, {r.x, r.y, 13, r.h}, desktop::kShadow), 10) << "the box's sunken edge";
        EXPECT_GT(Count(shot, {r.x + 17, r.y, r.w - 17, r.h}, desktop::kText), 10) << "the text";
        break;
      case win16::WindowKind::RadioButton:
        EXPECT_GT(Count(shot, {r.x, r.y, 12, r.h}, desktop::kShadow), 6) << "the ring";
        // A disabled radio button has grey text, so the colour looked for depends on its state.
        EXPECT_GT(Count(shot, {r.x + 16, r.y, r.w - 16, r.h}, c->enabled ? desktop::kText : desktop::kGrayText), 10)
            << "the text";
        break;
      case win16::WindowKind::GroupBox:
        // Looks at one row, the last but one of the box, and wants the line's colour in more than
        // half of its width.
        EXPECT_GT(Count(shot, {r.x, r.y + r.h - 2, r.w, 1}, desktop::kShadow), r.w / 2) << "the etched bottom line";
        EXPECT_GT(Count(shot, {r.x + 6, r.y, r.w - 6, 13}, desktop::kText), 10) << "the caption";
        break;
      case win16::WindowKind::Static:
        EXPECT_GT(Count(shot, r, desktop::kText), 10) << "the text";
        break;
      case win16::WindowKind::ScrollBar:
        EXPECT_GT(Count(shot, r, desktop::kHighlight), r.w) << "the trough's pattern and the bevels";
        EXPECT_GT(Count(shot, {r.x, r.y, desktop::kScrollArrowWidth, r.h}, desktop::kText), 5) << "the left arrow";
        EXPECT_GT(
            Count(shot, {r.x + r.w - desktop::kScrollArrowWidth, r.y, desktop::kScrollArrowWidth, r.h}, desktop::kText),
            5)
            << "the right arrow";
        break;
      case win16::WindowKind::ListBox:
        // A third of the area is enough, since text, the selected line and the scroll bar cover
        // part of the white.
        EXPECT_GT(Count(shot, r, desktop::kWindow), r.w * r.h / 3) << "the white interior";
        EXPECT_GT(Count(shot, r, desktop::kSelection), 50) << "the selected line";
        break;
      // Fails on a new kind of control, so that it cannot pass unchecked until a case is added for
      // it.
      default:
        ADD_FAILURE() << "a kind of control the test does not know";
    }
  }
}

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    auto screen = desktop::SdlDesktop::Create();
    ASSERT_TRUE(screen) << screen.error().Message();
    screen_ = std::move(*screen);
    instance_ = orvcap_test::StartModule();
    ASSERT_NE(instance_, 0);
    // Fixed settings, so that the dialogs open with the same contents on each run.
    DriverState.Source = {1, 1, 108, 127, 127, 1};
    DriverState.Format = {1, 0, 4};
    win16::InstallInputDriver(screen_.get());
    win16::InstallRenderer(screen_.get());
  }

  // Shows a dialog in its window, looks at it through the X server, and cancels it.
  void ShowAndCheck(WORD templateId, DLGPROC proc, int unitsWide, int unitsHigh, const std::string& name) {
    // A failed ASSERT in the script leaves just the lambda, and a script that never ran would
    // report nothing; this flag shows that the step was reached.
    bool looked = false;
    screen_->SetScript(
        {win16::ScriptAction::Run([&](HWND dialog) {
           looked = true;
           const win16::Window* d = win16::FindWindow(dialog);
           ASSERT_NE(d, nullptr);
           win16::BaseUnits units = screen_->Fonts().baseUnits;
           EXPECT_EQ(units.x, 6) << "8-point MS Sans Serif's average character width";
           EXPECT_EQ(units.y, 13) << "and its height";
           Screenshot shot;
           std::string error;
           ASSERT_TRUE(GrabWindow(screen_->DialogWindow(dialog), server.DisplayName(), shot, error)) << error;
           std::filesystem::create_directories(ORVCAP_BUILD_DIR "/screenshots");
           SavePng(shot, ORVCAP_BUILD_DIR "/screenshots/" + name + ".png");
           // Dialog units are quarters of the base width and eighths of the base height, and
           // adding half the divisor rounds to the nearest pixel. The source dialog's 174 by 161
           // units give (1044 + 2) / 4 = 261 and (2093 + 4) / 8 = 262 pixels.
           int clientWidth = (unitsWide * units.x + 2) / 4;
           int clientHeight = (unitsHigh * units.y + 4) / 8;
           EXPECT_EQ(shot.width, clientWidth + 2 * desktop::kFrameWidth);
           EXPECT_EQ(shot.height, clientHeight + 2 * desktop::kFrameWidth + desktop::kCaptionHeight);
           EXPECT_EQ(shot.At(0, 0), desktop::kFace) << "the frame's outer light edge";
           EXPECT_EQ(shot.At(shot.width - 1, shot.height - 1), desktop::kDarkShadow);
           EXPECT_EQ(shot.At(desktop::kFrameWidth + 1, desktop::kFrameWidth + 1), desktop::kCaption)
               << "the navy caption";
           EXPECT_GT(Count(shot, {desktop::kFrameWidth, desktop::kFrameWidth, 120, 17}, desktop::kCaptionText), 40)
               << "the caption's text";
           desktop::Rect close = desktop::CloseBox(*d);
           EXPECT_GT(Count(shot, close.Inset(2), desktop::kText), 12) << "the close box's cross";
           CheckControlsDrawn(shot, *d);
         }),
         win16::ScriptAction::Key(win16::VK_ESCAPE)});
    // Holds the module lock as a call into the module would, for the whole time the dialog is
    // open.
    win16::ModuleEntry entry;
    EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(templateId), 0, proc), IDCANCEL);
    EXPECT_TRUE(looked) << "the dialog was never drawn";
    EXPECT_EQ(screen_->ScriptError(), "");
  }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  std::unique_ptr<desktop::SdlDesktop> screen_;
  HINSTANCE instance_ = 0;
};

TEST_F(RealWindowTest, TheVideoSourceDialogIsDrawnFromItsTemplate) {
  ShowAndCheck(IDD_VIDEO_SOURCE, SourceDialogProc, 174, 161, "video_source_dialog");
}

TEST_F(RealWindowTest, TheVideoFormatDialogIsDrawnFromItsTemplate) {
  ShowAndCheck(IDD_VIDEO_FORMAT, FormatDialogProc, 169, 90, "video_format_dialog");
}

// A press held on the capture size list's down arrow scrolls the list one line at once and then
// one line at each repeat, and stops at the release.
TEST_F(RealWindowTest, AHeldListArrowScrollsLineByLineUntilReleased) {
  // Set by the first step of the script and used by the later ones, all before Escape closes the
  // dialog; it must not be followed after DialogBox returns.
  const win16::Window* list = nullptr;
  int startTop = -1, heldTop = -1, releasedTop = -1;
  // Shared by press and release, so that the release carries the same window, button and position.
  // SDL_PushEvent copies the event, which lets it be changed for the second push.
  SDL_Event button{};
  auto push = [&](Uint32 type) {
    button.type = type;
    button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&button), 1) << SDL_GetError();
  };
  screen_->SetScript(
      {win16::ScriptAction::Run([&](HWND dialog) {
         list = win16::FindWindow(GetDlgItem(dialog, IDC_CAPTURE_SIZE));
         ASSERT_NE(list, nullptr);
         startTop = list->topLine;
         // The highest top line that still fills the list: with 10 lines and 4 visible it would be
         // 6.
         const int maxTop = static_cast<int>(list->lines.size()) - win16::VisibleLines(*list);
         ASSERT_GT(maxTop - startTop, 3) << "lines below for the repeats to scroll to";
         desktop::Rect r{list->rect.x, list->rect.y, list->rect.width, list->rect.height};
         // The arrow is computed from the list's rectangle, so it is in client coordinates too;
         // the client origin is added below to get window coordinates, and half its size to hit
         // its middle.
         desktop::Rect arrow = desktop::ScrollBarParts(desktop::ListScrollBar(r), true, 0, maxTop, startTop).lineDown;
         button.button.windowID = SDL_GetWindowID(screen_->DialogWindow(dialog));
         button.button.button = SDL_BUTTON_LEFT;
         button.button.clicks = 1;
         button.button.x = desktop::ClientLeft() + arrow.x + arrow.w / 2;
         button.button.y = desktop::ClientTop() + arrow.y + arrow.h / 2;
         push(SDL_MOUSEBUTTONDOWN);
       }),
       win16::ScriptAction::Wait(1000), win16::ScriptAction::Run([&](HWND) {
         // Read before the release is pushed, so it holds what the press and its repeats reached.
         heldTop = list->topLine;
         push(SDL_MOUSEBUTTONUP);
       }),
       win16::ScriptAction::Wait(300), win16::ScriptAction::Run([&](HWND) { releasedTop = list->topLine; }),
       win16::ScriptAction::Key(win16::VK_ESCAPE)});
  win16::ModuleEntry entry;
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(IDD_VIDEO_FORMAT), 0, FormatDialogProc), IDCANCEL);
  EXPECT_EQ(screen_->ScriptError(), "");
  // One line could come from the press alone; a move of two or more proves at least one repeat.
  EXPECT_GT(heldTop, startTop + 1) << "the press scrolls one line, each repeat one more";
  EXPECT_EQ(releasedTop, heldTop) << "no repeat after the release";
}

}  // namespace
}  // namespace orvcap_test
