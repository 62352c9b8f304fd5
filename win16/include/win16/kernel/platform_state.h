// The platform's process-wide state as a whole: the clock, the installed drivers, the selector
// table and local heap, far procedures, message queues, windows and timers, the screen DC, the
// module records, thunk links, the entry lock, the trace and the registry store.
#pragma once

namespace win16 {

// Returns every piece of that state to what a process starts with: the real clock from zero, no
// drivers installed, no blocks, heap, procedures, queues, windows, timers, links or module
// records, the screen DC free and its handles counted afresh, the arrow cursor, the entry lock
// free, no trace, and an empty registry store in memory. Companions still linked are detached
// and unloaded. Meant for a host between independent runs (a test between two tests), when no
// module code is running: blocks and segments handed out before are no longer valid after it.
void ResetPlatform();

}  // namespace win16
