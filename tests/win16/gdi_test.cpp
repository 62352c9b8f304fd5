// GDI: the one screen DC, Escape's hand-over to the display driver, and the escape's trace line.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/packets.h"
#include "support/platform_scope.h"
#include "support/scripted_display_driver.h"
#include "win16/gdi/display_driver.h"
#include "win16/gdi/gdi.h"
#include "win16/kernel/trace.h"

namespace orvcap_test {
namespace {

// Checks that only one screen DC is out at a time, that Escape goes through it to the installed
// display driver, and that an escape leaves one trace line. ScopedDisplayDriver installs a driver
// for the length of a scope, and the scripted driver gives prepared answers and records what it
// receives. The trace tests collect lines through a sink, and the EscapeTrace fixture parses them
// as JSON to check single fields. A DC left out makes the next GetDC(0) give 0, so the tests
// without a fixture release theirs.
TEST(Gdi, OneScreenDCAtATime) {
  EXPECT_EQ(GetDC(1), 0) << "only the screen has a DC";
  HDC first = GetDC(0);
  ASSERT_NE(first, 0);
  EXPECT_EQ(GetDC(0), 0) << "a second screen DC while one is out";
  EXPECT_EQ(ReleaseDC(1, first), 0);
  EXPECT_EQ(ReleaseDC(0, 0), 0);
  // This handle was not given out. A refused release leaves the real DC out, which is why
  // releasing it next still succeeds.
  EXPECT_EQ(ReleaseDC(0, static_cast<HDC>(first + 1)), 0);
  EXPECT_EQ(ReleaseDC(0, first), 1);
  EXPECT_EQ(ReleaseDC(0, first), 0) << "released twice";

  HDC second = GetDC(0);
  ASSERT_NE(second, 0);
  EXPECT_NE(second, first) << "a new GetDC hands out a new handle";
  EXPECT_EQ(ReleaseDC(0, first), 0) << "the earlier handle is stale";
  EXPECT_EQ(ReleaseDC(0, second), 1);
}

TEST(Gdi, EscapeReachesTheDriverOnlyThroughTheScreenDCThatIsOut) {
  ScriptedDisplayDriver driver;
  // Packet takes a total size and then triples of offset, width and value: here the size 36 at
  // offset 0 and operation 2 at offset 8, each four bytes wide.
  std::vector<std::uint8_t> in = Packet(36, {{0, 4, 36}, {8, 4, 2}});
  std::vector<std::uint8_t> out(36, 0);

  HDC dc = GetDC(0);
  ASSERT_NE(dc, 0);
  EXPECT_EQ(Escape(dc, 10010, 36, in.data(), out.data()), 0) << "no driver installed";
  {
    ScopedDisplayDriver installed(&driver);
    // Operation 2 will return -7 and put 0x4321 at output offset 20, low byte first, so out[20] is
    // 0x21 and out[21] is 0x43.
    driver.AnswerUnit(2, -7).Output(20, 0x4321);
    EXPECT_EQ(Escape(dc, 10010, 36, in.data(), out.data()), -7);
    EXPECT_EQ(out[20], 0x21);
    EXPECT_EQ(out[21], 0x43);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].in, in);

    // The calls from here on must be turned away before they reach the driver, which the final
    // call count of 1 confirms.
    EXPECT_EQ(Escape(static_cast<HDC>(dc + 4), 10010, 36, in.data(), out.data()), 0) << "not the DC that is out";
    EXPECT_EQ(Escape(dc, 10010, -1, in.data(), out.data()), 0) << "negative size";
    EXPECT_EQ(Escape(dc, 10010, 36, nullptr, out.data()), 0) << "no input packet";
    EXPECT_EQ(Escape(dc, 10010, 36, in.data(), nullptr), 0) << "no output buffer";
    ASSERT_EQ(ReleaseDC(0, dc), 1);
    EXPECT_EQ(Escape(dc, 10010, 36, in.data(), out.data()), 0) << "released DC";
    EXPECT_EQ(driver.CallCount(), 1u);
  }
}

