// A process that makes 2049 quarks more than GStreamer's start made, as a GStreamer process with a
// large plugin registry does: GLib then moves its table of quark strings and leaves the block it
// was in behind (at first the 16384 bytes its constructor allocated), and the leak check at this
// process's exit must not report that block.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "gst/glib_quark_block.h"
#include "support/leak_checked.h"

namespace {

constexpr guint kBlockQuarks = 2048;

TEST(GLibQuarks, TheBlockGLibMovesItsTableFromIsNoLeakAtExit) {
#ifndef ORVCAP_LEAK_CHECKED
  GTEST_SKIP() << "only the sanitizers' leak check looks for the block";
#endif
  EXPECT_TRUE(orvcap_test::IgnoreGLibsQuarkBlock()) << "GLib's table of quark strings was not found";
  GQuark first = g_quark_from_string("orvcap-test-quark-start");
  GQuark last = first;
  for (guint i = 0; i <= kBlockQuarks; ++i) {
    last = g_quark_from_string(("orvcap-test-quark-" + std::to_string(i)).c_str());
  }
  EXPECT_GT(last, first + kBlockQuarks);
}

}  // namespace
