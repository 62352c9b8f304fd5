// The preview: a window that shows the frames the driver captures (16-bit RGB DIBs) as they come.
// Needs SDL's video started (an SdlDesktop exists).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/expected.h"
#include "win16/types.h"

namespace desktop {

class PreviewWindow {
 public:
  static host::Expected<std::unique_ptr<PreviewWindow>> Create(const std::string& title);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Shows a frame: a BI_RGB DIB of 16 bits per pixel (RGB555), rows bottom-up for a positive
  // height, lines padded to 4 bytes. The window takes the frame's size. False when the frame is
  // shorter than its format says.
  bool Show(const BITMAPINFOHEADER& format, std::span<const std::uint8_t> dib);
  Uint32 Id() const { return SDL_GetWindowID(window_); }
  SDL_Window* Window() const { return window_; }
  host::Status SavePng(const std::string& path) const;

 private:
  PreviewWindow() = default;
  SDL_Window* window_ = nullptr;
  SDL_Surface* frame_ = nullptr;
};

}  // namespace desktop
