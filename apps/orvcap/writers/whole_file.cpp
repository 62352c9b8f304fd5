/*
 * Runs an output file through create, one write and commit, stopping at the first failure so that
 * only fully written bytes are committed.
 */
#include "writers/whole_file.h"

#include "writers/output_file.h"

namespace writers {

host::Status WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto file = OutputFile::Create(path);
  if (!file) return file.error();
  // Only a write error gains the path here; errors from Create and Commit pass through unchanged.
  if (host::Status written = (*file)->Write(bytes); !written) {
    return host::Error{"cannot write " + path + ": " + written.error().Message()};  // the file goes with `file`
  }
  return (*file)->Commit();
}

}  // namespace writers
