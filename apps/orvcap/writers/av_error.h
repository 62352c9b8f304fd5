// libav's errors in the writers' own error lines: the libraries' log is kept from the terminal,
// their last error message read back into the line that tells what failed.
#pragma once

#include <string>

namespace writers {

// Keeps the libraries' error messages (on this thread) instead of printing them, and forgets the
// last one.
void QuietLibraryLog();
// Forgets the last error message kept.
void ClearLibraryError();
// The libraries' reason for `code`: their last error message when there is one, with the code's text.
std::string AvError(int code);

}  // namespace writers
