// ORVCAP_LEAK_CHECKED is defined where the build runs AddressSanitizer, whose leak check runs at
// every process's exit: the tests of that check, and what keeps blocks off its list, exist only
// there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORVCAP_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVCAP_LEAK_CHECKED 1
#endif
#endif
