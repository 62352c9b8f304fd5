/*
 * Keeps the display driver in one atomic pointer; installing exchanges it and returns the one
 * before.
 */
#include "win16/display_driver.h"

#include <atomic>

namespace win16 {
namespace {
std::atomic<DisplayDriver*> installed{nullptr};
}

DisplayDriver* InstallDisplayDriver(DisplayDriver* driver) { return installed.exchange(driver); }
DisplayDriver* InstalledDisplayDriver() { return installed.load(); }

}  // namespace win16
