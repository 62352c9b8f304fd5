// The predefined cursors and the cursor shown.
#include "win16/user/user.h"

#include <array>

#include "kernel/platform_parts.h"
#include "user/user_internal.h"
#include "win16/kernel/trace.h"

namespace win16 {
namespace {

// The handles of the predefined cursors: their resource numbers less this base, plus one.
constexpr WORD kCursorBase = IDC_ARROW;
constexpr WORD kLastPredefined = 32650;  // IDC_APPSTARTING, the last predefined cursor

constexpr auto kArrowCursor = static_cast<HCURSOR>(IDC_ARROW - kCursorBase + 1);

HCURSOR& current() {
  static HCURSOR c = kArrowCursor;
  return c;
}

}  // namespace

HCURSOR CurrentCursor() { return current(); }
bool IsWaitCursor(HCURSOR cursor) { return cursor == IDC_WAIT - kCursorBase + 1; }

void detail::ResetCursor() { current() = kArrowCursor; }

}  // namespace win16

using namespace win16;

HCURSOR LoadCursor(HINSTANCE instance, FARPTR name) {
  // Only the predefined cursors (no instance, a number) exist: the module carries no cursors.
  HCURSOR cursor = 0;
  if (instance == 0 && SelectorOf(name) == 0 && OffsetOf(name) >= kCursorBase && OffsetOf(name) <= kLastPredefined) {
    cursor = static_cast<HCURSOR>(OffsetOf(name) - kCursorBase + 1);
  }
  TraceLine("LoadCursor").Arg("instance", instance).Arg("name", static_cast<std::int64_t>(name)).Result(cursor);
  return cursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = current();
  current() = cursor;
  if (cursor != previous) {
    if (Renderer* r = InstalledRenderer()) r->CursorChanged(cursor);
  }
  TraceLine("SetCursor").Arg("cursor", cursor).Arg("wait", IsWaitCursor(cursor) ? 1 : 0).Result(previous);
  return previous;
}
