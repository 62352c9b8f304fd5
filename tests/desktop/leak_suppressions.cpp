// Under LeakSanitizer: libdbus keeps the buffers of the connection that SDL's video start-up
// opens for the screen saver and input methods for the life of the process; that is the
// library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
