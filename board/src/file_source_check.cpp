/*
 * Probes each file source through the player module, stops at the first failure with an error, and
 * derives the TV standard from the file's frame rate unless the configuration gave one.
 */
#include "board/file_source_check.h"

#include <algorithm>
#include <cmath>

#include "board/file_player_module.h"
#include "win16/host/host_module.h"

namespace board {
namespace {

constexpr FrameRate kPalRates[] = {{25, 1}, {50, 1}}, kNtscRates[] = {{30000, 1001}, {60000, 1001}};

double ValueOf(FrameRate rate) { return rate.num / static_cast<double>(rate.den); }

double Distance(FrameRate rate, const FrameRate (&to)[2]) {
  return std::min(std::fabs(ValueOf(rate) - ValueOf(to[0])), std::fabs(ValueOf(rate) - ValueOf(to[1])));
}

}  // namespace

Standard StandardForRate(FrameRate rate) {
  if (rate.num <= 0 || rate.den <= 0) return Standard::Pal;
  // The nearest rate decides, and a tie goes to PAL: 24 is 1 away from 25 but about 5.97 from
  // 29.97, so it becomes PAL, while 60 becomes NTSC.
  return Distance(rate, kPalRates) <= Distance(rate, kNtscRates) ? Standard::Pal : Standard::Ntsc;
}

host::Status ResolveFileSources(BoardConfig& config) {
  for (SourceConfig& source : config.sources) {
    if (source.picture != Picture::File) continue;
    std::string error;
    FilePlayer* player = win16::LoadHostModuleObject<FilePlayer>(error);
    if (player == nullptr) return host::Error{error};
    auto facts = player->Probe(source.file.path);
    if (!facts) return host::Error{"cannot play " + source.file.path + ": " + facts.error().Message()};
    if (!source.file.standardGiven) source.standard = StandardForRate(facts->rate);
  }
  return {};
}

}  // namespace board
