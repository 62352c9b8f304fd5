/*
 * Shows video frames in a resizable window with a status line beneath the picture. Show checks a
 * 16-bit bitmap, converts it into the 32-bit surface frame_, counts it for the rate and calls
 * Present, which draws the picture and status afresh from the stored state. Zooming, full screen
 * and window events end in Present too, so a redraw needs no new frame. The window's layout
 * derives from its current size and the status font, and without a font there is no status line.
 */
#include "desktop/preview_window.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace desktop {
namespace {

constexpr int kInitialWidth = 320, kInitialHeight = 240;
constexpr int kStatusPadding = 3;           // pixels above and below the status text, and at its sides
constexpr Uint32 kRateWindowMillis = 1000;  // the rate counts the frames shown over the last second
constexpr Color kBackground = 0x000000;     // around a picture whose aspect is not the window's

}  // namespace

// For a 320 x 240 frame in a 640 x 400 area, full width would need a height of 480, so the height
// becomes 400 and the width 400 * 320 / 240 = 533, placed at x = 53. The products are taken in
// long long so that they do not overflow int. An empty frame or area gives an empty rectangle.
Rect FitPicture(int frameWidth, int frameHeight, const Rect& area) {
  if (frameWidth <= 0 || frameHeight <= 0 || area.w <= 0 || area.h <= 0) return {area.x, area.y, 0, 0};
  // Width-limited or height-limited, in whole pixels, whichever fits.
  long long w = area.w, h = static_cast<long long>(area.w) * frameHeight / frameWidth;
  if (h > area.h) {
    h = area.h;
    w = static_cast<long long>(area.h) * frameWidth / frameHeight;
  }
  return {area.x + (area.w - static_cast<int>(w)) / 2, area.y + (area.h - static_cast<int>(h)) / 2, static_cast<int>(w),
          static_cast<int>(h)};
}

host::Expected<std::unique_ptr<PreviewWindow>> PreviewWindow::Create(const std::string& title, TTF_Font* statusFont,
                                                                     const std::string& keysHelp) {
  std::unique_ptr<PreviewWindow> p(new PreviewWindow);
  // The font and the help text must be set before the window is created, because StatusWidth and
  // StatusHeight read them. The font is borrowed: the destructor leaves it open, so it must
  // outlive the window.
  p->font_ = statusFont;
  p->keysHelp_ = keysHelp;
  p->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(kInitialWidth, p->StatusWidth()), kInitialHeight + p->StatusHeight(),
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (p->window_ == nullptr) return host::Error{std::string("cannot open the preview window: ") + SDL_GetError()};
  // Never so narrow that the status line is cut.
  SDL_SetWindowMinimumSize(p->window_, p->StatusWidth(), p->StatusHeight() + 1);
  return p;
}

PreviewWindow::~PreviewWindow() {
  if (frame_ != nullptr) SDL_FreeSurface(frame_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

int PreviewWindow::StatusHeight() const { return font_ == nullptr ? 0 : TTF_FontHeight(font_) + 2 * kStatusPadding; }

int PreviewWindow::StatusWidth() const {
  // SDL takes only positive minimum sizes, hence 1 and not 0.
  if (font_ == nullptr) return 1;
  // The widest the status gets: the longest size and rate, and many skipped frames.
  const std::string widest = "9999 x 9999, 99.9 frames/s, 9999999 skipped   " + keysHelp_;
  return Canvas::TextWidth(font_, widest, false) + 2 * kStatusPadding;
}

Rect PreviewWindow::PictureArea() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  // A window shorter than the status line gets an empty picture area, not a negative one.
  return {0, 0, w, std::max(0, h - StatusHeight())};
}

Rect PreviewWindow::StatusArea() const {
  Rect picture = PictureArea();
  return {0, picture.h, picture.w, StatusHeight()};
}

std::string PreviewWindow::Status() const {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(shownAt_.size()) * 1000.0 / kRateWindowMillis);
  std::string size = frame_ == nullptr ? "no frame yet" : std::to_string(frame_->w) + " x " + std::to_string(frame_->h);
  return size + ", " + rate + " frames/s, " + std::to_string(skipped_) + " skipped";
}

void PreviewWindow::CountShown() {
  Uint32 now = SDL_GetTicks();
  // The subtraction is unsigned, so ages stay right when the tick counter wraps. A frame exactly
  // 1000 ms old is dropped.
  shownAt_.push_back(now);
  while (!shownAt_.empty() && now - shownAt_.front() >= kRateWindowMillis) shownAt_.pop_front();
}

