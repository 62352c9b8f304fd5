/*
 * Reads a window's pixels over a second connection to the X server, so that a test sees what the
 * server holds and not what SDL believes it drew. GrabWindow takes the X window id from SDL, syncs
 * SDL's own connection, then copies the image pixel by pixel. Each failure sets the error text and
 * returns before the screenshot is touched.
 */
#include "desktop/x_grab.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvcap_test {

bool GrabWindow(SDL_Window* window, const std::string& displayName, Screenshot& shot, std::string& error) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller has filled in the version first.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    error = "not an X11 window";
    return false;
  }
  // Everything the window's own connection sent has reached the server.
  XSync(info.info.x11.display, False);
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) {
    error = "cannot open the display " + displayName;
    return false;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(display, info.info.x11.window, &attributes);
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    XCloseDisplay(display);
    error = "XGetImage failed";
    return false;
  }
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // Keeps the 24 colour bits, so that values compare equal to 0xRRGGBB constants.
      shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return true;
}

}  // namespace orvcap_test
