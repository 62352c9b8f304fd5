// Expected packets for tests of the escapes: a zero-filled packet with fields set, by offset (where a
// test spells out the bytes a peer sees) or by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "escape/packets.h"
#include "support/scripted_display_driver.h"

namespace orvcap_test {

struct Field {
  unsigned offset;
  unsigned width;  // 1, 2 or 4 bytes, little-endian
  std::uint32_t value;
};

inline std::vector<std::uint8_t> Packet(std::size_t size, std::initializer_list<Field> fields) {
  std::vector<std::uint8_t> bytes(size, 0);
  for (const Field& f : fields) {
    for (unsigned i = 0; i < f.width; ++i) bytes.at(f.offset + i) = static_cast<std::uint8_t>(f.value >> (8 * i));
  }
  return bytes;
}

inline std::vector<std::uint8_t> Zeros(std::size_t size) { return std::vector<std::uint8_t>(size, 0); }

// The decoder write packet (escape 10004 operation 1) for one register.
inline std::vector<std::uint8_t> DecoderWritePacket(std::uint8_t reg, std::uint8_t value) {
  using namespace escape::decoder;
  std::vector<std::uint8_t> bytes = Zeros(kPacketSize);
  escape::Put(bytes, kOperation, kWrite);
  escape::Put(bytes, kAddress, kDecoderAddress);
  escape::Put(bytes, kLength, kWriteLength);
  escape::Put(bytes, kRegister, reg);
  escape::Put(bytes, kValue, value);
  return bytes;
}

// The capture-unit register write packet (escape 10010 operation 1).
inline std::vector<std::uint8_t> UnitWritePacket(std::uint32_t reg, std::uint32_t value) {
  using namespace escape::capture_unit;
  std::vector<std::uint8_t> bytes = Zeros(kPacketSize);
  escape::Put(bytes, kSize, kPacketSize);
  escape::Put(bytes, kOperation, kWriteRegister);
  escape::Put(bytes, kRegister, reg);
  escape::Put(bytes, kValue, value);
  return bytes;
}

using Steps = std::vector<Step>;

// Steps of a run of decoder writes, from (register, value) pairs.
inline Steps DecoderSteps(std::initializer_list<std::pair<DWORD, DWORD>> writes) {
  Steps steps;
  for (auto [reg, value] : writes) steps.push_back(Step::Decoder(reg, value));
  return steps;
}

inline Steps UnitSteps(std::initializer_list<std::pair<DWORD, DWORD>> writes) {
  Steps steps;
  for (auto [reg, value] : writes) steps.push_back(Step::Unit(reg, value));
  return steps;
}

inline Steps Concat(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace orvcap_test
