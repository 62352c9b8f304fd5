// What the stream's clients (the tool's capture verb, the GStreamer element) do alike around a stream:
// the frame buffers they queue, how they end the stream, and what they tell when it stalls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/stream_handback.h"
#include "host/expected.h"
#include "vfw/capture.h"

namespace client {

// `count` frame buffers of `bytes` each, each one block of segmented client memory. The error
// names the buffer that could not be had and asks for fewer `optionName` (the option or property
// that sets the count) or a smaller size.
host::Expected<std::vector<std::unique_ptr<vfw::FrameBuffer>>> AllocateFrameBuffers(int count, DWORD bytes,
                                                                                    std::string_view optionName);

// What a stream's callback does beside handing a filled buffer back (count a skip, wake the
// client's loop); may be empty.
using StreamEventNote = std::function<void(const vfw::StreamEvent&)>;

// Initialises `stream` at `period` on `videoIn` and queues every one of `buffers`, not started. Its
// callback hands each filled buffer (MM_DRVM_DATA) back to `handback`, then tells `note` of the
// event. On an error the stream made so far stays in `stream`, for the caller to end as it ends
// its streams.
host::Status InitStreamWithBuffers(vfw::Channel& videoIn, DWORD period, Handback& handback,
                                   const std::vector<std::unique_ptr<vfw::FrameBuffer>>& buffers, StreamEventNote note,
                                   std::unique_ptr<vfw::Stream>& stream);

// Ends `stream` as a client ends it (stop, the handback closed, reset, fini) and lets it go.
void EndStream(std::unique_ptr<vfw::Stream>& stream, Handback& handback);

// The error of a stream that handed back no frame for `stallMicros` (StallMicros).
std::string StallError(std::uint64_t stallMicros);

}  // namespace client
