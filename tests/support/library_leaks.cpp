// The blocks outside libraries keep to the end of a test's process, which LeakSanitizer reports
// as theirs, not ours: the tests that open windows under Xvfb run SDL's video, whose start-up
// opens a D-Bus connection (screen saver, input methods), and libdbus keeps that connection's
// buffers for the life of the process; x265 keeps a block of every encoder it opens. A program a
// test runs takes the same list from kLibraryLeaks (library_leaks.h).
#include "support/library_leaks.h"

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer calls
extern "C" const char* __lsan_default_suppressions() { return orvcap_test::kLibraryLeaks; }
