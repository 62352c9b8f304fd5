// Bounds-checked little-endian reading of resource data. Every read past the end fails and
// leaves the reader failed, so that parsers check once at the end of a record.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "win16/kernel/resources.h"

namespace win16 {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - offset_ : 0; }

  template <class T>
  T Read() {
    T value{};
    if (!Need(sizeof(T))) return value;
    std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
    offset_ += sizeof(T);
    return value;
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    if (!Need(n)) return {};
    auto part = bytes_.subspan(offset_, n);
    offset_ += n;
    return part;
  }
  void Seek(std::size_t offset) {
    if (offset > bytes_.size())
      ok_ = false;
    else
      offset_ = offset;
  }
  // Moves on to the next multiple of `alignment`, counted from the start of the bytes.
  void Align(std::size_t alignment) {
    std::size_t next = (offset_ + alignment - 1) / alignment * alignment;
    if (next > bytes_.size()) next = bytes_.size();  // trailing padding may be absent at the end
    offset_ = next;
  }
  // A zero-terminated UTF-16 text, converted to 8 bits.
  std::string Utf16();
  // 0xFFFF followed by a number, or a zero-terminated UTF-16 text.
  ResourceId NumberOrText();

 private:
  bool Need(std::size_t n) {
    if (!ok_ || n > bytes_.size() - offset_) ok_ = false;
    return ok_;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  bool ok_ = true;
};

// One UTF-16 code unit in the 8-bit character set: Latin-1 as it stands, anything else '?'.
char Narrow(char16_t unit);

}  // namespace win16
