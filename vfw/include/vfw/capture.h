// The capture runtime's API: an installed driver, its channels, frame buffers in segmented
// memory, single frames and streams. Every message goes to the driver's DRIVERPROC under the
// entry lock; every structure the driver sees lives in segmented memory and is passed as a far
// pointer, as the VfW runtime passes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vfw/result.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/types.h"

namespace vfw {

// A frame buffer and its VIDEOHDR, both in segmented memory; owned by the application.
class FrameBuffer {
 public:
  static Result<std::unique_ptr<FrameBuffer>> Allocate(DWORD length);
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  FARPTR HeaderPointer() const { return header_.base; }
  VIDEOHDR& Header() const { return *reinterpret_cast<VIDEOHDR*>(header_.host); }
  // The bytes the driver filled (dwBytesUsed of them).
  std::span<const std::uint8_t> Frame() const;
  DWORD Length() const { return data_.size; }

 private:
  FrameBuffer() = default;
  win16::Block header_;
  win16::Block data_;
};

class Channel;

class Driver {
 public:
  // Loads the driver module and sends DRV_LOAD and DRV_ENABLE.
  static Result<std::unique_ptr<Driver>> Load(const std::string& path);
  // DRV_DISABLE, DRV_FREE, and the module is unloaded. Channels must be closed before.
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // DRV_OPEN with a VIDEO_OPEN_PARMS for the channel type; the error is the driver's dwError.
  Result<std::unique_ptr<Channel>> Open(DWORD channelType);
  // Sends a message as it stands.
  LRESULT Send(DWORD driverId, UINT message, LPARAM lParam1, LPARAM lParam2);
  win16::LoadedModule& Module() { return *module_; }

 private:
  Driver() = default;
  std::unique_ptr<win16::LoadedModule> module_;
};

// What a stream's callback is told.
struct StreamEvent {
  UINT message = 0;               // MM_DRVM_OPEN, _CLOSE, _DATA, _ERROR
  FrameBuffer* buffer = nullptr;  // MM_DRVM_DATA: the buffer handed back
  DWORD param1 = 0;               // MM_DRVM_ERROR: frames skipped so far
};
// Runs inside the driver's entry (for frames, inside the frame event): brief work only.
using StreamCallback = std::function<void(const StreamEvent&)>;

class Stream;

class Channel {
 public:
  // DRV_CLOSE if still open; a refused close is given up.
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  DWORD Type() const { return type_; }
  DWORD Id() const { return id_; }
  // DRV_CLOSE; DV_ERR_STILLPLAYING while the channel streams.
  Result<void> Close();

  Result<BITMAPINFOHEADER> GetFormat();
  Result<void> SetFormat(const BITMAPINFOHEADER& format);
  // `flags` VIDEO_CONFIGURE_CURRENT, _MIN or _MAX.
  Result<RECT> GetRect(bool source, DWORD flags = VIDEO_CONFIGURE_CURRENT);
  Result<void> SetRect(bool source, const RECT& rect);
  Result<CHANNEL_CAPS> Caps();
  Result<std::string> ErrorText(DWORD error);
  // DVM_DIALOG; with `query` only asks whether the channel has a dialog.
  Result<void> Dialog(HWND owner, bool query);
  // DVM_FRAME into `buffer`.
  Result<void> Frame(FrameBuffer& buffer);
  // DVM_STREAM_INIT with a DCB_FUNCTION callback.
  Result<std::unique_ptr<Stream>> InitStream(DWORD microSecPerFrame, StreamCallback callback);
  // Sends a message with the channel's identifier.
  DWORD Send(UINT message, LPARAM lParam1 = 0, LPARAM lParam2 = 0);

 private:
  friend class Driver;
  Channel(Driver& driver, DWORD type, DWORD id) : driver_(driver), type_(type), id_(id) {}
  Result<void> Configure(UINT message, DWORD flags, void* data, DWORD size, DWORD* returned, const char* what);
  Driver& driver_;
  DWORD type_;
  DWORD id_;
};

class Stream {
 public:
  // DVM_STREAM_RESET and DVM_STREAM_FINI if still initialised.
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  Result<void> AddBuffer(FrameBuffer& buffer);
  Result<void> Start();
  Result<void> Stop();
  Result<void> Reset();
  Result<void> Fini();
  struct ErrorReport {
    DWORD error = 0;    // DV_ERR_NO_BUFFERS when frames were skipped
    DWORD skipped = 0;  // frames skipped since the last query
  };
  Result<ErrorReport> GetError();
  // The stream time in milliseconds.
  Result<DWORD> GetPosition();

 private:
  friend class Channel;
  Stream(Channel& channel, StreamCallback callback);
  static void Trampoline(HDRVR device, UINT message, DWORD user, DWORD param1, DWORD param2);
  void Deliver(UINT message, DWORD param1);
  // The block GetError and GetPosition hand the driver, cleared; made at the first query and kept
  // for the stream's life, so that the queries a client makes every frame allocate nothing.
  std::uint8_t* QueryBlock();
  Channel& channel_;
  StreamCallback callback_;
  FARPTR procedure_ = 0;
  DWORD key_ = 0;
  bool initialised_ = false;
  std::vector<FrameBuffer*> buffers_;  // added and not yet handed back
  win16::Block query_;                 // see QueryBlock
};

}  // namespace vfw
