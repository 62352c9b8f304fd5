// A fixture for single-frame and stream capture: the hardware fixture, the virtual clock, client
// headers and buffers in segmented memory, and a DCB_FUNCTION client that records its callbacks.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "capture/stream.h"
#include "state/driver_state.h"
#include "support/hardware_fixture.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/far_proc.h"
#include "win16/kernel/memory.h"

namespace orvcap_test {

// One callback as the client saw it, with the header's state at that moment.
struct ClientCall {
  HDRVR device;
  UINT message;
  DWORD user;
  DWORD param1;
  DWORD flags = 0, bytesUsed = 0, timeCaptured = 0;  // of the header in param1, for MM_DRVM_DATA
  DWORD framesCapturedThen = 0;
};

inline std::vector<ClientCall> clientCalls;

inline void RecordClientCall(HDRVR device, UINT message, DWORD user, DWORD param1, DWORD param2) {
  EXPECT_EQ(param2, 0u) << "the second parameter of every callback is 0";
  ClientCall call{device, message, user, param1};
  if (message == MM_DRVM_DATA) {
    if (auto* hdr = FarPtrTo<VIDEOHDR>(param1)) {
      call.flags = hdr->dwFlags;
      call.bytesUsed = hdr->dwBytesUsed;
      call.timeCaptured = hdr->dwTimeCaptured;
    }
  }
  call.framesCapturedThen = DriverState.FramesCaptured;
  clientCalls.push_back(call);
}

struct ClientHeader {
  FARPTR far = 0;
  VIDEOHDR* hdr = nullptr;
  win16::Block data;
};

class CaptureTest : public HardwareTest {
 protected:
  static constexpr DWORD kClientUser = 0xC0FFEE;
  static constexpr WORD kDevice = 0x77;

  void SetUp() override {
    HardwareTest::SetUp();
    win16::SetClockMode(win16::ClockMode::Virtual);
    clientCalls.clear();
    callback_ = win16::RegisterFarProc(&RecordClientCall);
    SetImage(40, 30, 4800);
  }
  void SetImage(LONG width, LONG height, DWORD sizeImage) {
    BITMAPINFOHEADER& f = DriverState.CaptureFormat;
    f = BITMAPINFOHEADER{40, width, height, 1, 16, BI_RGB, sizeImage, 0, 0, 0, 0};
    DriverState.CaptureDestRect = RECT{0, 0, static_cast<INT16>(width), static_cast<INT16>(height)};
  }
  // A header in a block of its own with a buffer of `length` bytes.
  ClientHeader Header(DWORD length, DWORD flags = VHDR_PREPARED) {
    ClientHeader h;
    win16::Block header = win16::AllocBlock(sizeof(VIDEOHDR));
    h.data = win16::AllocBlock(length);
    h.far = header.base;
    h.hdr = reinterpret_cast<VIDEOHDR*>(header.host);
    h.hdr->lpData = h.data.base;
    h.hdr->dwBufferLength = length;
    h.hdr->dwFlags = flags;
    return h;
  }
  FARPTR Far(const win16::Block& b) { return b.base; }
  // A client block; the platform's reset frees it after the test.
  win16::Block Client(DWORD size) { return win16::AllocBlock(size); }
  // Stream parameters in client memory, with the recording function as the callback.
  FARPTR StreamParms(DWORD microSecPerFrame, bool withCallback = true) {
    win16::Block b = Client(sizeof(VIDEO_STREAM_INIT_PARMS));
    auto* p = reinterpret_cast<VIDEO_STREAM_INIT_PARMS*>(b.host);
    p->dwMicroSecPerFrame = microSecPerFrame;
    p->dwCallback = withCallback ? callback_ : 0;
    p->dwCallbackInst = kClientUser;
    p->dwFlags = CALLBACK_FUNCTION;
    p->hVideo = 0xABCD0000u | kDevice;
    return b.base;
  }
  // The engine's answer to the next stream-time reads.
  void StreamTimeIs(DWORD ms) { driver.AnswerCommand(10, 1).Output(104, ms); }

  FARPTR callback_ = 0;
};

}  // namespace orvcap_test
