// Running outside programs from tests: the readers (ffprobe, ffmpeg, identify) that check what
// the project writes.
#pragma once

#include <string>

namespace orvcap_test {

// Runs `command` through the shell and gives what it wrote to standard output.
std::string Shell(const std::string& command);
// True when `program` is on the PATH.
bool HaveProgram(const std::string& program);

}  // namespace orvcap_test
