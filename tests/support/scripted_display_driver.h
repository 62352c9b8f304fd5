// A display driver that tests script: it records every escape it is handed and answers from
// rules the test sets, by escape code, by decoder or capture-unit operation, or by engine command.
//
//   driver.AnswerCommand(3, 1).Output(88, 0x1234);   // command 3 succeeds and writes u32 @88
//   driver.AnswerUnit(2, 1);                         // acquire succeeds, handle left 0
//   driver.FailCall(2);                              // the second escape from now answers 0
//
// Without a rule an escape answers 1 and writes nothing. A failure set by FailCall or FailAlways
// replaces the rule's result but still writes the rule's output fields, so that a test can tell
// whether the caller reads outputs of a failed escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "escape/packets.h"
#include "win16/gdi/display_driver.h"
#include "win16/kernel/types.h"

namespace orvcap_test {

// Escape codes and operations as the scripted driver sorts them.
constexpr INT16 kCodeDecoder = escape::decoder::kCode, kCodeDisplayInfo = escape::display_info::kCode,
                kCodeUnit = escape::capture_unit::kCode, kCodeEngine = escape::engine::kCode;
constexpr DWORD kOpDecoderRead = escape::decoder::kRead, kOpDecoderWrite = escape::decoder::kWrite,
                kOpDecoderProbe = escape::decoder::kProbe;
constexpr DWORD kOpUnitWrite = escape::capture_unit::kWriteRegister, kOpUnitAcquire = escape::capture_unit::kAcquire,
                kOpUnitRelease = escape::capture_unit::kRelease;
// The operation (10004, 10010) or command (10040): one field of the same place in each.
constexpr escape::U32Field kSelector = escape::engine::kCommand;
static_assert(kSelector.offset == escape::decoder::kOperation.offset &&
              kSelector.offset == escape::capture_unit::kOperation.offset);

// One escape as the driver received and answered it.
struct EscapeRecord {
  INT16 code = 0;
  std::vector<std::uint8_t> in;        // the input packet
  std::vector<std::uint8_t> outGiven;  // the output buffer as the caller handed it over
  std::vector<std::uint8_t> out;       // the output buffer after the driver's answer
  INT16 result = 0;

  // A field of the input packet (0 when the packet is shorter).
  template <typename T>
  T In(escape::Field<T> field) const {
    return escape::Get(in, field);
  }
  DWORD InU32(unsigned offset) const;
  BYTE InByte(unsigned offset) const;
  // The operation or command (0 when the packet is shorter).
  DWORD Selector() const;
};

// One escape reduced to what it asked for, for comparing whole sequences.
struct Step {
  enum class Kind {
    DecoderWrite,
    DecoderRead,
    DecoderProbe,
    DisplayInfo,
    UnitWrite,
    UnitAcquire,
    UnitRelease,
    Command,
    Other
  };
  Kind kind = Kind::Other;
  DWORD a = 0;  // register, handle, command or code
  DWORD b = 0;  // value

  static Step Decoder(DWORD reg, DWORD value) { return {Kind::DecoderWrite, reg, value}; }
  static Step Unit(DWORD reg, DWORD value) { return {Kind::UnitWrite, reg, value}; }
  static Step Command(DWORD command) { return {Kind::Command, command, 0}; }
  friend bool operator==(const Step&, const Step&) = default;
};
std::ostream& operator<<(std::ostream& os, const Step& step);

class ScriptedDisplayDriver : public win16::DisplayDriver {
 public:
  // The answer of one rule: a result and output fields to write.
  class Answer {
   public:
    Answer& Result(INT16 result);
    Answer& Output(unsigned offset, DWORD value);  // a u32, little-endian
    Answer& Output(escape::U32Field field, DWORD value);
    Answer& Output(escape::U8Field field, BYTE value);
    Answer& OutputByte(unsigned offset, BYTE value);

   private:
    friend class ScriptedDisplayDriver;
    struct Field {
      unsigned offset;
      unsigned width;
      DWORD value;
    };
    INT16 result_ = 1;
    std::vector<Field> outputs_;
  };

  // Rules; setting a rule again replaces it. The most specific rule that matches wins.
  Answer& AnswerCode(INT16 code, INT16 result);
  Answer& AnswerDecoder(DWORD operation, INT16 result);  // escape 10004
  Answer& AnswerUnit(DWORD operation, INT16 result);     // escape 10010
  Answer& AnswerCommand(DWORD command, INT16 result);    // escape 10040
  // The n-th escape from now (1: the next one) answers `result`.
  void FailCall(std::size_t n, INT16 result = 0);
  // Every escape answers `result`, until ClearRules.
  void FailAlways(INT16 result = 0);
  void ClearRules();
  void ClearRecords();

  INT16 Escape(INT16 code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  // Traces the packets by name as the board does.
  void DescribeEscape(win16::TraceLine& line, INT16 code, std::span<const std::uint8_t> in,
                      std::span<const std::uint8_t> out, INT16 result) const override;

  std::vector<EscapeRecord> Records() const;
  std::size_t CallCount() const;
  std::vector<Step> Steps() const;
  // Escape 10004 operation 1, as (register, value).
  std::vector<std::pair<DWORD, DWORD>> DecoderWrites() const;
  // Escape 10010 operation 1, as (register, value).
  std::vector<std::pair<DWORD, DWORD>> UnitRegisterWrites() const;
  // The command of every escape 10040.
  std::vector<DWORD> EngineCommands() const;
  // The last record of an engine command, if one was sent.
  std::optional<EscapeRecord> LastCommand(DWORD command) const;

 private:
  const Answer* FindRule(INT16 code, std::span<const std::uint8_t> in) const;

  mutable std::mutex mutex_;
  std::map<INT16, Answer> byCode_;
  std::map<DWORD, Answer> byDecoderOp_, byUnitOp_, byCommand_;
  std::vector<std::pair<std::size_t, INT16>> failAt_;  // absolute call numbers
  std::optional<INT16> failAlways_;
  std::size_t calls_ = 0;
  std::vector<EscapeRecord> records_;
};

// Installs a display driver for the lifetime of the object and puts the previous one back.
class ScopedDisplayDriver {
 public:
  explicit ScopedDisplayDriver(win16::DisplayDriver* driver);
  ~ScopedDisplayDriver();
  ScopedDisplayDriver(const ScopedDisplayDriver&) = delete;
  ScopedDisplayDriver& operator=(const ScopedDisplayDriver&) = delete;

 private:
  win16::DisplayDriver* previous_;
};

}  // namespace orvcap_test
