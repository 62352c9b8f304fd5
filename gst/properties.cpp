#include "properties.h"

#include <gst/gst.h>

#include <sstream>

#include "plugin_paths.h"

namespace orvcap_gst {
namespace {

constexpr int kMaxLevel = 255;
constexpr auto kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);

enum PropertyId : guint {
  kInput,
  kStandard,
  kBrightness,
  kContrast,
  kColor,
  kFilter,
  kBob,
  kBuffers,
  kFast,
  kBoard,
  kSource,
  kFault,
  kRegistry,
  kDriver,
  kTrace,
};
guint firstId = 0;

GType InputType() {
  static const GEnumValue values[] = {
      {kInputSetting, "As the driver's settings have it", "setting"},
      {kInputComposite, "The composite input", "composite"},
      {kInputSVideo, "The S-Video input", "svideo"},
      {0, nullptr, nullptr},
  };
  static const GType type = g_enum_register_static("GstOrvcapSrcInput", values);
  return type;
}

GType StandardType() {
  static const GEnumValue values[] = {
      {kStandardSetting, "As the driver's settings have it", "setting"},
      {kStandardPal, "PAL", "pal"},
      {kStandardNtsc, "NTSC", "ntsc"},
      {kStandardAuto, "Detected by the decoder", "auto"},
      {0, nullptr, nullptr},
  };
  static const GType type = g_enum_register_static("GstOrvcapSrcStandard", values);
  return type;
}

GType SwitchType() {
  static const GEnumValue values[] = {
      {kSwitchSetting, "As the driver's settings have it", "setting"},
      {kSwitchOff, "Off", "off"},
      {kSwitchOn, "On", "on"},
      {0, nullptr, nullptr},
  };
  static const GType type = g_enum_register_static("GstOrvcapSrcSwitch", values);
  return type;
}

void Install(GObjectClass* klass, PropertyId id, GParamSpec* property) {
  g_object_class_install_property(klass, firstId + id, property);
}

GParamSpec* Level(const char* name, const char* blurb) {
  return g_param_spec_int(name, name, blurb, kKeepSetting, kMaxLevel, kKeepSetting, kFlags);
}

GParamSpec* Text(const char* name, const char* blurb) {
  return g_param_spec_string(name, name, blurb, nullptr, kFlags);
}

std::optional<int> Chosen(int value) { return value == kKeepSetting ? std::nullopt : std::optional<int>(value); }

std::optional<bool> Switched(int value) {
  return value == kSwitchSetting ? std::nullopt : std::optional<bool>(value == kSwitchOn);
}

void AddWords(const std::string& kind, const std::string& words, tool::GlobalOptions& global) {
  std::istringstream in(words);
  std::string word;
  while (in >> word) global.boardWords.emplace_back(kind, word);
}

std::string Str(const GValue* value) {
  const char* text = g_value_get_string(value);
  return text != nullptr ? text : "";
}

void SetStr(GValue* value, const std::string& text) {
  g_value_set_string(value, text.empty() ? nullptr : text.c_str());
}

}  // namespace

void InstallProperties(GObjectClass* klass, guint first) {
  firstId = first;
  Install(klass, kInput,
          g_param_spec_enum("input", "Input", "The input connector, set through the driver's Video Source dialog",
                            InputType(), kInputSetting, kFlags));
  Install(klass, kStandard,
          g_param_spec_enum("standard", "Standard",
                            "The video standard, or its detection, set through the Video Source dialog", StandardType(),
                            kStandardSetting, kFlags));
  Install(klass, kBrightness,
          Level("brightness", "Brightness 0 to 255 through the Video Source dialog; -1 keeps the driver's setting"));
  Install(klass, kContrast,
          Level("contrast", "Contrast 0 to 255 through the Video Source dialog; -1 keeps the driver's setting"));
  Install(klass, kColor,
          Level("color", "Colour saturation 0 to 255 through the Video Source dialog; -1 keeps the driver's setting"));
  Install(klass, kFilter,
          g_param_spec_enum("filter", "Filter", "The video filter, set through the driver's Video Format dialog",
                            SwitchType(), kSwitchSetting, kFlags));
  Install(klass, kBob,
          g_param_spec_enum("bob", "Bob", "Bob (one field a frame), set through the driver's Video Format dialog",
                            SwitchType(), kSwitchSetting, kFlags));
  Install(klass, kBuffers,
          g_param_spec_uint("buffers", "Buffers", "Frame buffers queued to the driver (the frames it can hold)", 1,
                            kMaxBuffers, kDefaultBuffers, kFlags));
  Install(klass, kFast,
          g_param_spec_boolean("fast", "Fast",
                               "Run on the platform's virtual clock as a non-live source, as fast as downstream "
                               "takes frames; otherwise live, in real time",
                               FALSE, kFlags));
  Install(klass, kBoard, Text("board", "A board configuration file: source and fault words, one a line"));
  Install(klass, kSource,
          Text("source",
               "Source words of the board, separated by spaces: INPUT=PICTURE[:STANDARD] with INPUT "
               "composite or svideo, PICTURE bars, pattern or none (default composite=bars:ntsc "
               "svideo=pattern:pal)"));
  Install(klass, kFault,
          Text("fault",
               "Fault words of the board, separated by spaces: no-decoder, no-display-info, unit-refused, "
               "no-signal=INPUT, wrong-standard=INPUT, escape=CODE[:op=N|:cmd=N][:fail=once|always|N], none"));
  Install(klass, kRegistry,
          Text("registry",
               "The registry store (REGEDIT4 file) the driver keeps its settings in (default: "
               "ORVCAP_REGISTRY, or orvcap/registry.reg under the XDG config directory)"));
  Install(klass, kDriver,
          Text("driver",
               "The driver module to load (default: ORVCAP_DRIVER, or orvcap.drv of the build or the "
               "installed tree this plugin belongs to)"));
  Install(klass, kTrace,
          Text("trace",
               "A file to write every call the driver makes to its platform into, one JSON "
               "object a line. It takes the place of the file when the element stops (a device or "
               "FIFO is written as it goes), and may be none of the files the other properties name"));
}

