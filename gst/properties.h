// The properties of orvcapsrc, the capture settings they make, and the changes the Video Source
// dialog's ones make while the element runs.
#pragma once

#include <glib-object.h>

#include <array>
#include <optional>
#include <string>

#include "capture_source.h"
#include "client/driver_tables.h"
#include "client/source_controls.h"

namespace orvcap_gst {

constexpr int kKeepSetting = -1;  // a picture level or a choice left as the driver's settings have it
constexpr guint kDefaultBuffers = 4;
constexpr guint kMaxBuffers = 64;

// Values of the input, standard, filter and bob properties.
enum InputChoice { kInputSetting = kKeepSetting, kInputSVideo = 0, kInputComposite = 1 };
enum StandardChoice { kStandardSetting = kKeepSetting, kStandardPal, kStandardNtsc, kStandardAuto };
enum SwitchChoice { kSwitchSetting = kKeepSetting, kSwitchOff, kSwitchOn };

struct Properties {
  int input = kInputSetting;
  int standard = kStandardSetting;
  int brightness = kKeepSetting, contrast = kKeepSetting, color = kKeepSetting;
  int filter = kSwitchSetting, bob = kSwitchSetting;
  guint buffers = kDefaultBuffers;
  bool fast = false;
  bool keepSettings = false;
  std::string board, source, fault, registry, driver, trace;
};

// A property's change that reaches a running element's driver at once: the Video Source dialog's
// control and the value it is set to.
struct LiveChange {
  client::SourceControl control;
  int value;
};

// The picture controls, which the element also offers as its colour balance channels: each one's
// channel label, its property, the driver's setting (range and default) and the dialog's control.
struct PictureControl {
  const char* channel;
  const char* property;
  int Properties::*field;
  const SettingDefinition* setting;
  client::SourceControl control;
  int client::SourceControls::*level;  // its value as the dialog shows it
};
inline constexpr std::array<PictureControl, 3> kPictureControls{{
    {"BRIGHTNESS", "brightness", &Properties::brightness, &client::kBrightnessSetting,
     client::SourceControl::Brightness, &client::SourceControls::brightness},
    {"CONTRAST", "contrast", &Properties::contrast, &client::kContrastSetting, client::SourceControl::Contrast,
     &client::SourceControls::contrast},
    {"SATURATION", "color", &Properties::color, &client::kColorSetting, client::SourceControl::Color,
     &client::SourceControls::color},
}};

// Installs the element's properties, each with its range, default and the states in which it may
// change, from the one table that also drives SetProperty and GetProperty.
void InstallProperties(GObjectClass* klass);
// Sets or reads property `id` (as numbered by InstallProperties). False for an id not its own.
bool SetProperty(Properties& properties, guint id, const GValue* value);
bool GetProperty(const Properties& properties, guint id, GValue* value);

// The change that property `id`, holding its new value, makes in a running element: nothing for a
// property read only when the element starts, or one that leaves the driver's setting as it is.
std::optional<LiveChange> LiveChangeOf(const Properties& properties, guint id);

// The capture settings the properties make; the driver module found as DefaultDriverPath finds
// it when `driver` is empty.
SourceSettings ToSettings(const Properties& properties);

}  // namespace orvcap_gst
