// The libraries whose blocks LeakSanitizer finds left at a process's end, which are theirs and
// not the code's under test: suppressed in every test's process, and given to a program a test
// runs through LSAN_OPTIONS (LibraryLeaksScope).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace orvcap_test {

inline constexpr const char* kLibraryLeaks = "leak:libdbus-1.so\nleak:libx265.so\n";

// While it lives, the programs started take kLibraryLeaks as their LeakSanitizer suppressions,
// from a file in `folder`, and print no account of them; the options before come back after.
class LibraryLeaksScope {
 public:
  explicit LibraryLeaksScope(const std::string& folder) {
    if (const char* options = std::getenv("LSAN_OPTIONS")) before_ = options;
    const std::string file = folder + "/library_leaks.supp";
    WriteFile(file, kLibraryLeaks);
    // Without the account of the suppressions used, which would stand among the program's lines.
    ::setenv("LSAN_OPTIONS", ("suppressions=" + file + ":print_suppressions=0").c_str(), 1);
  }
  ~LibraryLeaksScope() {
    if (before_) {
      ::setenv("LSAN_OPTIONS", before_->c_str(), 1);
    } else {
      ::unsetenv("LSAN_OPTIONS");
    }
  }
  LibraryLeaksScope(const LibraryLeaksScope&) = delete;
  LibraryLeaksScope& operator=(const LibraryLeaksScope&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace orvcap_test
