#include <cstdio>
#include <exception>
#include <iostream>

#include "tool.h"
#include "win16/host/printable.h"

int main(int argc, char** argv) {
  // RunTool reports what its verbs throw; this catches what escapes it, such as a failure of the
  // error stream itself, so that the program still ends with one line and its error status.
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tool::RunTool(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvcap: unexpected failure: %s\n", win16::Printable(e.what()).c_str());
  } catch (...) {
    std::fputs("orvcap: unexpected failure\n", stderr);
  }
  return tool::kExitError;
}
