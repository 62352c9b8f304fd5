// What the tool sees of the desktop: the windows of the dialogs and the preview behind abstract
// interfaces, so that the desktop and its libraries (SDL) live in a module of their own, loaded
// only by the verbs that open windows. The header names no SDL type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/expected.h"
#include "win16/user/desktop.h"
#include "win16/host/headless.h"
#include "win16/host/host_module.h"

namespace desktop {

// The dialogs of the dialog manager in real windows, with mouse and keyboard input.
class Screen : public win16::InputDriver, public win16::Renderer {
 public:
  // Actions carried out on the shown dialog as a person would, once it has been drawn.
  virtual void SetScript(std::vector<win16::ScriptAction> actions) = 0;
  virtual const std::string& ScriptError() const = 0;
  // What the last dialog that left the screen ended with (nothing when it was given up).
  virtual std::optional<INT16> LastDialogResult() const = 0;
  // Called whenever the screen waits for input, at least every `periodMillis`.
  virtual void SetIdle(std::function<void()> idle, int periodMillis) = 0;
  // Asked whenever the screen waits for input: once it holds, the dialog is given up.
  virtual void SetGiveUp(std::function<bool()> giveUp) = 0;
  // Saves each dialog as last drawn, as a PNG file, when it leaves the screen.
  virtual void SaveOnHide(std::string path) = 0;
  virtual const std::string& SaveError() const = 0;
};

// What a person asked of the preview window since it was last asked.
enum class PreviewRequest { kNone, kQuit, kSourceDialog, kFormatDialog };

// The window of the captured frames, with its status line.
class Preview {
 public:
  virtual ~Preview() = default;
  // A BI_RGB DIB of 16 bits per pixel; false when it is shorter than its format says.
  virtual bool Show(const BITMAPINFOHEADER& format, std::span<const std::uint8_t> dib) = 0;
  virtual void SetSkipped(std::uint64_t skipped) = 0;
  // The next request of the window's input (its own keys, resizing and redrawing are handled on
  // the way); kNone once there is no more input waiting.
  virtual PreviewRequest NextRequest() = 0;
  // True once the window was closed, also while a dialog's modal loop had the input.
  virtual bool Closed() const = 0;
  virtual host::Status SavePng(const std::string& path) const = 0;
};

// The module's one object.
class Desktop {
 public:
  // Starts the windowing: an error when there is no display or no font.
  virtual host::Expected<std::unique_ptr<Screen>> OpenScreen() = 0;
  // The preview window, on the screen's fonts; the screen outlives it.
  virtual host::Expected<std::unique_ptr<Preview>> OpenPreview(Screen& screen, const std::string& title,
                                                               const std::string& keysHelp) = 0;

 protected:
  ~Desktop() = default;
};

}  // namespace desktop

// The module orvcap_desktop.so; its interface version is raised whenever these interfaces change.
WIN16_HOST_MODULE_INTERFACE(desktop::Desktop, orvcap_desktop, 1, "desktop", "the tool", "desktop");
