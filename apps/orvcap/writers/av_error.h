// libav's errors in the writers' own error lines: the libraries' log is kept from the terminal,
// their last error message read back into the line that tells what failed. So is what a library
// under libav (an encoder such as x265 or SVT-AV1) prints to standard error itself while it opens.
#pragma once

#include <functional>
#include <string>

namespace writers {

// Keeps the libraries' error messages (on this thread) instead of printing them, and forgets the
// last one.
void QuietLibraryLog();
// Forgets the last error message kept.
void ClearLibraryError();
// The libraries' reason for `code`: their last error message when there is one, with the code's text.
std::string AvError(int code);
// Runs `call` with what is written to standard error meanwhile kept from it, and gives the last
// line of that which a library marks "[error]" ("x265 [error]: ..."), or "". Standard error is
// the process's, so only for calls no other thread prints during.
std::string KeepingOwnLog(const std::function<void()>& call);

}  // namespace writers
