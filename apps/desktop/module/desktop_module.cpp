// The desktop module's entry points: the SDL desktop and the preview window behind the interfaces
// the tool sees.
#include <SDL.h>

#include <memory>
#include <string>

#include "desktop/desktop_module.h"
#include "desktop/preview_window.h"
#include "desktop/sdl_desktop.h"
#include "win16/host/host_module.h"

namespace desktop {
namespace {

bool IsCloseOf(const SDL_Event& e, Uint32 windowId) {
  return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == windowId;
}

// The preview window with the keys of the preview: Esc or Q quit, S and F ask for the dialogs.
class PreviewOnScreen : public Preview {
 public:
  PreviewOnScreen(SdlDesktop& screen, std::unique_ptr<PreviewWindow> window)
      : screen_(screen), window_(std::move(window)) {
    // While a dialog's modal loop has the input, the window's events come here.
    screen_.SetForeignEvents([this](const SDL_Event& e) {
      if (!window_->HandleEvent(e) && IsCloseOf(e, window_->Id())) closed_ = true;
    });
  }
  ~PreviewOnScreen() override { screen_.SetForeignEvents(nullptr); }

  bool Show(const BITMAPINFOHEADER& format, std::span<const std::uint8_t> dib) override {
    return window_->Show(format, dib);
  }
  void SetSkipped(std::uint64_t skipped) override { window_->SetSkipped(skipped); }
  bool Closed() const override { return closed_; }
  host::Status SavePng(const std::string& path) const override { return window_->SavePng(path); }

  PreviewRequest NextRequest() override {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (window_->HandleEvent(e)) continue;
      if (e.type == SDL_QUIT || IsCloseOf(e, window_->Id())) {
        closed_ = true;
        return PreviewRequest::kQuit;
      }
      if (e.type != SDL_KEYDOWN || e.key.windowID != window_->Id()) continue;
      switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_q:
          return PreviewRequest::kQuit;
        case SDLK_s:
          return PreviewRequest::kSourceDialog;
        case SDLK_f:
          return PreviewRequest::kFormatDialog;
        default:
          break;
      }
    }
    return PreviewRequest::kNone;
  }

 private:
  SdlDesktop& screen_;
  std::unique_ptr<PreviewWindow> window_;
  bool closed_ = false;
};

class SdlModule final : public Desktop {
 public:
  host::Expected<std::unique_ptr<Screen>> OpenScreen() override {
    auto created = SdlDesktop::Create();
    if (!created) return created.error();
    return std::unique_ptr<Screen>(std::move(*created));
  }

  host::Expected<std::unique_ptr<Preview>> OpenPreview(Screen& screen, const std::string& title,
                                                       const std::string& keysHelp) override {
    // Only this module makes screens, so every screen is an SdlDesktop.
    auto& sdl = static_cast<SdlDesktop&>(screen);
    auto opened = PreviewWindow::Create(title, sdl.Fonts().regular.get(), keysHelp);
    if (!opened) return opened.error();
    return std::unique_ptr<Preview>(std::make_unique<PreviewOnScreen>(sdl, std::move(*opened)));
  }
};

}  // namespace
}  // namespace desktop

WIN16_HOST_MODULE_EXPORTS(orvcap_desktop, desktop::SdlModule)