// A display driver that records what GDI hands its trace hook, and adds one field of its own.
class DescribingDriver : public win16::DisplayDriver {
 public:
  // The byte written here lets the test tell that the trace hook sees the buffer after the escape
  // and not before. The empty check protects out[0].
  INT16 Escape(INT16, std::span<const std::uint8_t>, std::span<std::uint8_t> out) override {
    if (!out.empty()) out[0] = 0x5A;
    return answer;
  }
  // Spans only view the caller's memory, so both buffers are copied to stay readable after the
  // call.
  void DescribeEscape(win16::TraceLine& line, INT16 code, std::span<const std::uint8_t> in,
                      std::span<const std::uint8_t> out, INT16 result) const override {
    described.push_back({code, {in.begin(), in.end()}, {out.begin(), out.end()}, result});
    line.Arg("described", code);
  }
  struct Call {
    INT16 code;
    std::vector<std::uint8_t> in, out;
    INT16 result;
  };
  INT16 answer = 3;
  // Mutable because DescribeEscape is const but has to append to it.
  mutable std::vector<Call> described;
};

// A display driver that describes nothing: GDI knows no packet of its own.
class PlainDriver : public win16::DisplayDriver {
 public:
  // DescribeEscape is not overridden, so the inherited one applies; the test expects no register
  // field from it.
  INT16 Escape(INT16, std::span<const std::uint8_t>, std::span<std::uint8_t>) override { return 1; }
};

TEST(Gdi, TheInstalledDriverDescribesItsEscapeBetweenTheBuffersAndTheResult) {
  std::vector<std::string> lines;
  win16::StartTraceSink([&](const std::string& line) { lines.push_back(line); });
  HDC dc = GetDC(0);
  ASSERT_NE(dc, 0);
  std::vector<std::uint8_t> in = UnitWritePacket(144, 9), out(in.size(), 0);
  {
    DescribingDriver driver;
    ScopedDisplayDriver installed(&driver);
    // GetDC has written a trace line of its own, so the list is emptied to leave just the
    // escape's.
    lines.clear();
    EXPECT_EQ(Escape(dc, 10010, 36, in.data(), out.data()), 3);
    ASSERT_EQ(driver.described.size(), 1u);
    EXPECT_EQ(driver.described[0].code, 10010);
    EXPECT_EQ(driver.described[0].in, in);
    EXPECT_EQ(driver.described[0].out[0], 0x5A) << "the output buffer as the escape left it";
    EXPECT_EQ(driver.described[0].result, 3);
    ASSERT_EQ(lines.size(), 1u);
    // Buffers are traced in hex, two digits a byte: 0x5A and the untouched zero after it read
    // 5a00.
    EXPECT_NE(lines[0].find(R"("out":"5a00)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("described":10010,"result":3})"), std::string::npos) << lines[0];

    // The packet is described even where the driver did not carry it out.
    driver.answer = 7;
    lines.clear();
    // The wrong DC keeps the call from the driver, so the result is 0 and not the 7 it would have
    // answered, yet the driver still describes the packet.
    EXPECT_EQ(Escape(static_cast<HDC>(dc + 4), 10010, 36, in.data(), out.data()), 0);
    ASSERT_EQ(driver.described.size(), 2u);
    EXPECT_EQ(driver.described[1].result, 0);
  }
  for (bool installedPlain : {true, false}) {
    SCOPED_TRACE(installedPlain ? "a driver without descriptions" : "no driver");
    PlainDriver plain;
    // The second pass installs a null pointer, which puts GDI without a driver through the same
    // checks.
    ScopedDisplayDriver installed(installedPlain ? &plain : nullptr);
    lines.clear();
    Escape(dc, 10010, 36, in.data(), out.data());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(R"("register")"), std::string::npos) << "GDI names no field: " << lines[0];
    // The packet begins with its size, 36, as four bytes with the low one first: 24 00 00 00.
    EXPECT_NE(lines[0].find(R"("in":"24000000)"), std::string::npos) << lines[0];
  }
  ReleaseDC(0, dc);
  // The sink refers to the local lines, so it must stop before they go out of scope.
  win16::StopTrace();
}

