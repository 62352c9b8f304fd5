// The emulated board a client runs against: built from the options' board file and its source
// and fault words (the tool's --board FILE, --source and --fault), and installed as the
// platform's display driver and frame-event source for the run.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "client/context.h"
#include "host/expected.h"

namespace client {

class BoardSession {
 public:
  BoardSession() = default;
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  // Builds the board from the options and installs it as the display driver and the source of
  // frame events. Start it before the driver module loads: the companion subscribes at attach.
  host::Status Start(const Context& context);
  board::Board& Board() { return *board_; }
  const board::BoardConfig& Config() const { return config_; }

 private:
  board::BoardConfig config_;
  std::unique_ptr<board::Board> board_;
  win16::DisplayDriver* previous_ = nullptr;
  win16::FrameEventSource* previousEvents_ = nullptr;
};

// A file an input of the board carries (a `file:` source).
struct FileSource {
  board::Input input;
  std::string path;
};
// The file sources of the run, from --board FILE and the words after it; a board file that cannot
// be read adds none (the run fails on it when the board starts).
std::vector<FileSource> FileSources(const Context& context);

// For every input that carries a file: the fields shown again and the pictures damaged, on
// `out`, and a warning on `err` when the file has ended and the input has lost its signal.
void ReportPlayback(const board::Board& board, std::ostream& out, std::ostream& err);

}  // namespace client
