// The media writers module's entry point: the video writer behind the interface the tool sees.
#include <memory>

#include "writers/media_writers.h"
#include "writers/video_encoder.h"
#include "writers/video_writer.h"
#include "win16/host/host_module.h"

namespace writers {
namespace {

// Keeps no state beyond the writer it owns: each answer is the writer's own at the time of the
// call.
class VideoFile final : public VideoOutput {
 public:
  explicit VideoFile(std::unique_ptr<VideoWriter> writer) : writer_(std::move(writer)) {}

  host::Status Write(std::span<const std::uint8_t> dib, std::optional<std::uint32_t> capturedMillis) override {
    return writer_->Write(dib, capturedMillis);
  }
  host::Status Close() override { return writer_->Close(); }
  void Discard() override { writer_->Discard(); }
  std::uint64_t FramesWritten() const override { return writer_->FramesWritten(); }
  std::uint64_t FramesInFile() const override { return writer_->FramesInFile(); }
  std::optional<std::uint32_t> LastCapturedInFile() const override { return writer_->LastCapturedInFile(); }
  bool ReaderClosed() const override { return writer_->ReaderClosed(); }

 private:
  std::unique_ptr<VideoWriter> writer_;
};

class MediaModule final : public MediaWriters {
 public:
  host::Expected<std::unique_ptr<VideoOutput>> OpenVideo(const std::string& path, const VideoFormat& format,
                                                         const VideoEncoding& encoding) override {
    auto writer = VideoWriter::Open(path, format, encoding);
    // A failed open passes its error on unchanged, and no VideoFile is made.
    if (!writer) return writer.error();
    // The writer is moved out of the result into the VideoFile, which owns it from then on; the
    // pointer is turned into the interface's type before it is returned.
    return std::unique_ptr<VideoOutput>(std::make_unique<VideoFile>(std::move(*writer)));
  }

  // The qualified name is needed: without it the name would find this method first, and the call
  // would recurse without end.
  host::Status CheckPixelFormat(const VideoEncoding& encoding) override { return writers::CheckPixelFormat(encoding); }
};

}  // namespace
}  // namespace writers

WIN16_HOST_MODULE_EXPORTS(orvcap_media_writers, writers::MediaModule)
