/*
 * Makes the driver detect the video standard again when the decoder sees a signal it is not locked
 * to and Auto Detect was on when the session opened. It works through the source controls, then
 * reads the decoder a second time and reports a switch only if that reading is locked.
 */
#include "client/standard_detection.h"

#include <ostream>

#include "client/capture_session.h"
#include "client/driver_tables.h"

namespace client {
namespace {

// The value a setting loads as, from what the store held when the driver loaded it.
std::uint32_t LoadedAtOpen(const DriverSession& session, const SettingDefinition& definition) {
  const std::vector<LoadedSetting> loaded = AsLoaded(session.StoredAtOpen());
  for (std::size_t i = 0; i < Settings().size(); ++i) {
    // AsLoaded gives one entry for each of Settings(), in the same order, so the index pairs them.
    if (Settings()[i].definition == &definition) return loaded[i].value;
  }
  return definition.Default;
}

}  // namespace

host::Status FollowTheSignal(DriverSession& session, const Context& context) {
  std::optional<DecoderSignal> signal = ReadDecoderSignal(session.Board());
  if (!signal || !signal->present || signal->locked) return {};
  if (LoadedAtOpen(session, kAutoDetectSetting) == 0) return {};
  SourceOptions detect;
  detect.standard = "auto";
  if (host::Status detected = ApplySourceOptions(session.ExternalIn(), detect); !detected) return detected;
  std::optional<DecoderSignal> now = ReadDecoderSignal(session.Board());
  if (!now || !now->locked) return {};
  // The line count comes from the first reading: 625 lines give 0, PAL, and otherwise 1, NTSC.
  context.err << "orvcap: the " << signal->input << " input carries " << StandardName(signal->lines625 ? 0 : 1)
              << ", not the stored " << StandardName(LoadedAtOpen(session, kInputStandardSetting))
              << ": detected and switched (Auto Detect is on)\n";
  return {};
}

}  // namespace client
