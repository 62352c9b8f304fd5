// Whether the driver saved its settings while a client ran. The driver writes them with
// RegSetValueEx (at the close of its channels) and goes on when a value cannot be saved; the
// platform counts those, and this compares the count with the one at the check's start.
#pragma once

#include <cstdint>
#include <string>

#include "host/expected.h"

namespace client {

class SettingsSaveCheck {
 public:
  SettingsSaveCheck();
  // Success when every value was saved since the start; else an error saying how many values were
  // lost and why the last one was.
  host::Status Saved() const;

 private:
  std::uint64_t start_;
};

}  // namespace client
