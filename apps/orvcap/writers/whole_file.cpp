#include "writers/whole_file.h"

#include "writers/output_file.h"

namespace writers {

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  std::unique_ptr<OutputFile> file = OutputFile::Create(path, error);
  if (!file) return false;
  std::string reason;
  if (!file->Write(bytes, reason)) {
    error = "cannot write " + path + ": " + reason;
    return false;  // the file goes with `file`
  }
  return file->Commit(error);
}

}  // namespace writers
