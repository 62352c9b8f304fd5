// The fsync and rename calls of this process, recorded in order while a FileCallRecording is
// alive: the test binary defines both functions itself, so that the platform library's calls
// reach them first; each records what it was asked and passes the call on to the C library. A
// recording may also do something at each fsync of a regular file, as another program could at
// that moment.
#pragma once

#include <cstdint>
#include <functional>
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
  // `atFsync`, when given, runs at each fsync of a regular file (its path given), before the call
  // goes on.
  explicit FileCallRecording(std::function<void(const std::string&)> atFsync = {});
  ~FileCallRecording();
  FileCallRecording(const FileCallRecording&) = delete;
  FileCallRecording& operator=(const FileCallRecording&) = delete;

  std::vector<FileCall> Calls() const;
};

}  // namespace orvcap_test
