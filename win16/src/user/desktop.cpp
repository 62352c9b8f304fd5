/*
 * Holds the host's input driver and renderer in two atomic pointers, either of which may be null.
 * Installing one gives back the pointer it replaces, and nothing here deletes either object.
 */
#include "win16/user/desktop.h"

#include <atomic>

#include "kernel/platform_parts.h"

namespace win16 {
namespace {
std::atomic<InputDriver*> inputDriver{nullptr};
std::atomic<Renderer*> renderer{nullptr};
}  // namespace

InputDriver* InstallInputDriver(InputDriver* driver) { return inputDriver.exchange(driver); }
InputDriver* InstalledInputDriver() { return inputDriver.load(); }
Renderer* InstallRenderer(Renderer* r) { return renderer.exchange(r); }
Renderer* InstalledRenderer() { return renderer.load(); }

void detail::ResetDesktopDrivers() {
  inputDriver.store(nullptr);
  renderer.store(nullptr);
}

}  // namespace win16