// Holds a trace sink, an installed scripted driver and the screen DC for the length of a test.
// Tests script the driver's answer first, then call Send, and read the returned line with Int and
// Text.
class EscapeTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::StartTraceSink([this](const std::string& line) { lines.push_back(line); });
    dc = GetDC(0);
    ASSERT_NE(dc, 0);
  }

  // Sends one escape and gives its trace line, parsed.
  JsonValue Send(INT16 code, std::vector<std::uint8_t> in) {
    // The output starts out zeroed and as long as the packet, so bytes the driver leaves alone
    // appear as zeros in the trace.
    std::vector<std::uint8_t> out(in.size(), 0);
    lines.clear();
    Escape(dc, code, static_cast<INT16>(in.size()), in.data(), out.data());
    EXPECT_EQ(lines.size(), 1u);
    // EXPECT_EQ records a failure but goes on; without this check lines.back() would read from an
    // empty vector.
    if (lines.empty()) return {};
    std::optional<JsonValue> line = ParseJson(lines.back());
    EXPECT_TRUE(line) << lines.back();
    return line.value_or(JsonValue{});
  }

  // A missing key is reported by name and gives -999999, which no test here expects, so the
  // caller's comparison fails as well.
  static long long Int(const JsonValue& line, const char* key) {
    const JsonValue* v = line.Find(key);
    EXPECT_TRUE(v != nullptr && v->IsInteger()) << key;
    return v != nullptr ? v->Integer() : -999999;
  }
  // A missing key is reported and gives an empty string; calling substr on that with a later
  // offset would throw.
  static std::string Text(const JsonValue& line, const char* key) {
    const JsonValue* v = line.Find(key);
    EXPECT_TRUE(v != nullptr && v->kind == JsonValue::Kind::String) << key;
    return v != nullptr ? v->text : "";
  }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  ScriptedDisplayDriver driver;
  // Declared after driver, so it is destroyed before the object it points to.
  ScopedDisplayDriver installed{&driver};
  std::vector<std::string> lines;
  HDC dc = 0;
};

TEST_F(EscapeTrace, DecoderTransferByName) {
  JsonValue line = Send(10004, DecoderWritePacket(0x0C, 0xD8));
  EXPECT_EQ(Text(line, "call"), "Escape");
  EXPECT_EQ(Int(line, "code"), 10004);
  EXPECT_EQ(Int(line, "operation"), 1);
  EXPECT_EQ(Int(line, "address"), 0x88);
  EXPECT_EQ(Int(line, "register"), 0x0C);
  EXPECT_EQ(Int(line, "value"), 0xD8);
  EXPECT_EQ(Int(line, "result"), 1);
  std::string in = Text(line, "in");
  EXPECT_EQ(in.size(), 2u * 288);
  // Character 16 is byte 8: 01000000 is operation 1 with its low byte first, 88 is the address,
  // and the last two bytes are register 0c and value d8.
  EXPECT_EQ(in.substr(16, 18), "010000008800020cd8");
  EXPECT_EQ(Text(line, "out"), std::string(2 * 288, '0'));
}

TEST_F(EscapeTrace, CaptureUnitAcquireCarriesTheGrantedHandle) {
  driver.AnswerUnit(2, 1).Output(20, 0x99);
  JsonValue line = Send(10010, Packet(36, {{0, 4, 36}, {8, 4, 2}}));
  EXPECT_EQ(Int(line, "operation"), 2);
  EXPECT_EQ(Int(line, "handle"), 0x99);
  // Character 40 is byte 20, where the driver put the handle 0x99, low byte first.
  EXPECT_EQ(Text(line, "out").substr(40, 8), "99000000");

  JsonValue write = Send(10010, UnitWritePacket(144, 0x209));
  EXPECT_EQ(Int(write, "operation"), 1);
  EXPECT_EQ(Int(write, "register"), 144);
  EXPECT_EQ(Int(write, "value"), 0x209);
}

