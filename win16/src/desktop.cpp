/*
 * Holds the process-wide input driver and renderer in two atomic pointers, so an install swaps and
 * returns the previous one in one step.
 */
#include "win16/desktop.h"

#include <atomic>

namespace win16 {
namespace {
std::atomic<InputDriver*> inputDriver{nullptr};
std::atomic<Renderer*> renderer{nullptr};
}  // namespace

InputDriver* InstallInputDriver(InputDriver* driver) { return inputDriver.exchange(driver); }
InputDriver* InstalledInputDriver() { return inputDriver.load(); }
Renderer* InstallRenderer(Renderer* r) { return renderer.exchange(r); }
Renderer* InstalledRenderer() { return renderer.load(); }

}  // namespace win16
