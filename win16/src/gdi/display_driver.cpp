/*
 * Holds the installed display driver's pointer; installing swaps it atomically and returns the
 * previous one, which a caller can put back.
 */
#include "win16/gdi/display_driver.h"

#include <atomic>

#include "kernel/platform_parts.h"

namespace win16 {
namespace {
std::atomic<DisplayDriver*> installed{nullptr};
}

DisplayDriver* InstallDisplayDriver(DisplayDriver* driver) { return installed.exchange(driver); }
DisplayDriver* InstalledDisplayDriver() { return installed.load(); }

void detail::ResetDisplayDriver() { installed.store(nullptr); }

}  // namespace win16
