// The file a writer fills. A regular file (or a new one) is written under a temporary name in the
// same folder and put in the place of its path only when it is committed, so that a writer that
// gives up leaves what was there before untouched; a device or a pipe is written in place, and so
// is standard output.
//
// Room can be taken on the disk ahead of the data (Reserve): writes into reserved room do not
// fail for want of space or for the file size limit, so a writer that keeps room for what it must
// write last can always finish its file. Room is taken in steps of several megabytes where the
// disk allows, so that a file growing by a frame at a time seldom asks for it. The room not used
// is cut off at the commit.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "host/expected.h"

namespace writers {

class OutputFile {
 public:
  // Creates the file that will take the place of `path`.
  static host::Expected<std::unique_ptr<OutputFile>> Create(const std::string& path);
  // Writes to standard output in place, as a stream (a copy of its descriptor, closed at the
  // commit).
  static host::Expected<std::unique_ptr<OutputFile>> OfStandardOutput();
  // Discards the file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes at the position and moves it on. The error is errno's reason.
  host::Status Write(std::span<const std::uint8_t> data);
  // Writes `parts` one after the other at the position, in one system call where the system takes
  // them whole, and moves the position on.
  host::Status Write(std::initializer_list<std::span<const std::uint8_t>> parts);
  // Moves the position (regular files only); false when the file cannot seek.
  bool Seek(std::int64_t position);
  std::int64_t Position() const { return position_; }
  // The end of what has been written.
  std::int64_t End() const { return end_; }
  bool Seekable() const { return seekable_; }
  // Takes room on the disk so that the file can reach `end` bytes. An error when the disk or the
  // file size limit does not allow it; always success where a file keeps no room (a device, a
  // pipe, a file system that cannot allocate ahead).
  host::Status Reserve(std::int64_t end);
  // Cuts the room not used, writes the file to the disk and puts it in the place of the path.
  host::Status Commit();
  // Removes the file written: the path stays as it was.
  void Discard();
  const std::string& Path() const { return path_; }

 private:
  OutputFile() = default;

  std::string path_;  // the file the user named (a link's target for a link)
  std::string temp_;  // the name written under; empty when writing in place
  int fd_ = -1;
  bool seekable_ = false;
  bool reservable_ = false;
  std::int64_t position_ = 0;
  std::int64_t end_ = 0;
  std::int64_t reserved_ = 0;
};

}  // namespace writers
