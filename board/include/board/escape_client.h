// The four escapes in the capture driver's packet layouts, sent to a display driver by a host
// program without the driver module: the tool's capture session reads the decoder's status with
// it, as the driver reads it, and the board's tests and benchmarks drive the board with it,
// through the driver's bring-up sequence below.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "escape/packets.h"
#include "win16/gdi/display_driver.h"

namespace board {

class EscapeClient {
 public:
  explicit EscapeClient(win16::DisplayDriver& driver) : driver_(driver) {}

  struct Answer {
    INT16 result = 0;
    std::array<std::uint8_t, escape::decoder::kPacketSize> out{};  // as long as the longest packet
    std::uint32_t U32(escape::U32Field field) const { return escape::Get(out, field); }
    std::uint32_t U32(std::size_t offset) const { return U32(escape::U32Field{offset}); }
    bool ok() const { return escape::Succeeded(result); }
  };

  Answer DecoderWrite(std::uint8_t reg, std::uint8_t value, std::uint16_t address = escape::decoder::kDecoderAddress);
  Answer DecoderRead(std::uint8_t reg, std::uint16_t address = escape::decoder::kDecoderAddress);
  Answer DecoderProbe();
  Answer DisplayInfo();
  Answer UnitWrite(std::uint32_t reg, std::uint32_t value);
  Answer UnitAcquire();
  Answer UnitRelease(std::uint32_t handle);
  // An engine command with the given arguments.
  Answer Command(std::uint32_t command, std::initializer_list<std::pair<escape::U32Field, std::uint32_t>> args = {});
  // Any escape with a raw packet of `size` bytes (the output buffer the same size).
  Answer Raw(INT16 code, const std::uint8_t* packet, std::size_t size);

 private:
  win16::DisplayDriver& driver_;
};

// Command 4's arguments, in the order the packet carries them.
struct CaptureArgs {
  std::int32_t dibWidth = 0;
  std::uint32_t buffer = 0;
  std::int32_t extLeft = 0, extRight = 0, extTop = 0, extBottom = 0;
  std::int32_t dstLeft = 0, dstRight = 0, dstTop = 0, dstBottom = 0;
  std::uint32_t dstBits = 16, srcBits = 16, bottomUp = 1, filter = 0, bob = 0;
};
EscapeClient::Answer SendCapture(EscapeClient& client, const CaptureArgs& a);

// The escapes the capture driver sends to bring the hardware into capture: acquire and start
// the unit, reset and set up the decoder, select the input, then the standard (engine off,
// window, register set, decoder table, picture, engine on) and the capture size. Gives the unit
// handle, 0 when the unit was not granted or command 3 was refused.
struct CaptureSetUp {
  bool composite = true;
  bool pal = false;
  bool bob = false;
  std::uint8_t contrast = 108, brightness = 127, colour = 127;  // the driver's settings, 0..255
  std::uint32_t width = 640, height = 480;                      // capture size
};
std::uint32_t SetUpCapture(EscapeClient& client, const CaptureSetUp& s);
// Loads a decoder standard table as the driver writes it (PAL or NTSC), and the picture.
void LoadStandardTable(EscapeClient& client, bool pal);
void SetPicture(EscapeClient& client, std::uint8_t contrast, std::uint8_t brightness, std::uint8_t colour,
                std::uint8_t control);
// Command 4 for the whole picture of the standard into a `width` x `height` DIB at `buffer`.
EscapeClient::Answer CaptureInto(EscapeClient& client, std::uint32_t buffer, bool pal, std::int32_t width,
                                 std::int32_t height, bool filter = false);

}  // namespace board
