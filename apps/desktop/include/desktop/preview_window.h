// The preview: a window that shows the frames the driver captures (16-bit RGB DIBs) as they come,
// scaled to the window with the picture's aspect kept, and a status line under the picture with
// the capture's size, the rate of frames shown and the frames skipped. The window can be resized;
// keys 1 to 4 give it the picture's size times that zoom, F11 switches to full screen and back.
// Needs SDL's video started (an SdlDesktop exists).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "desktop/canvas.h"
#include "host/expected.h"
#include "win16/kernel/types.h"

namespace desktop {

// The largest rectangle of the frame's aspect that fits the area, centred in it.
Rect FitPicture(int frameWidth, int frameHeight, const Rect& area);

class PreviewWindow {
 public:
  static constexpr int kMaxZoom = 4;

  // `statusFont` (not owned) draws the status line; `keysHelp` is shown after the status.
  static host::Expected<std::unique_ptr<PreviewWindow>> Create(const std::string& title, TTF_Font* statusFont,
                                                               const std::string& keysHelp);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Shows a frame: a BI_RGB DIB of 16 bits per pixel (RGB555), rows bottom-up for a positive
  // height, lines padded to 4 bytes. A frame of a new size gives the window that size at the
  // current zoom (unless it is full screen). False when the frame is shorter than its format says.
  bool Show(const BITMAPINFOHEADER& format, std::span<const std::uint8_t> dib);
  // The frames the host could not take on time, for the status line.
  void SetSkipped(std::uint64_t skipped);
  // The keys and window events of this window: zoom, full screen, resizing and redrawing. True
  // when the event was one of them.
  bool HandleEvent(const SDL_Event& event);
  // The window at `zoom` (1 to kMaxZoom) times the picture's size, out of full screen.
  void Zoom(int zoom);
  void ToggleFullScreen();
  bool FullScreen() const;

  // What the status line says now: "176 x 144, 25.0 frames/s, 0 skipped".
  std::string Status() const;
  // Where the picture and the status line are drawn in the window.
  Rect PictureArea() const;
  Rect StatusArea() const;

  Uint32 Id() const { return SDL_GetWindowID(window_); }
  SDL_Window* Window() const { return window_; }
  host::Status SavePng(const std::string& path) const;

 private:
  PreviewWindow() = default;
  int StatusHeight() const;
  int StatusWidth() const;
  void Present();
  void CountShown();

  SDL_Window* window_ = nullptr;
  SDL_Surface* frame_ = nullptr;
  TTF_Font* font_ = nullptr;
  std::string keysHelp_;
  int zoom_ = 1;
  std::uint64_t skipped_ = 0;
  std::deque<Uint32> shownAt_;  // the times of the frames shown in the last second
};

}  // namespace desktop
