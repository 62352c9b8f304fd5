/*
 * Builds a board from the global options and installs it as win16 display driver and frame event
 * source until the session ends, when the previous ones return.
 */
#include "board_setup.h"

#include "board/board_config.h"

namespace tool {

BoardSession::~BoardSession() {
  // No board means that Start installed nothing, so there is nothing to put back.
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
  board_ = std::make_unique<board::Board>(config_);
  previous_ = win16::InstallDisplayDriver(board_.get());
  previousEvents_ = win16::InstallFrameEventSource(board_.get());
  return {};
}

}  // namespace tool
