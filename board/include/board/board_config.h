// The board configuration: the sources on the two inputs and the faults, from the tool's
// command-line words (--source composite=bars:ntsc, --fault no-decoder, ...) and from a small
// file of the same words, one per line.
//
//   source INPUT=PICTURE[:STANDARD]   INPUT composite or svideo; PICTURE bars, pattern or none;
//                                      STANDARD pal or ntsc (kept when left out)
//   source INPUT=file:PATH[:pal|ntsc][:loop][:fit=stretch]
//                                      a video file or image (media/file_source.h); without a standard
//                                      the file's rate chooses it (ResolveFileSources)
//   fault no-decoder | no-display-info | unit-refused | no-signal=INPUT | wrong-standard=INPUT
//   fault escape=CODE[:op=N|:cmd=N][:fail=once|always|N][:after=N][:answer=N]
//   fault none                         clears every fault given so far
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "board/faults.h"
#include "board/video_source.h"
#include "host/expected.h"

namespace board {

struct BoardConfig {
  // The default board: NTSC colour bars on composite, a PAL pattern on S-Video.
  std::array<SourceConfig, kInputCount> sources{SourceConfig{Picture::Bars, Standard::Ntsc},
                                                SourceConfig{Picture::Pattern, Standard::Pal}};
  FaultConfig faults;
  bool operator==(const BoardConfig&) const = default;
};

// Applies one word: `kind` is "source" or "fault" (with or without the leading "--"). The error
// names the bad word.
host::Status ApplyBoardWord(std::string_view kind, std::string_view value, BoardConfig& config);
// Applies the words of a configuration text, one per line ("KIND VALUE" or "--KIND VALUE"; '#'
// starts a comment). Errors name `origin` and the line.
host::Status ApplyBoardText(std::string_view text, std::string_view origin, BoardConfig& config);
host::Status LoadBoardFile(const std::string& path, BoardConfig& config);

// The words that describe one fault, as the parser reads them.
std::string FaultWord(const EscapeFault& fault);
// Several lines saying what the board carries and which faults are set.
std::string DescribeBoard(const BoardConfig& config);

}  // namespace board
