// The file player module's entry points: the board's file sources on the media libraries behind
// the interface the board sees.
#include <memory>

#include "board/file_player_module.h"
#include "board/media/file_source.h"
#include "win16/host/host_module.h"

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

WIN16_HOST_MODULE_EXPORTS(orvcap_file_player, board::FilePlayerModule)
