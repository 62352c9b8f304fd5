// An Xvfb server of the test's own, started on a free display and ended with the test binary;
// or the display the environment already names.
#pragma once

#include <string>

namespace orvcap_test {

class XvfbServer {
 public:
  // Starts Xvfb (when DISPLAY is not set) and sets DISPLAY for SDL. False with a reason when
  // there is no X server to be had.
  bool Start(std::string& why);
  void Stop();
  const std::string& DisplayName() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

}  // namespace orvcap_test
