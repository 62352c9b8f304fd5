// The source and format options of the capture verbs (capture, snapshot, list) as the command
// line gives them, read into the capture session's options.
#pragma once

#include <optional>
#include <string>

#include "capture_options.h"
#include "client/capture_session.h"
#include "host/expected.h"

namespace CLI {
class App;
}

namespace tool {

// The options common to the capture verbs as given on the command line.
struct CaptureOptionsText {
  std::optional<std::string> input, standard, brightness, contrast, color, mode, size;
  bool fast = false;
  bool keepSettings = false;
};
// Adds those options to a verb's command line.
void DefineCaptureOptions(CLI::App& app, CaptureOptionsText& text);
// Reads them; the error is a usage message.
host::Expected<client::CaptureOptions> ReadCaptureOptions(const CaptureOptionsText& text);
// The help text of those options.
std::string CaptureOptionsHelp();

}  // namespace tool
