#include "board_setup.h"

#include <ostream>

#include "board/board_config.h"

namespace tool {

BoardSession::~BoardSession() {
  if (!board_) return;
  win16::InstallFrameEventSource(previousEvents_);
  win16::InstallDisplayDriver(previous_);
}

bool BoardSession::Start(const Context& context, std::string& error) {
  config_ = board::BoardConfig{};
  if (!context.global.boardFile.empty() && !board::LoadBoardFile(context.global.boardFile, config_, error)) {
    return false;
  }
  for (const auto& [kind, value] : context.global.boardWords) {
    if (!board::ApplyBoardWord(kind, value, config_, error)) return false;
  }
  if (!board::ResolveFileSources(config_, error)) return false;
  board_ = std::make_unique<board::Board>(config_);
  previous_ = win16::InstallDisplayDriver(board_.get());
  previousEvents_ = win16::InstallFrameEventSource(board_.get());
  return true;
}

void ReportPlayback(const board::Board& board, std::ostream& out, std::ostream& err) {
  for (int i = 0; i < board::kInputCount; ++i) {
    auto input = static_cast<board::Input>(i);
    board::PlaybackReport report = board.Playback(input);
    if (!report.file) continue;
    out << "file on " << board::NameOf(input) << ": " << report.repeated
        << " fields repeated (decoding behind real time), " << report.damaged << " pictures damaged\n";
    if (report.signalLost) {
      err << "orvcap: warning: the file on the " << board::NameOf(input) << " input "
          << (report.error.empty() ? "has ended: the input has no signal" : "does not play: " + report.error) << "\n";
    }
  }
}

std::string BoardOptionsHelp() {
  return "\nboard options (global, before the verb):\n"
         "  --board FILE                      a board configuration file: the words below, one a line\n"
         "  --source INPUT=PICTURE[:STANDARD]  INPUT composite or svideo; PICTURE bars, pattern or none;\n"
         "                                    STANDARD pal or ntsc. Default: composite=bars:ntsc,\n"
         "                                    svideo=pattern:pal\n"
         "  --source INPUT=file:PATH[:pal|ntsc][:loop][:fit=stretch]\n"
         "                                    a video file or still image on the input, played as a\n"
         "                                    deck plays it (any file FFmpeg reads). Without a standard,\n"
         "                                    PAL when the file's rate is nearer 25 or 50 frames/s,\n"
         "                                    else NTSC. The picture keeps its shape inside 4:3 (black\n"
         "                                    bars) unless fit=stretch; at its end the input loses its\n"
         "                                    signal, or with loop starts again\n"
         "  --fault FAULT                     no-decoder, no-display-info, unit-refused,\n"
         "                                    no-signal=INPUT, wrong-standard=INPUT,\n"
         "                                    escape=CODE[:op=N|:cmd=N][:fail=once|always|N], none\n";
}

}  // namespace tool