// Accepts uncompressed 16-bit frames, which hold five bits per colour. Returns false for other
// formats, for too little data, or when no surface can be made.
bool PreviewWindow::Show(const BITMAPINFOHEADER& format, std::span<const std::uint8_t> dib) {
  int width = format.biWidth;
  int height = std::abs(format.biHeight);
  if (width <= 0 || height <= 0 || format.biBitCount != 16 || format.biCompression != BI_RGB) return false;
  // Bitmap rows are padded to a multiple of four bytes: a width of 3 takes 6 bytes of pixels and 8
  // of stride.
  std::size_t stride = (static_cast<std::size_t>(width) * 2 + 3) / 4 * 4;
  if (dib.size() < stride * static_cast<std::size_t>(height)) return false;
  // The surface is reused until the frame size changes.
  if (frame_ == nullptr || frame_->w != width || frame_->h != height) {
    if (frame_ != nullptr) SDL_FreeSurface(frame_);
    frame_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (frame_ == nullptr) return false;
    // A new frame size resizes the window at the current zoom. In full screen this is skipped,
    // because Zoom would leave that mode.
    if (!FullScreen()) Zoom(zoom_);
  }
  // A positive biHeight means that the bottom row comes first in memory, so rows are then read
  // from the end.
  bool bottomUp = format.biHeight > 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = dib.data() + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(frame_->pixels) + y * frame_->pitch);
    for (int x = 0; x < width; ++x) {
      unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
      unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // The top bits are repeated at the bottom so that five bits span the full eight: 31 becomes
      // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
      dst[x] = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
  }
  // Counted before drawing, so the status line already includes this frame.
  CountShown();
  Present();
  return true;
}

void PreviewWindow::SetSkipped(std::uint64_t skipped) { skipped_ = skipped; }

void PreviewWindow::Zoom(int zoom) {
  // The zoom is kept even when there is no frame yet; the first Show then applies it.
  zoom_ = std::clamp(zoom, 1, kMaxZoom);
  if (FullScreen()) SDL_SetWindowFullscreen(window_, 0);
  if (frame_ == nullptr) return;
  // Where the status line is wider than the picture it sets the width, and FitPicture centres the
  // picture in it.
  SDL_SetWindowSize(window_, std::max(frame_->w * zoom_, StatusWidth()), frame_->h * zoom_ + StatusHeight());
  Present();
}

void PreviewWindow::ToggleFullScreen() {
  SDL_SetWindowFullscreen(window_, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Back in a window, the size is set again from the zoom.
  if (!FullScreen()) Zoom(zoom_);
  Present();
}

// The desktop flag contains the plain full screen bit, so either mode counts.
bool PreviewWindow::FullScreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

// Returns true if the event was used here, false if it is left to the caller.
bool PreviewWindow::HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN && e.key.windowID == Id()) {
    SDL_Keycode key = e.key.keysym.sym;
    // Digit key codes are consecutive, so key 3 gives a zoom of 3.
    if (key >= SDLK_1 && key < SDLK_1 + kMaxZoom) {
      Zoom(static_cast<int>(key - SDLK_1) + 1);
      return true;
    }
    if (key == SDLK_F11) {
      ToggleFullScreen();
      return true;
    }
    return false;
  }
  if (e.type == SDL_WINDOWEVENT && e.window.windowID == Id() &&
      (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
    Present();
    return true;
  }
  return false;
}

void PreviewWindow::Present() {
  // Fetched for each drawing, because a resize makes the earlier window surface invalid.
  SDL_Surface* screen = SDL_GetWindowSurface(window_);
  if (screen == nullptr) return;
  Canvas canvas(screen);
  Rect area = PictureArea();
  canvas.Fill(area, kBackground);
  if (frame_ != nullptr) {
    Rect fit = FitPicture(frame_->w, frame_->h, area);
    SDL_Rect to{fit.x, fit.y, fit.w, fit.h};
    if (fit.w == frame_->w && fit.h == frame_->h) {
      SDL_BlitSurface(frame_, nullptr, screen, &to);
    } else {
      SDL_BlitScaled(frame_, nullptr, screen, &to);
    }
  }
  if (font_ != nullptr) {
    Rect status = StatusArea();
    canvas.Fill(status, kFace);
    canvas.HLine(status.x, status.y, status.w, kHighlight);
    canvas.Text(font_, status.x + kStatusPadding, status.y + kStatusPadding, Status() + "   " + keysHelp_, kText,
                false);
  }
  SDL_UpdateWindowSurface(window_);
}

// Writes the frame at its own size, without zoom, borders or status line.
host::Status PreviewWindow::SavePng(const std::string& path) const {
  if (frame_ == nullptr) return host::Error{"no frame has been shown"};
  if (IMG_SavePNG(frame_, path.c_str()) != 0) return host::Error{"cannot write " + path + ": " + IMG_GetError()};
  return {};
}

}  // namespace desktop
