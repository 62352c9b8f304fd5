/*
 * Runs command lines through the system shell, giving back either what they print or whether they
 * succeed.
 */
#include "support/shell.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace orvcap_test {

std::string Shell(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // A pipe that cannot be opened gives an empty string, like a silent command.
  if (!pipe) return output;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
  return output;
}

bool HaveProgram(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace orvcap_test
