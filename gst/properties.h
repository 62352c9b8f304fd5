// The properties of orvcapsrc and the capture settings they make.
#pragma once

#include <glib-object.h>

#include <string>

#include "capture_source.h"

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

// Installs the element's properties, each with its range, default and the states in which it may
// change, from the one table that also drives SetProperty and GetProperty.
void InstallProperties(GObjectClass* klass);
// Sets or reads property `id` (as numbered by InstallProperties). False for an id not its own.
bool SetProperty(Properties& properties, guint id, const GValue* value);
bool GetProperty(const Properties& properties, guint id, GValue* value);

// The capture settings the properties make; the driver module found as DefaultDriverPath finds
// it when `driver` is empty.
SourceSettings ToSettings(const Properties& properties);

}  // namespace orvcap_gst
