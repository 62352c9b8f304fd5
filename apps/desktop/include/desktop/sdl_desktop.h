// The desktop on SDL2: every dialog the dialog manager shows gets a real window, drawn by the
// dialog painter, and the mouse and keyboard on it become the dialog manager's input. A script of
// actions (the headless desktop's) can drive the real window too.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_module.h"
#include "desktop/dialog_painter.h"
#include "desktop/fonts.h"
#include "win16/user/desktop.h"
#include "win16/host/headless.h"

namespace desktop {

class SdlDesktop : public Screen {
 public:
  // Starts SDL's video and the font engine and opens the dialog font. An error when there is no
  // display or no font.
  static host::Expected<std::unique_ptr<SdlDesktop>> Create();
  ~SdlDesktop() override;
  SdlDesktop(const SdlDesktop&) = delete;
  SdlDesktop& operator=(const SdlDesktop&) = delete;

  win16::InputEvent NextInput(HWND dialog, std::optional<std::uint64_t> deadlineMicros) override;
  win16::BaseUnits FontBaseUnits(const std::string& faceName, int pointSize) override;
  void DialogShown(HWND dialog) override;
  void DialogHidden(HWND dialog) override;
  void WindowChanged(HWND window) override;
  void CursorChanged(HCURSOR cursor) override;

  // Actions carried out on the shown dialog as a person would, once it has been drawn; the
  // person's own input goes on meanwhile. Run actions let a host look at the window.
  void SetScript(std::vector<win16::ScriptAction> actions) override;
  const std::string& ScriptError() const override { return scriptError_; }
  // What the last dialog that left the screen ended with (nothing when it was given up).
  std::optional<INT16> LastDialogResult() const override { return lastResult_; }
  // Called whenever the desktop waits for input, at least every `periodMillis`: the host's other
  // windows (the preview) go on meanwhile. Events of other windows are handed to it.
  void SetIdle(std::function<void()> idle, int periodMillis) override;
  void SetForeignEvents(std::function<void(const SDL_Event&)> handler);
  // Asked whenever the desktop waits for input: once it holds, the host gives the dialog up (the
  // modal loop gets Quit).
  void SetGiveUp(std::function<bool()> giveUp) override { giveUp_ = std::move(giveUp); }

  const DialogFonts& Fonts() const { return fonts_; }
  // The SDL window of a shown dialog, or nullptr.
  SDL_Window* DialogWindow(HWND dialog) const;
  // The dialog as last drawn, saved as a PNG file.
  host::Status SaveScreenshot(HWND dialog, const std::string& path);
  // Saves each dialog as last drawn when it leaves the screen.
  void SaveOnHide(std::string path) override { saveOnHide_ = std::move(path); }
  const std::string& SaveError() const override { return saveError_; }

 private:
  struct Shown {
    SDL_Window* window = nullptr;
    SDL_Surface* canvas = nullptr;
    bool dirty = true;
    bool drawn = false;
  };
  struct Repeat {
    HWND control = 0;
    win16::InputEvent event;
    Uint32 next = 0;
    int listStep = 0;  // for a list box's scroll arrow or track: the lines each repeat scrolls by
  };
  struct Drag {
    HWND control = 0;
    bool list = false;  // a list box's own scroll bar
    int grab = 0;       // where in the thumb it was grabbed
  };

  SdlDesktop() = default;
  void Present(HWND dialog);
  void PresentAll();
  HWND DialogOfWindow(Uint32 windowId) const;
  // Turns one SDL event into input for `dialog`, if it is any.
  std::optional<win16::InputEvent> Translate(HWND dialog, const SDL_Event& e);
  std::optional<win16::InputEvent> MouseDown(HWND dialog, int x, int y, int clicks);
  std::optional<win16::InputEvent> MouseMove(HWND dialog, int x, int y);
  std::optional<win16::InputEvent> MouseUp(HWND dialog, int x, int y);
  std::optional<win16::InputEvent> ScriptStep(HWND dialog, std::optional<Uint32>& waitMillis);

  DialogFonts fonts_;
  std::map<HWND, Shown> shown_;
  Interaction interaction_;
  std::optional<Repeat> repeat_;
  std::optional<Drag> drag_;
  std::deque<win16::InputEvent> pending_;
  std::vector<win16::ScriptAction> script_;
  std::size_t scriptNext_ = 0;
  std::optional<Uint32> scriptWaitUntil_;
  std::string scriptError_;
  std::optional<INT16> lastResult_;
  std::function<void()> idle_;
  int idlePeriod_ = 0;
  std::function<void(const SDL_Event&)> foreign_;
  std::function<bool()> giveUp_;
  std::string saveOnHide_;
  std::string saveError_;
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* wait_ = nullptr;
};

}  // namespace desktop
