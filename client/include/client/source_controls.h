// The Video Source dialog's settings read and changed while the driver runs, a stream included:
// the dialog driven headless as a person would use it, so that a change reaches the decoder at
// once (the next frames show it) and the driver keeps it as its setting, saved when its channels
// close. Reading opens the dialog and cancels it, which changes nothing.
#pragma once

#include <span>

#include "host/expected.h"
#include "vfw/capture.h"

namespace client {

// How the standard is chosen: the dialog's PAL and NTSC buttons, or its Auto Detect box.
enum class StandardChoice { Pal = 0, Ntsc = 1, Auto = 2 };

// The driver's connector numbers.
constexpr int kSVideoConnector = 0, kCompositeConnector = 1;

struct SourceControls {
  int brightness = 0, contrast = 0, color = 0;  // the scroll bars, 0 to 255
  int connector = kCompositeConnector;
  StandardChoice standard = StandardChoice::Ntsc;
};

// One of the dialog's settings.
enum class SourceControl { Brightness, Contrast, Color, Connector, Standard };

// The settings as the dialog shows them when it opens on `externalIn`.
host::Expected<SourceControls> ReadSourceControls(vfw::Channel& externalIn);

// A setting and the value it is to take: 0 to 255 for the picture controls, a connector number,
// or a StandardChoice.
struct SourceChange {
  SourceControl control;
  int value;
};

// Makes `changes`, in their order, in one opening of the dialog on `externalIn` and ends it with
// OK. An error when the dialog did not take them.
host::Status ChangeSourceControls(vfw::Channel& externalIn, std::span<const SourceChange> changes);

// The same for one setting.
host::Status ChangeSourceControl(vfw::Channel& externalIn, SourceControl control, int value);

}  // namespace client
