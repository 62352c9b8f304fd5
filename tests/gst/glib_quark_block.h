// GLib's blocks of quark strings, kept off the leak check's list. GLib's constructor allocates a
// table for 2048 quarks' strings, and each time a process passes another 2048 quarks GLib moves the
// table to a block 2048 entries larger and leaves the old one allocated on purpose, with nothing
// pointing to it (a lock-free reader may still be reading it). A GStreamer process whose registry
// holds many plugins, or which scans them itself, passes 2048 quarks, and the leak check at exit
// then reports the old block (16384 bytes allocated in GLib's constructor, then 32768 bytes...).
// GLib's own functions carry no names in its library, so no suppression can name the constructor:
// the blocks themselves are found and ignored.
#pragma once

namespace orvcap_test {

// Under AddressSanitizer: finds the block GLib's table is in now, through the pointer GLib keeps to
// it (a block of a multiple of 2048 entries holding the quarks' strings in order), and has the leak
// check ignore it, so that it is no leak once GLib moves the table on; false when it is not found.
// Called before a process makes 2048 quarks and again after it made many, it covers every block
// GLib leaves behind that the calls saw. Elsewhere it does nothing and gives true.
bool IgnoreGLibsQuarkBlock();

}  // namespace orvcap_test
