// The board's description of the capture driver's escapes in their trace lines: output fields
// only after a success, and nothing for a packet too short for its layout or for another code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/display_info.h"
#include "board_fixture.h"
#include "escape/packets.h"
#include "support/trace_capture.h"

namespace orvcap_test {
namespace {

using orvcap_test::TraceField;

// The trace line of one escape described by the board's installed display driver.
std::string Described(const board::Board& board, INT16 code, const std::vector<std::uint8_t>& in,
                      const std::vector<std::uint8_t>& out, INT16 result) {
  // The capture exists before the line is made, so the line is certain to be caught.
  orvcap_test::TraceCapture trace;
  win16::TraceLine line("Escape");
  board.DescribeEscape(line, code, in, out, result);
  // The result is added last, after the description has put in its fields, and completes the line.
  line.Result(result);
  // If nothing was traced, the empty string lets the caller's ASSERT_FALSE report it instead of
  // reading from an empty list.
  return trace.Lines().empty() ? std::string() : trace.Lines().back();
}

// Builds a packet that is zero except for the field selecting the operation or command; callers
// add further fields themselves.
std::vector<std::uint8_t> Packet(std::size_t size, escape::U32Field selectorField, std::uint32_t selector) {
  std::vector<std::uint8_t> bytes(size, 0);
  escape::Put(bytes, selectorField, selector);
  return bytes;
}

TEST_F(BoardTest, EscapesAreDescribedByNameWithOutputsOnlyAfterSuccess) {
  namespace d = escape::decoder;
  std::vector<std::uint8_t> read = Packet(d::kPacketSize, d::kOperation, d::kRead);
  // Register 0x0C must appear in the trace as decimal 12, and the reply 0xD8 set below as 216.
  escape::Put(read, d::kRegister, 0x0C);
  std::vector<std::uint8_t> reply(d::kPacketSize, 0);
  escape::Put(reply, d::kReply, 0xD8);
  std::vector<std::uint8_t> info(escape::display_info::kPacketSize, 0);
  std::vector<std::uint8_t> block(escape::display_info::kPacketSize, 0);
  // The span has a fixed extent, so the block must be exactly kDisplayInfoSize bytes long.
  board::FillDisplayInfo(std::span<std::uint8_t, board::kDisplayInfoSize>(block.data(), block.size()));
  namespace e = escape::engine;
  std::vector<std::uint8_t> time = Packet(e::kPacketSize, e::kCommand, e::kStreamTime);
  std::vector<std::uint8_t> timeOut(e::kPacketSize, 0);
  escape::Put(timeOut, e::kOutTime, 1234);

  struct Case {
    const char* name;
    INT16 code;
    std::vector<std::uint8_t> in, out;
    INT16 result;
    const char* field;
    std::string value;  // empty: the field is absent
  };
  // Rows with the same packets and a different result separate inputs from outputs: the refused
  // read still names its register, but not its data. A result of -1 counts as refused just like 0.
  // The short packet is the valid one with its last byte cut off, so its length alone removes the
  // fields.
  const std::vector<Case> cases = {
      {"decoder read", d::kCode, read, reply, 1, "data", "216"},
      {"decoder read refused", d::kCode, read, reply, 0, "data", ""},
      {"decoder read, its register", d::kCode, read, reply, 0, "register", "12"},
      {"decoder probe", d::kCode, Packet(d::kPacketSize, d::kOperation, d::kProbe), reply, 1, "present", "216"},
      {"decoder packet one byte short", d::kCode, std::vector<std::uint8_t>(read.begin(), read.end() - 1),
       std::vector<std::uint8_t>(reply.begin(), reply.end() - 1), 1, "operation", ""},
      {"display information", escape::display_info::kCode, info, block, 1, "vendorKey", board::kVendorKeyName},
      {"display information refused", escape::display_info::kCode, info, block, -1, "vendorKey", ""},
      {"stream time", e::kCode, time, timeOut, 1, "streamTime", "1234"},
      {"stream time refused", e::kCode, time, timeOut, 0, "streamTime", ""},
      {"another code", 10005, read, reply, 1, "operation", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = Described(board_, c.code, c.in, c.out, c.result);
    // A line is expected even for the short packet and the foreign code; only the fields are
    // missing from it.
    ASSERT_FALSE(line.empty());
    // TraceField gives an empty string for an absent field, so one comparison handles both kinds
    // of row.
    EXPECT_EQ(TraceField(line, c.field), c.value) << line;
  }
}

}  // namespace
}  // namespace orvcap_test
