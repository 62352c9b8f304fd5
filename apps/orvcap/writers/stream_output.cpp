#include "writers/stream_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace writers {
namespace {

constexpr int kIoBufferSize = 1 << 12;

// Bytes written to memory and read back from its start.
struct Memory {
  std::vector<std::uint8_t> bytes;
  std::size_t read = 0;
};

int Append(void* opaque, std::uint8_t* data, int size) {
  auto& memory = *static_cast<Memory*>(opaque);
  memory.bytes.insert(memory.bytes.end(), data, data + size);
  return size;
}

int ReadBack(void* opaque, std::uint8_t* data, int size) {
  auto& memory = *static_cast<Memory*>(opaque);
  const std::size_t n = std::min(static_cast<std::size_t>(size), memory.bytes.size() - memory.read);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(data, memory.bytes.data() + memory.read, n);
  memory.read += n;
  return static_cast<int>(n);
}

// An I/O context on `memory` that cannot seek, as a pipe cannot; null when out of memory.
AVIOContext* MemoryIo(Memory& memory, bool write) {
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, write ? 1 : 0, &memory, write ? nullptr : ReadBack,
                                       write ? Append : nullptr, nullptr);
  if (io == nullptr) av_free(buffer);
  return io;
}

void FreeIo(AVIOContext*& io) {
  if (io == nullptr) return;
  av_freep(&io->buffer);
  avio_context_free(&io);
}

// The header and trailer of an empty stream written to `memory` without seeking; false when the
// muxer refuses.
bool WriteEmptyStream(AVFormatContext* context, Memory& memory) {
  AVIOContext* io = MemoryIo(memory, true);
  if (io == nullptr) return false;
  context->pb = io;
  int rc = avformat_write_header(context, nullptr);
  if (rc >= 0) rc = av_write_trailer(context);
  avio_flush(io);
  if (rc >= 0) rc = io->error;
  context->pb = nullptr;
  FreeIo(io);
  return rc >= 0;
}

// Whether `memory` reads back as a file whose stream has a length: frames or a duration.
bool TellsALength(Memory& memory) {
  AVIOContext* io = MemoryIo(memory, false);
  AVFormatContext* demuxer = io != nullptr ? avformat_alloc_context() : nullptr;
  bool length = false;
  if (demuxer != nullptr) {
    demuxer->pb = io;
    // On failure the demuxer's context is freed and null.
    if (avformat_open_input(&demuxer, nullptr, nullptr, nullptr) == 0) {
      length = demuxer->duration != AV_NOPTS_VALUE && demuxer->duration > 0;
      for (unsigned i = 0; i < demuxer->nb_streams; ++i) {
        const AVStream* stream = demuxer->streams[i];
        length = length || stream->nb_frames > 0 || (stream->duration != AV_NOPTS_VALUE && stream->duration > 0);
      }
      avformat_close_input(&demuxer);
    }
  }
  FreeIo(io);
  return length;
}

}  // namespace

bool NeedsSeeking(AVFormatContext* context) {
  Memory memory;
  return !WriteEmptyStream(context, memory) || TellsALength(memory);
}

}  // namespace writers
