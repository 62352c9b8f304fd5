// What the X server shows of a window: its size and pixels, read back with XGetImage.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvcap_test {

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False with a reason when the window is not an X window or cannot be read.
bool GrabWindow(SDL_Window* window, const std::string& display, Screenshot& shot, std::string& error);

}  // namespace orvcap_test