TEST_F(EscapeTrace, CaptureFrameCommandWithItsRectanglesAndTime) {
  driver.AnswerCommand(4, 1).Output(104, 4000);
  // The packet holds each rectangle as left, right, top, bottom, while the trace gives left, top,
  // right, bottom: 0, 320, 0, 240 at offsets 28 to 40 comes out as 0, 0, 320, 240. The 0xFFFFFFFF
  // at offset 44 is read as signed, so dest starts at -1.
  JsonValue line = Send(10040, Packet(108, {{8, 4, 4},
                                            {20, 4, 640},
                                            {24, 4, 0x00470000},
                                            {28, 4, 0},
                                            {32, 4, 320},
                                            {36, 4, 0},
                                            {40, 4, 240},
                                            {44, 4, 0xFFFFFFFF},
                                            {48, 4, 330},
                                            {52, 4, 20},
                                            {56, 4, 260},
                                            {76, 4, 1},
                                            {80, 4, 0}}));
  EXPECT_EQ(Int(line, "command"), 4);
  EXPECT_EQ(Int(line, "width"), 640);
  EXPECT_EQ(Int(line, "buffer"), 0x00470000);
  EXPECT_EQ(Int(line, "filter"), 1);
  EXPECT_EQ(Int(line, "bob"), 0);
  EXPECT_EQ(Int(line, "captureTime"), 4000);
  struct Rect {
    const char* key;
    std::vector<long long> ltrb;
  };
  for (const Rect& r : {Rect{"extin", {0, 0, 320, 240}}, Rect{"dest", {-1, 20, 330, 260}}}) {
    SCOPED_TRACE(r.key);
    const JsonValue* rect = line.Find(r.key);
    ASSERT_TRUE(rect != nullptr && rect->kind == JsonValue::Kind::Array);
    std::vector<long long> values;
    for (const JsonValue& v : rect->items) values.push_back(v.Integer());
    EXPECT_EQ(values, r.ltrb);
  }
}

TEST_F(EscapeTrace, OutputFieldsOnlyAfterSuccess) {
  // Four different values make it visible if two output fields are swapped.
  driver.AnswerCommand(3, 1).Output(88, 1).Output(92, 2).Output(96, 3).Output(100, 4);
  JsonValue window = Send(10040, Packet(108, {{8, 4, 3}, {12, 4, 370}, {16, 4, 275}}));
  EXPECT_EQ(Int(window, "width"), 370);
  EXPECT_EQ(Int(window, "height"), 275);
  EXPECT_EQ(Int(window, "windowBase"), 1);
  EXPECT_EQ(Int(window, "windowWidth"), 2);
  EXPECT_EQ(Int(window, "windowHeight"), 3);
  EXPECT_EQ(Int(window, "windowPitch"), 4);

  // The driver fills offset 104 although it answers 0, so the trace has to judge by the result and
  // not by the bytes. The same output with the answer 1 gives streamTime 77.
  driver.AnswerCommand(10, 0).Output(104, 77);
  JsonValue time = Send(10040, Packet(108, {{8, 4, 10}}));
  EXPECT_EQ(Int(time, "result"), 0);
  EXPECT_EQ(time.Find("streamTime"), nullptr);

  driver.AnswerCommand(10, 1).Output(104, 77);
  EXPECT_EQ(Int(Send(10040, Packet(108, {{8, 4, 10}})), "streamTime"), 77);
}

TEST_F(EscapeTrace, GetDCAndReleaseDCWithArgumentsAndResult) {
  // The fixture's own GetDC was traced too; after clearing, the one line left belongs to the
  // refused call.
  lines.clear();
  EXPECT_EQ(GetDC(0), 0);  // the fixture holds the DC
  ASSERT_EQ(lines.size(), 1u);
  std::optional<JsonValue> line = ParseJson(lines[0]);
  ASSERT_TRUE(line);
  EXPECT_EQ(Text(*line, "call"), "GetDC");
  EXPECT_EQ(Int(*line, "hwnd"), 0);
  EXPECT_EQ(Int(*line, "result"), 0);
}

TEST(Json, ReadsTheTraceShapesAndRejectsBrokenText) {
  std::optional<JsonValue> v = ParseJson(R"( {"a":[1,-2,3.5e1],"b":"x\"\u0041","c":true,"d":null} )");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Find("a")->items.at(1).Integer(), -2);
  EXPECT_DOUBLE_EQ(v->Find("a")->items.at(2).number, 35.0);
  EXPECT_EQ(v->Find("b")->text, "x\"A");
  EXPECT_TRUE(v->Find("c")->boolean);
  EXPECT_EQ(v->Find("d")->kind, JsonValue::Kind::Null);
  // A repeated key and text after a complete value are refused too, so a line that parses has one
  // value for each key.
  for (const char* broken :
       {"", "{", "{\"a\":}", "{\"a\":1,}", "[1 2]", "\"open", "{} x", "01x", "{'a':1}", "{\"a\":1,\"a\":2}"}) {
    EXPECT_FALSE(ParseJson(broken)) << broken;
  }
}

}  // namespace
}  // namespace orvcap_test
