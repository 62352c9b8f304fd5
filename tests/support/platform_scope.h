// The platform as a process starts with it, for the length of one test: every fixture holds one
// as its first member (or through its base), so that the test begins from the same state in
// whatever order the tests run and leaves nothing behind for the next. First, because members
// that install something into the platform must do so after the reset and undo it before the
// last one.
#pragma once

#include "win16/kernel/platform_state.h"

namespace orvcap_test {

class PlatformScope {
 public:
  PlatformScope() { win16::ResetPlatform(); }
  ~PlatformScope() { win16::ResetPlatform(); }
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;
};

}  // namespace orvcap_test
