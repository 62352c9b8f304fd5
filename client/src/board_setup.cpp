/*
 * Builds the board from the context's board file and board words, and keeps it installed as the
 * platform's display driver and frame event source while a BoardSession lives. The file is loaded
 * first and the words are applied to the result in their order, both in Start and in FileSources.
 * Start gives up at the first error, whereas FileSources drops errors and lists the inputs whose
 * picture comes from a file. ReportPlayback tells how those files played.
 */
#include "client/board_setup.h"

#include <ostream>

#include "board/board_config.h"
#include "board/file_source_check.h"
#include "host/counted.h"

namespace client {

BoardSession::~BoardSession() {
  // Without a board, Start installed nothing and there is nothing to put back. The restoring
  // happens here, before the members are destroyed, so the platform no longer points at the board
  // when it goes.
  if (!board_) return;
  win16::InstallFrameEventSource(previousEvents_);
  win16::InstallDisplayDriver(previous_);
}

host::Status BoardSession::Start(const Context& context) {
  config_ = board::BoardConfig{};
  if (!context.global.boardFile.empty()) {
    if (host::Status loaded = board::LoadBoardFile(context.global.boardFile, config_); !loaded) return loaded;
  }
  for (const auto& [kind, value] : context.global.boardWords) {
    if (host::Status applied = board::ApplyBoardWord(kind, value, config_); !applied) return applied;
  }
  // Runs after the words, which may change the sources, and before anything is installed, so a
  // failure leaves the platform as it was.
  if (host::Status resolved = board::ResolveFileSources(config_); !resolved) return resolved;
  board_ = std::make_unique<board::Board>(config_);
  previous_ = win16::InstallDisplayDriver(board_.get());
  previousEvents_ = win16::InstallFrameEventSource(board_.get());
  return {};
}

std::vector<FileSource> FileSources(const Context& context) {
  board::BoardConfig config;
  if (!context.global.boardFile.empty()) (void)board::LoadBoardFile(context.global.boardFile, config);
  for (const auto& [kind, value] : context.global.boardWords) (void)board::ApplyBoardWord(kind, value, config);
  std::vector<FileSource> sources;
  for (int i = 0; i < board::kInputCount; ++i) {
    const board::SourceConfig& source = config.sources[static_cast<std::size_t>(i)];
    if (source.picture == board::Picture::File) sources.push_back({static_cast<board::Input>(i), source.file.path});
  }
  return sources;
}

void ReportPlayback(const board::Board& board, std::ostream& out, std::ostream& err) {
  for (int i = 0; i < board::kInputCount; ++i) {
    auto input = static_cast<board::Input>(i);
    board::PlaybackReport report = board.Playback(input);
    if (!report.file) continue;
    out << "file on " << board::NameOf(input) << ": " << host::Counted(report.repeated, "field")
        << " repeated (decoding behind real time), " << host::Counted(report.damaged, "picture") << " damaged\n";
    if (report.signalLost) {
      err << "orvcap: warning: the file on the " << board::NameOf(input) << " input "
          << (report.error.empty() ? "has ended: the input has no signal" : "does not play: " + report.error) << "\n";
    }
  }
}

}  // namespace client
