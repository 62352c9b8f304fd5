// What a client of the card runs with: the options that choose the platform's files and the
// board (a command line's global options, an element's properties), and where its notes and
// errors go. Every set-up step of the library takes one.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace client {

struct GlobalOptions {
  std::string trace;           // --trace FILE
  std::string registry;        // --registry FILE, or ORVCAP_REGISTRY
  std::string driver;          // --driver FILE, or ORVCAP_DRIVER: the driver module to load
  bool freshRegistry = false;  // --fresh-registry: replace a registry file that cannot be read
  std::string boardFile;       // --board FILE
  std::vector<std::pair<std::string, std::string>> boardWords;  // --source and --fault, in order
};

// A file the client's own options name (its script, its output), for the checks that keep the
// files of one run apart: what messages call it, and its name as given.
struct NamedFile {
  std::string what;
  std::string path;
};

struct Context {
  GlobalOptions global;
  std::ostream& out;
  std::ostream& err;
};

}  // namespace client
