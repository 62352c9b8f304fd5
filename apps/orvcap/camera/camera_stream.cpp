#include "camera/camera_stream.h"

#include <time.h>

#include <chrono>

#include "client/stream_client.h"

namespace tool {
namespace {

constexpr std::uint64_t kNanosPerMilli = 1'000'000, kNanosPerMicro = 1'000, kNanosPerSecond = 1'000'000'000;

std::uint64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * kNanosPerSecond + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

host::Status CameraStream::Start(DWORD period, int buffers, DWORD frameBytes) {
  Stop();
  auto allocated = client::AllocateFrameBuffers(buffers, frameBytes, "buffers");
  if (!allocated) return allocated.error();
  buffers_ = std::move(*allocated);
  handback_ = std::make_unique<client::Handback>(buffers_.size());
  taken_.reserve(buffers_.size());
  auto note = [this](const vfw::StreamEvent& event) {
    if (event.message == MM_DRVM_ERROR) ++skips_;
    wake_();
  };
  if (host::Status queued = client::InitStreamWithBuffers(videoIn_, period, *handback_, buffers_, note, stream_);
      !queued) {
    if (stream_) {
      Stop();
    } else {
      buffers_.clear();
    }
    return queued;
  }
  startNanos_ = MonotonicNanos();
  published_ = false;
  if (auto started = stream_->Start(); !started) {
    Stop();
    return host::Error{started.error().Message()};
  }
  period_ = period;
  return {};
}

void CameraStream::Stop() {
  if (stream_) client::EndStream(stream_, *handback_);
  taken_.clear();
  handback_.reset();
  buffers_.clear();
}

host::Status CameraStream::TakeFrames(const std::function<void(const camera::Frame&)>& use) {
  if (!stream_) return {};
  handback_->Take(taken_, std::chrono::milliseconds(0));
  for (vfw::FrameBuffer* buffer : taken_) {
    const VIDEOHDR& header = buffer->Header();
    if (header.dwBytesUsed > 0) {
      const std::uint64_t capturedNanos = static_cast<std::uint64_t>(header.dwTimeCaptured) * kNanosPerMilli;
      // The frame period the capture time falls in or ends, from the stream's start, as the capture
      // verb counts them (a picture is the source frame completed last, so its time may lie up to
      // one source frame before the period it is taken for): a frame the driver skipped leaves its
      // number out.
      const std::uint64_t periodNanos = static_cast<std::uint64_t>(period_) * kNanosPerMicro;
      const std::uint64_t number = periodNanos == 0 ? frames_ : (capturedNanos + periodNanos - 1) / periodNanos;
      if (published_ && number <= lastNumber_) {
        // The driver catching up after frames it skipped hands back the same period again.
        ++repeats_;
      } else {
        use(camera::Frame{buffer->Frame(), startNanos_ + capturedNanos, number});
        ++frames_;
        published_ = true;
        lastNumber_ = number;
      }
    }
    if (auto added = stream_->AddBuffer(*buffer); !added) return host::Error{added.error().Message()};
  }
  taken_.clear();
  return {};
}

}  // namespace tool
