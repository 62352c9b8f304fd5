/*
 * Gathers the paths the run uses from its context and compares the output with each, stopping at
 * the first match. It only looks at the files, so a verb has to ask before it opens its output,
 * since opening may already empty the file.
 */
#include "output_guard.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "win16/registry_host.h"

namespace tool {
namespace {

struct RunFile {
  const char* what;
  std::string path;
};

std::vector<RunFile> RunFiles(const Context& context) {
  std::vector<RunFile> files;
  if (std::string registry = win16::ChooseRegistryPath(context.global.registry); !registry.empty()) {
    files.push_back({"the registry store", registry});
  }
  files.push_back({"the driver module", DriverPath(context)});
  if (!context.global.boardFile.empty()) files.push_back({"the board file", context.global.boardFile});
  if (!context.global.trace.empty()) files.push_back({"the trace file", context.global.trace});
  return files;
}

std::filesystem::path NormalPath(const std::string& path) {
  // The error_code forms do not throw: when a path cannot be resolved, the comparison falls back
  // to tidying its text.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::filesystem::path(path).lexically_normal();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  const bool haveA = ::stat(a.c_str(), &sa) == 0, haveB = ::stat(b.c_str(), &sb) == 0;
  // stat follows symbolic links, so a link to the driver module counts as the module, and so does
  // a hard link.
  if (haveA && haveB) return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A file that exists and one that does not cannot be the same, so their paths need no comparing.
  if (haveA || haveB) return false;
  return NormalPath(a) == NormalPath(b);
}

}  // namespace

host::Status RefuseOutputOfTheRun(const Context& context, const std::string& output) {
  for (const RunFile& file : RunFiles(context)) {
    if (SameFile(output, file.path)) {
      return host::Error{"the output " + output + " is " + file.what + " of this run: choose another file"};
    }
  }
  return {};
}

}  // namespace tool
