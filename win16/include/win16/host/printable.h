// Text from a user or a file, made safe to echo in a message on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace win16 {

// `text` with every byte that does not print written as \xNN: control characters (the newline
// among them), DEL, the C1 controls and bytes that are not part of well-formed UTF-8. Printable
// ASCII and well-formed UTF-8 characters stay as they are, so the result of printable text is the
// text itself.
std::string Printable(std::string_view text);

}  // namespace win16
