// The driver's stream behind the camera node, run on demand: started when a consumer starts the
// node and ended as a client ends it (stop, reset, fini) when the last one leaves, so that an idle
// camera captures nothing. Each filled buffer is handed to the caller with its capture time and
// its frame number, and goes back to the driver after.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "camera/camera_node.h"
#include "host/expected.h"
#include "client/stream_handback.h"
#include "vfw/capture.h"

namespace tool {

class CameraStream {
 public:
  // `wake` is called from the driver's callback whenever a buffer comes back.
  CameraStream(vfw::Channel& videoIn, std::function<void()> wake) : videoIn_(videoIn), wake_(std::move(wake)) {}
  ~CameraStream() { Stop(); }
  CameraStream(const CameraStream&) = delete;
  CameraStream& operator=(const CameraStream&) = delete;

  // Queues `buffers` frame buffers of `frameBytes` and starts a stream of one frame every
  // `period` microseconds.
  host::Status Start(DWORD period, int buffers, DWORD frameBytes);
  // Ends the stream as a client ends it; nothing when none runs.
  void Stop();
  bool Running() const { return stream_ != nullptr; }

  // Hands every frame the driver filled since the last call to `use`, in order, one a frame
  // period (a buffer of a period handed over already is not handed again), and queues each buffer
  // to the driver again. An error when the driver refuses a buffer.
  host::Status TakeFrames(const std::function<void(const camera::Frame&)>& use);

  // Frames handed over, frame events skipped (the driver found no buffer) and buffers of a period
  // handed over already, since the first start.
  std::uint64_t Frames() const { return frames_; }
  std::uint64_t Skips() const { return skips_; }
  std::uint64_t Repeats() const { return repeats_; }

 private:
  vfw::Channel& videoIn_;
  std::function<void()> wake_;
  std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers_;
  std::unique_ptr<client::Handback> handback_;
  std::unique_ptr<vfw::Stream> stream_;
  std::vector<vfw::FrameBuffer*> taken_;
  DWORD period_ = 0;
  std::uint64_t startNanos_ = 0;  // the monotonic clock at DVM_STREAM_START
  std::uint64_t frames_ = 0;
  std::uint64_t repeats_ = 0;
  bool published_ = false;        // a frame of this stream was handed over
  std::uint64_t lastNumber_ = 0;  // the frame period of the last one
  std::atomic<std::uint64_t> skips_{0};
};

}  // namespace tool
