/*
 * Stands in for the display driver in tests: it answers each escape from rules set beforehand and
 * records the request and the reply. Escape looks up a rule, writes its output fields, lets any
 * planned failure replace the result, and then stores the record. The query methods work on copies
 * of those records, most of them through Steps, which reduces a packet to the few values a test
 * compares. One mutex guards rules, records and the call counter, since calls may come from
 * another thread than the test's.
 */
#include "support/scripted_display_driver.h"

#include <algorithm>

#include "board/escape_trace.h"

namespace orvcap_test {
namespace {

// The packet must be long enough to hold the selector; FindRule checks that first.
DWORD SelectorOfPacket(std::span<const std::uint8_t> in) { return escape::Get(in, kSelector); }

// Reduces a record to its kind and at most two values. Operations not listed for the decoder and
// the unit leave the switch and become Other, so they still show up in a comparison of steps.
Step StepOf(const EscapeRecord& r) {
  DWORD op = r.Selector();
  switch (r.code) {
    case kCodeDecoder:
      if (op == kOpDecoderWrite) {
        return {Step::Kind::DecoderWrite, r.In(escape::decoder::kRegister), r.In(escape::decoder::kValue)};
      }
      if (op == kOpDecoderRead) return {Step::Kind::DecoderRead, r.In(escape::decoder::kRegister), 0};
      if (op == kOpDecoderProbe) return {Step::Kind::DecoderProbe, 0, 0};
      break;
    case kCodeDisplayInfo:
      return {Step::Kind::DisplayInfo, 0, 0};
    case kCodeUnit:
      if (op == kOpUnitWrite) {
        return {Step::Kind::UnitWrite, r.In(escape::capture_unit::kRegister), r.In(escape::capture_unit::kValue)};
      }
      if (op == kOpUnitAcquire) return {Step::Kind::UnitAcquire, 0, 0};
      if (op == kOpUnitRelease) return {Step::Kind::UnitRelease, r.In(escape::capture_unit::kHandle), 0};
      break;
    case kCodeEngine:
      return {Step::Kind::Command, op, 0};
    default:
      break;
  }
  // Going through WORD keeps a negative code to 16 bits: -1 shows as 65535, not as 4294967295.
  return {Step::Kind::Other, static_cast<DWORD>(static_cast<WORD>(r.code)), op};
}

}  // namespace

DWORD EscapeRecord::InU32(unsigned offset) const { return In(escape::U32Field{offset}); }
BYTE EscapeRecord::InByte(unsigned offset) const { return In(escape::U8Field{offset}); }
DWORD EscapeRecord::Selector() const { return In(kSelector); }

// Gives readable test failures, such as "decoder write 0xe = 0x1". The hex branches set the stream
// back to decimal, which the branches that print plain numbers rely on.
std::ostream& operator<<(std::ostream& os, const Step& step) {
  switch (step.kind) {
    case Step::Kind::DecoderWrite:
      return os << "decoder write 0x" << std::hex << step.a << " = 0x" << step.b << std::dec;
    case Step::Kind::DecoderRead:
      return os << "decoder read 0x" << std::hex << step.a << std::dec;
    case Step::Kind::DecoderProbe:
      return os << "decoder probe";
    case Step::Kind::DisplayInfo:
      return os << "display info";
    case Step::Kind::UnitWrite:
      return os << "unit register " << step.a << " = 0x" << std::hex << step.b << std::dec;
    case Step::Kind::UnitAcquire:
      return os << "unit acquire";
    case Step::Kind::UnitRelease:
      return os << "unit release " << step.a;
    case Step::Kind::Command:
      return os << "command " << step.a;
    case Step::Kind::Other:
      break;
  }
  return os << "escape " << step.a << " selector " << step.b;
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::Answer::Result(INT16 result) {
  result_ = result;
  return *this;
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::Answer::Output(unsigned offset, DWORD value) {
  // Fields are written in the order they were added, so a later one wins where two overlap.
  outputs_.push_back({offset, 4, value});
  return *this;
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::Answer::Output(escape::U32Field field, DWORD value) {
  return Output(static_cast<unsigned>(field.offset), value);
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::Answer::Output(escape::U8Field field, BYTE value) {
  return OutputByte(static_cast<unsigned>(field.offset), value);
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::Answer::OutputByte(unsigned offset, BYTE value) {
  outputs_.push_back({offset, 1, value});
  return *this;
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::AnswerCode(INT16 code, INT16 result) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier rule for this code, its outputs included. The lock is released on return,
  // before chained Output calls run, so complete a rule before another thread can reach Escape.
  return byCode_[code] = Answer{}.Result(result);
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::AnswerDecoder(DWORD operation, INT16 result) {
  std::lock_guard lock(mutex_);
  return byDecoderOp_[operation] = Answer{}.Result(result);
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::AnswerUnit(DWORD operation, INT16 result) {
  std::lock_guard lock(mutex_);
  return byUnitOp_[operation] = Answer{}.Result(result);
}

ScriptedDisplayDriver::Answer& ScriptedDisplayDriver::AnswerCommand(DWORD command, INT16 result) {
  std::lock_guard lock(mutex_);
  return byCommand_[command] = Answer{}.Result(result);
}

void ScriptedDisplayDriver::FailCall(std::size_t n, INT16 result) {
  std::lock_guard lock(mutex_);
  // Counts from the calls already made: after three calls, n = 1 fails the fourth. With n = 0 the
  // number has already passed and nothing fails.
  failAt_.emplace_back(calls_ + n, result);
}

void ScriptedDisplayDriver::FailAlways(INT16 result) {
  std::lock_guard lock(mutex_);
  // Stays in force until ClearRules and outranks both rules and FailCall.
  failAlways_ = result;
}

// Records and the call counter stay as they are.
void ScriptedDisplayDriver::ClearRules() {
  std::lock_guard lock(mutex_);
  byCode_.clear();
  byDecoderOp_.clear();
  byUnitOp_.clear();
  byCommand_.clear();
  failAt_.clear();
  failAlways_.reset();
}

void ScriptedDisplayDriver::ClearRecords() {
  std::lock_guard lock(mutex_);
  // The call counter runs on, so failures planned with FailCall still hit the intended call.
  records_.clear();
}

// A rule for the operation or command in the packet wins over one for the whole code; a packet too
// short for a selector can only match the latter. The pointer leads into the rule maps, so the
// caller must hold the mutex while using it.
const ScriptedDisplayDriver::Answer* ScriptedDisplayDriver::FindRule(INT16 code,
                                                                     std::span<const std::uint8_t> in) const {
  const std::map<DWORD, Answer>* specific = nullptr;
  if (code == kCodeDecoder) specific = &byDecoderOp_;
  if (code == kCodeUnit) specific = &byUnitOp_;
  if (code == kCodeEngine) specific = &byCommand_;
  if (specific != nullptr && escape::Fits(in, kSelector)) {
    auto it = specific->find(SelectorOfPacket(in));
    if (it != specific->end()) return &it->second;
  }
  auto it = byCode_.find(code);
  return it != byCode_.end() ? &it->second : nullptr;
}

INT16 ScriptedDisplayDriver::Escape(INT16 code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::lock_guard lock(mutex_);
  std::size_t call = ++calls_;
  EscapeRecord record;
  record.code = code;
  // Both buffers are copied before a rule writes anything, so the record shows what the caller
  // passed in even if the two share memory.
  record.in.assign(in.begin(), in.end());
  record.outGiven.assign(out.begin(), out.end());

  // With no rule, the call succeeds with 1 and leaves the output untouched.
  INT16 result = 1;
  if (const Answer* rule = FindRule(code, in)) {
    result = rule->result_;
    for (const Answer::Field& field : rule->outputs_) {
      // A field that does not fit is left out whole, never cut: four bytes at offset 8 need 12, so
      // a 10-byte buffer gets none of them.
      if (field.offset + field.width > out.size()) continue;
      for (unsigned i = 0; i < field.width; ++i) {
        // Lowest byte first: 0x55 in four bytes becomes 55 00 00 00.
        out[field.offset + i] = static_cast<std::uint8_t>(field.value >> (8 * i));
      }
    }
  }
  // Failures replace only the result; the rule's outputs have already been written. If one call
  // was planned twice, the first entry counts.
  auto failure = std::find_if(failAt_.begin(), failAt_.end(), [&](const auto& f) { return f.first == call; });
  if (failure != failAt_.end()) result = failure->second;
  if (failAlways_) result = *failAlways_;

  record.out.assign(out.begin(), out.end());
  record.result = result;
  records_.push_back(std::move(record));
  return result;
}

void ScriptedDisplayDriver::DescribeEscape(win16::TraceLine& line, INT16 code, std::span<const std::uint8_t> in,
                                           std::span<const std::uint8_t> out, INT16 result) const {
  // Uses the board's own description, so trace lines read the same with this driver. No member is
  // touched, hence no lock.
  board::DescribeEscape(line, code, in, out, result);
}

std::vector<EscapeRecord> ScriptedDisplayDriver::Records() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can go through it while further escapes arrive.
  return records_;
}

std::size_t ScriptedDisplayDriver::CallCount() const {
  std::lock_guard lock(mutex_);
  // Includes calls whose records ClearRecords has dropped.
  return calls_;
}

std::vector<Step> ScriptedDisplayDriver::Steps() const {
  std::vector<Step> steps;
  // Records takes the lock itself, so this method must not hold it already.
  for (const EscapeRecord& r : Records()) steps.push_back(StepOf(r));
  return steps;
}

std::vector<std::pair<DWORD, DWORD>> ScriptedDisplayDriver::DecoderWrites() const {
  std::vector<std::pair<DWORD, DWORD>> writes;
  for (const Step& s : Steps()) {
    if (s.kind == Step::Kind::DecoderWrite) writes.emplace_back(s.a, s.b);
  }
  return writes;
}

std::vector<std::pair<DWORD, DWORD>> ScriptedDisplayDriver::UnitRegisterWrites() const {
  std::vector<std::pair<DWORD, DWORD>> writes;
  for (const Step& s : Steps()) {
    if (s.kind == Step::Kind::UnitWrite) writes.emplace_back(s.a, s.b);
  }
  return writes;
}

std::vector<DWORD> ScriptedDisplayDriver::EngineCommands() const {
  std::vector<DWORD> commands;
  for (const Step& s : Steps()) {
    if (s.kind == Step::Kind::Command) commands.push_back(s.a);
  }
  return commands;
}

// Searches from the newest record back and returns a copy with the full packets, for tests that
// need more than a Step holds. Empty if the command is not among the records kept.
std::optional<EscapeRecord> ScriptedDisplayDriver::LastCommand(DWORD command) const {
  std::vector<EscapeRecord> records = Records();
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->code == kCodeEngine && it->Selector() == command) return *it;
  }
  return std::nullopt;
}

// Keeps what was installed before and puts it back at the end, so nested scopes must end in
// reverse order. The driver is not owned and must outlive the scope.
ScopedDisplayDriver::ScopedDisplayDriver(win16::DisplayDriver* driver)
    : previous_(win16::InstallDisplayDriver(driver)) {}

ScopedDisplayDriver::~ScopedDisplayDriver() { win16::InstallDisplayDriver(previous_); }

}  // namespace orvcap_test
