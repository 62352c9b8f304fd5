// The fsync and rename calls of this process, recorded in order while a FileCallRecording is
// alive: the test binary defines both functions itself, so that the platform library's calls
// reach them first; each records what it was asked and passes the call on to the C library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvcap_test {

struct FileCall {
  enum class Kind { Fsync, Rename };
  Kind kind;
  std::string path;        // fsync: the file or folder the descriptor is open on; rename: from
  std::string to;          // rename: the new name
  std::int64_t size = -1;  // fsync of a regular file: its size when it was flushed
};

class FileCallRecording {
 public:
  FileCallRecording();
  ~FileCallRecording();
  FileCallRecording(const FileCallRecording&) = delete;
  FileCallRecording& operator=(const FileCallRecording&) = delete;

  std::vector<FileCall> Calls() const;
};

}  // namespace orvcap_test
