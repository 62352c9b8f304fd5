// Window timers on the platform clock. A timer is due `elapse` ms after it was set or last
// fired; a modal loop delivers WM_TIMER for it when it finds it due, one message however many
// periods have passed, and the timer runs on from the time of delivery.
#include "win16/user/user.h"

#include <algorithm>
#include <vector>

#include "kernel/platform_parts.h"
#include "user/user_internal.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/trace.h"

namespace win16 {
namespace {

// Due times are kept in microseconds, the unit of ClockMicros, while periods are kept in
// milliseconds, so each sum of the two needs this factor.
constexpr std::uint64_t kMicrosPerMilli = 1000;
// A period of 0 would leave a fired timer due again at the same clock reading, so SetTimer raises
// it to 1 ms.
constexpr UINT kMinimumElapse = 1;

std::vector<TimerInfo>& timers() {
  static std::vector<TimerInfo> t;
  return t;
}

// True for the dialog itself and its direct children, except a child that is a dialog too: the
// timers of a nested dialog are left to that dialog's own calls.
bool BelongsTo(HWND window, HWND dialog) {
  if (window == dialog) return true;
  const Window* w = FindWindow(window);
  return w != nullptr && w->parent == dialog && w->kind != WindowKind::Dialog;
}

}  // namespace

std::vector<TimerInfo> Timers() { return timers(); }

void detail::ResetTimers() { timers().clear(); }

namespace detail {

// Empty when the dialog and its controls have no timer. The time returned may already have passed.
std::optional<std::uint64_t> NextTimerDue(HWND dialog) {
  std::optional<std::uint64_t> due;
  for (const TimerInfo& t : timers()) {
    if (BelongsTo(t.window, dialog) && (!due || t.dueMicros < *due)) due = t.dueMicros;
  }
  return due;
}

bool FireDueTimer(HWND dialog) {
  std::uint64_t now = ClockMicros();
  auto& all = timers();
  auto earliest = all.end();
  for (auto it = all.begin(); it != all.end(); ++it) {
    // The strict comparison leaves a tie with the timer that stands first in the list.
    if (BelongsTo(it->window, dialog) && it->dueMicros <= now &&
        (earliest == all.end() || it->dueMicros < earliest->dueMicros)) {
      earliest = it;
    }
  }
  if (earliest == all.end()) return false;
  // The copy and the new due time come before the call, because the dialog procedure may set or
  // kill timers, which can move the list's elements and invalidate `earliest`.
  TimerInfo fired = *earliest;
  // Counted from now, not from the old due time: a 50 ms timer due at 1,000,000 but found at
  // 1,120,000 is next due at 1,170,000.
  earliest->dueMicros = now + std::uint64_t{fired.elapse} * kMicrosPerMilli;
  // A control's timer is rearmed and counts as fired, but sends no message to the dialog
  // procedure.
  if (fired.window == dialog) CallDialogProc(dialog, WM_TIMER, static_cast<WPARAM>(fired.id), 0);
  return true;
}

void KillTimersOf(HWND window) {
  auto& all = timers();
  std::erase_if(all, [&](const TimerInfo& t) { return t.window == window; });
}

}  // namespace detail
}  // namespace win16

using namespace win16;

UINT SetTimer(HWND window, UINT id, UINT elapse, FARPTR timerProc) {
  UINT result = 0;
  if (FindWindow(window) != nullptr) {
    UINT period = std::max(elapse, kMinimumElapse);
    std::uint64_t due = ClockMicros() + std::uint64_t{period} * kMicrosPerMilli;
    auto& all = timers();
    auto it =
        std::find_if(all.begin(), all.end(), [&](const TimerInfo& t) { return t.window == window && t.id == id; });
    // Window and id together identify a timer, so setting it again restarts it with the new period
    // instead of adding a second one.
    if (it != all.end()) {
      it->elapse = period;
      it->dueMicros = due;
    } else {
      all.push_back({window, id, period, due});
    }
    result = id;
  }
  TraceLine("SetTimer")
      .Arg("window", window)
      .Arg("id", id)
      .Arg("elapse", elapse)
      .Arg("timerProc", static_cast<std::int64_t>(timerProc))
      .Result(result);
  return result;
}

BOOL KillTimer(HWND window, UINT id) {
  auto& all = timers();
  auto removed = std::erase_if(all, [&](const TimerInfo& t) { return t.window == window && t.id == id; });
  BOOL result = removed > 0 ? 1 : 0;
  TraceLine("KillTimer").Arg("window", window).Arg("id", id).Result(result);
  return result;
}