bool SetProperty(Properties& p, guint id, const GValue* value) {
  switch (id - firstId) {
    case kInput:
      p.input = g_value_get_enum(value);
      break;
    case kStandard:
      p.standard = g_value_get_enum(value);
      break;
    case kBrightness:
      p.brightness = g_value_get_int(value);
      break;
    case kContrast:
      p.contrast = g_value_get_int(value);
      break;
    case kColor:
      p.color = g_value_get_int(value);
      break;
    case kFilter:
      p.filter = g_value_get_enum(value);
      break;
    case kBob:
      p.bob = g_value_get_enum(value);
      break;
    case kBuffers:
      p.buffers = g_value_get_uint(value);
      break;
    case kFast:
      p.fast = g_value_get_boolean(value) != FALSE;
      break;
    case kBoard:
      p.board = Str(value);
      break;
    case kSource:
      p.source = Str(value);
      break;
    case kFault:
      p.fault = Str(value);
      break;
    case kRegistry:
      p.registry = Str(value);
      break;
    case kDriver:
      p.driver = Str(value);
      break;
    case kTrace:
      p.trace = Str(value);
      break;
    default:
      return false;
  }
  return true;
}

bool GetProperty(const Properties& p, guint id, GValue* value) {
  switch (id - firstId) {
    case kInput:
      g_value_set_enum(value, p.input);
      break;
    case kStandard:
      g_value_set_enum(value, p.standard);
      break;
    case kBrightness:
      g_value_set_int(value, p.brightness);
      break;
    case kContrast:
      g_value_set_int(value, p.contrast);
      break;
    case kColor:
      g_value_set_int(value, p.color);
      break;
    case kFilter:
      g_value_set_enum(value, p.filter);
      break;
    case kBob:
      g_value_set_enum(value, p.bob);
      break;
    case kBuffers:
      g_value_set_uint(value, p.buffers);
      break;
    case kFast:
      g_value_set_boolean(value, p.fast);
      break;
    case kBoard:
      SetStr(value, p.board);
      break;
    case kSource:
      SetStr(value, p.source);
      break;
    case kFault:
      SetStr(value, p.fault);
      break;
    case kRegistry:
      SetStr(value, p.registry);
      break;
    case kDriver:
      SetStr(value, p.driver);
      break;
    case kTrace:
      SetStr(value, p.trace);
      break;
    default:
      return false;
  }
  return true;
}

SourceSettings ToSettings(const Properties& p) {
  SourceSettings settings;
  tool::GlobalOptions& global = settings.global;
  global.registry = p.registry;
  global.driver = p.driver.empty() ? DefaultDriverPath() : p.driver;
  global.trace = p.trace;
  global.boardFile = p.board;
  AddWords("source", p.source, global);
  AddWords("fault", p.fault, global);
  tool::SourceOptions& source = settings.capture.source;
  if (p.input != kInputSetting) source.connector = static_cast<INT16>(p.input);
  if (p.standard != kStandardSetting) {
    source.standard = p.standard == kStandardPal ? "pal" : p.standard == kStandardNtsc ? "ntsc" : "auto";
  }
  source.brightness = Chosen(p.brightness);
  source.contrast = Chosen(p.contrast);
  source.color = Chosen(p.color);
  settings.capture.format.filter = Switched(p.filter);
  settings.capture.format.bob = Switched(p.bob);
  settings.capture.fast = p.fast;
  return settings;
}

}  // namespace orvcap_gst
