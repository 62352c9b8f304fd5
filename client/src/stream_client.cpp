/*
 * Carries a capture stream through its life: allocate the frame buffers, open the stream and queue
 * them, and at the end shut it down. The buffers stay in the caller's vector throughout.
 */
#include "client/stream_client.h"

namespace client {
namespace {

constexpr std::uint64_t kMicrosPerSecond = 1'000'000;

}  // namespace

host::Expected<std::vector<std::unique_ptr<vfw::FrameBuffer>>> AllocateFrameBuffers(int count, DWORD bytes,
                                                                                    std::string_view optionName) {
  std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers;
  for (int i = 0; i < count; ++i) {
    auto buffer = vfw::FrameBuffer::Allocate(bytes);
    if (!buffer) {
      // Returning here also frees the buffers allocated so far, as the vector owns them.
      return host::Error{"frame buffer " + std::to_string(i + 1) + " of " + std::to_string(count) + " (" +
                         std::to_string(bytes) + " bytes): " + buffer.error().Message() +
                         ": segmented client memory is full; ask for fewer " + std::string(optionName) +
                         " or a smaller size"};
    }
    buffers.push_back(std::move(*buffer));
  }
  return buffers;
}

host::Status InitStreamWithBuffers(vfw::Channel& videoIn, DWORD period, Handback& handback,
                                   const std::vector<std::unique_ptr<vfw::FrameBuffer>>& buffers, StreamEventNote note,
                                   std::unique_ptr<vfw::Stream>& stream) {
  // The callback keeps a reference to handback, which must therefore outlive the stream.
  auto made = videoIn.InitStream(period, [&handback, note = std::move(note)](const vfw::StreamEvent& event) {
    // The handback gets the buffer before the note runs.
    if (event.message == MM_DRVM_DATA) handback.Filled(event.buffer);
    if (note) note(event);
  });
  if (!made) return host::Error{made.error().Message()};
  // Handed over before the buffers are added: if adding one fails, the caller holds an open stream
  // to end.
  stream = std::move(*made);
  for (const auto& buffer : buffers) {
    if (auto added = stream->AddBuffer(*buffer); !added) return host::Error{added.error().Message()};
  }
  return {};
}

void EndStream(std::unique_ptr<vfw::Stream>& stream, Handback& handback) {
  // The stream is over whatever the driver answers: the frames taken stand, and a step it refuses
  // is followed by the next, as a client's clean-up goes on.
  (void)stream->Stop();
  // Closed ahead of Reset, which in Video for Windows makes a driver return its queued buffers.
  handback.Close();
  (void)stream->Reset();
  (void)stream->Fini();
  stream.reset();
}

std::string StallError(std::uint64_t stallMicros) {
  // Whole seconds only: 2,500,000 microseconds read as 2 s.
  return "the stream stalled: no frame came back for " + std::to_string(stallMicros / kMicrosPerSecond) +
         " s of stream time";
}

}  // namespace client
