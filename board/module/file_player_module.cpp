// The file player module's entry points: the board's file sources on the media libraries behind
// the interface the board sees.
#include <memory>

#include "board/file_player.h"
#include "board/file_source.h"

namespace board {
namespace {

class FilePlayerModule final : public FilePlayer {
 public:
  host::Expected<std::unique_ptr<FilePlayback>> Play(const FileInput& file, Standard standard, int threads) override {
    auto source = std::make_unique<FileSource>();
    if (host::Status started = source->Start(file, standard, threads); !started) return started.error();
    return std::unique_ptr<FilePlayback>(std::move(source));
  }

  host::Expected<FileFacts> Probe(const std::string& path) override { return ProbeFile(path); }
};

}  // namespace
}  // namespace board

extern "C" __attribute__((visibility("default"))) int orvcap_file_player_interface_version() {
  return board::kFilePlayerInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) board::FilePlayer* orvcap_file_player_instance() {
  static board::FilePlayerModule module;
  return &module;
}
