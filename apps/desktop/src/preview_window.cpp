#include "desktop/preview_window.h"

#include <SDL_image.h>

#include <cstdlib>

namespace desktop {
namespace {

constexpr int kInitialWidth = 320, kInitialHeight = 240;

}  // namespace

host::Expected<std::unique_ptr<PreviewWindow>> PreviewWindow::Create(const std::string& title) {
  std::unique_ptr<PreviewWindow> p(new PreviewWindow);
  p->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                                kInitialHeight, SDL_WINDOW_SHOWN);
  if (p->window_ == nullptr) return host::Error{std::string("cannot open the preview window: ") + SDL_GetError()};
  return p;
}

PreviewWindow::~PreviewWindow() {
  if (frame_ != nullptr) SDL_FreeSurface(frame_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool PreviewWindow::Show(const BITMAPINFOHEADER& format, std::span<const std::uint8_t> dib) {
  int width = format.biWidth;
  int height = std::abs(format.biHeight);
  if (width <= 0 || height <= 0 || format.biBitCount != 16 || format.biCompression != BI_RGB) return false;
  std::size_t stride = (static_cast<std::size_t>(width) * 2 + 3) / 4 * 4;
  if (dib.size() < stride * static_cast<std::size_t>(height)) return false;
  if (frame_ == nullptr || frame_->w != width || frame_->h != height) {
    if (frame_ != nullptr) SDL_FreeSurface(frame_);
    frame_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (frame_ == nullptr) return false;
    SDL_SetWindowSize(window_, width, height);
  }
  bool bottomUp = format.biHeight > 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = dib.data() + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(frame_->pixels) + y * frame_->pitch);
    for (int x = 0; x < width; ++x) {
      unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
      unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      dst[x] = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
  }
  SDL_Surface* screen = SDL_GetWindowSurface(window_);
  if (screen == nullptr) return false;
  SDL_BlitSurface(frame_, nullptr, screen, nullptr);
  SDL_UpdateWindowSurface(window_);
  return true;
}

host::Status PreviewWindow::SavePng(const std::string& path) const {
  if (frame_ == nullptr) return host::Error{"no frame has been shown"};
  if (IMG_SavePNG(frame_, path.c_str()) != 0) return host::Error{"cannot write " + path + ": " + IMG_GetError()};
  return {};
}

}  // namespace desktop
