/*
 * Compares an output or trace path with the files the run itself reads or keeps, and returns an
 * error at the first match, before anything is written to that path here. Both checks gather the
 * same list through RunFiles, append the files particular to the verb, and put each entry to
 * SameFile.
 */
#include "client/output_guard.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "client/board_setup.h"
#include "client/module_paths.h"
#include "win16/registry/registry_host.h"

namespace client {
namespace {

// The files the run reads or keeps, whatever the verb.
std::vector<NamedFile> RunFiles(const Context& context) {
  std::vector<NamedFile> files;
  // An empty path means the registry lives in memory, so there is no store to list.
  if (std::string registry = win16::ChooseRegistryPath(context.global.registry); !registry.empty()) {
    files.push_back({"the registry store", registry});
  }
  files.push_back({"the driver module", DriverPath(context)});
  files.push_back({"the driver's companion", CompanionPath(context)});
  if (!context.global.boardFile.empty()) files.push_back({"the board file", context.global.boardFile});
  for (const FileSource& source : FileSources(context)) {
    files.push_back({std::string("the file on the ") + board::NameOf(source.input) + " input", source.path});
  }
  return files;
}

std::filesystem::path NormalPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::filesystem::path(path).lexically_normal();
  // weakly_canonical resolves links in the part of the path that exists and tidies the rest, so a
  // file not yet created still gets a comparable name.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  const bool haveA = ::stat(a.c_str(), &sa) == 0, haveB = ::stat(b.c_str(), &sb) == 0;
  // Device and inode together identify a file, so a symbolic or hard link counts as the same one.
  // Anything but a regular file, /dev/null for instance, never matches here.
  if (haveA && haveB) return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (haveA || haveB) return false;
  // With neither file there, only the names can tell: ./a.avi and a.avi both become the same
  // absolute path.
  return NormalPath(a) == NormalPath(b);
}

}  // namespace

host::Status RefuseOutputOfTheRun(const Context& context, const std::string& output,
                                  std::span<const NamedFile> verbFiles) {
  std::vector<NamedFile> files = RunFiles(context);
  files.insert(files.end(), verbFiles.begin(), verbFiles.end());
  for (const NamedFile& file : files) {
    if (SameFile(output, file.path)) {
      return host::Error{"the output " + output + " is " + file.what + " of this run: choose another file"};
    }
  }
  return {};
}

host::Status RefuseTraceOfTheRun(const Context& context, std::span<const NamedFile> verbFiles) {
  const std::string& trace = context.global.trace;
  std::vector<NamedFile> files = RunFiles(context);
  files.insert(files.end(), verbFiles.begin(), verbFiles.end());
  for (const NamedFile& file : files) {
    if (SameFile(trace, file.path)) {
      return host::Error{"the trace file " + trace + " is " + file.what + " of this run: choose another file"};
    }
  }
  return {};
}

}  // namespace client
