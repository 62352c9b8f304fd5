/*
 * Keeps the element's GObject properties in one table, from which they are installed, set and read
 * back. A row's place in the table gives its property id, and its kind holds a pointer to the
 * field of Properties that the value lives in. Installing, setting and getting visit that kind, so
 * a new row of an existing kind needs no code for them. Values leave in two ways: ToSettings turns
 * the whole set into the settings of a run, and LiveChangeOf turns one stored value into a change
 * of a dialog control. ToSettings names its fields one by one, so a new row needs a line there
 * too.
 */
#include "properties.h"

#include <gst/gst.h>

#include <array>
#include <sstream>
#include <variant>

#include "plugin_paths.h"

namespace orvcap_gst {
namespace {

// Top of the brightness, contrast and color ranges. Their bottom is kKeepSetting, so one int holds
// both a level and the wish to leave the driver's own.
constexpr int kMaxLevel = 255;
// GObject numbers properties from 1: the table's first row is property 1.
constexpr guint kFirstPropertyId = 1;

// GObject keeps a pointer to the value table instead of copying it, so the table has to be static.
// The row of nulls ends it.
GType InputType() {
  static const GEnumValue values[] = {
      {kInputSetting, "As the driver's settings have it", "setting"},
      {kInputComposite, "The composite input", "composite"},
      {kInputSVideo, "The S-Video input", "svideo"},
      {0, nullptr, nullptr},
  };
  // A type name can be registered once in a process; the static local makes later calls return the
  // first result, also when threads race to the first call.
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

// Three states instead of a boolean, so that an untouched property can be told from one set to
// off. The filter and bob rows share this type.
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

// The kinds of property: each makes its GParamSpec and moves its value between a GValue and its
// field of Properties.
struct Choice {  // one of an enumeration's values
  // A function and not a GType, because the type exists only once it is registered at run time,
  // while the table of rows is constexpr. Declare makes the call.
  GType (*type)();
  int Properties::*field;
  int byDefault;
  GParamSpec* Declare(const char* name, const char* nick, const char* blurb, GParamFlags flags) const {
    return g_param_spec_enum(name, nick, blurb, type(), byDefault, flags);
  }
  void Set(Properties& p, const GValue* value) const { p.*field = g_value_get_enum(value); }
  void Get(const Properties& p, GValue* value) const { g_value_set_enum(value, p.*field); }
};

struct Level {  // a whole number in a range
  int Properties::*field;
  int min, max, byDefault;
  GParamSpec* Declare(const char* name, const char* nick, const char* blurb, GParamFlags flags) const {
    return g_param_spec_int(name, nick, blurb, min, max, byDefault, flags);
  }
  // No range check is needed here: GObject holds a value against the min and max given in Declare
  // before it calls a class's set_property.
  void Set(Properties& p, const GValue* value) const { p.*field = g_value_get_int(value); }
  void Get(const Properties& p, GValue* value) const { g_value_set_int(value, p.*field); }
};

struct Count {  // a count in a range
  guint Properties::*field;
  guint min, max, byDefault;
  GParamSpec* Declare(const char* name, const char* nick, const char* blurb, GParamFlags flags) const {
    return g_param_spec_uint(name, nick, blurb, min, max, byDefault, flags);
  }
  void Set(Properties& p, const GValue* value) const { p.*field = g_value_get_uint(value); }
  void Get(const Properties& p, GValue* value) const { g_value_set_uint(value, p.*field); }
};

struct Flag {  // on or off
  bool Properties::*field;
  bool byDefault;
  GParamSpec* Declare(const char* name, const char* nick, const char* blurb, GParamFlags flags) const {
    return g_param_spec_boolean(name, nick, blurb, byDefault ? TRUE : FALSE, flags);
  }
  void Set(Properties& p, const GValue* value) const { p.*field = g_value_get_boolean(value) != FALSE; }
  void Get(const Properties& p, GValue* value) const { g_value_set_boolean(value, p.*field ? TRUE : FALSE); }
};

struct Text {  // a string, none by default; an empty one reads back as none
  std::string Properties::*field;
  GParamSpec* Declare(const char* name, const char* nick, const char* blurb, GParamFlags flags) const {
    return g_param_spec_string(name, nick, blurb, nullptr, flags);
  }
  void Set(Properties& p, const GValue* value) const {
    // A string property may be set to null, which std::string can't be built from, so null is
    // stored as the empty string.
    const char* text = g_value_get_string(value);
    p.*field = text != nullptr ? text : "";
  }
  void Get(const Properties& p, GValue* value) const {
    const std::string& text = p.*field;
    // Null matches the default given in Declare. GObject copies the string, so the pointer into
    // the field need not outlive this call.
    g_value_set_string(value, text.empty() ? nullptr : text.c_str());
  }
};

// The value of a property that holds a whole number (a choice or a level).
struct WholeNumber {
  const Properties& properties;
  std::optional<int> operator()(const Choice& kind) const { return properties.*kind.field; }
  std::optional<int> operator()(const Level& kind) const { return properties.*kind.field; }
  // Overload resolution prefers the two exact matches above, so this takes the remaining kinds:
  // Count, Flag and Text. A new kind that holds a whole number needs its own overload, or
  // LiveChangeOf will find no value in it.
  template <class Kind>
  std::optional<int> operator()(const Kind&) const {
    return std::nullopt;
  }
};

// The properties are read when the element starts; those of the Video Source dialog also change
// while it plays.
constexpr auto kMutableReady = static_cast<GParamFlags>(GST_PARAM_MUTABLE_READY);
// These flags tell applications when a change takes effect; GObject itself refuses no write
// because of them.
constexpr auto kMutablePlaying = static_cast<GParamFlags>(GST_PARAM_MUTABLE_PLAYING);

// The last two members have defaults, so a row that is read only at the start can end after its
// kind.
struct Property {
  const char* name;
  const char* nick;
  const char* blurb;
  std::variant<Choice, Level, Count, Flag, Text> kind;
  // The states in which it may change.
  GParamFlags mutability = kMutableReady;
  // The dialog's control it changes in a running element.
  std::optional<client::SourceControl> live;
};

// The choices are the dialog's own numbers.
static_assert(kInputSVideo == client::kSVideoConnector && kInputComposite == client::kCompositeConnector);
// LiveChangeOf hands the stored number to the control unmapped, so if these numbers drifted apart
// a live change would pick another standard. The build stops instead.
static_assert(kStandardPal == static_cast<int>(client::StandardChoice::Pal) &&
              kStandardNtsc == static_cast<int>(client::StandardChoice::Ntsc) &&
              kStandardAuto == static_cast<int>(client::StandardChoice::Auto));

// Every property of the element, in the order they are installed and numbered.
constexpr std::array kProperties{
    Property{"input", "Input",
             "The input connector, set through the driver's Video Source dialog, also while the element plays",
             Choice{InputType, &Properties::input, kInputSetting}, kMutablePlaying, client::SourceControl::Connector},
    Property{"standard", "Standard",
             "The video standard, or its detection, set through the Video Source dialog, also while the element "
             "plays",
             Choice{StandardType, &Properties::standard, kStandardSetting}, kMutablePlaying,
             client::SourceControl::Standard},
    Property{"brightness", "brightness",
             "Brightness 0 to 255 through the Video Source dialog, also while the element plays (the colour "
             "balance's BRIGHTNESS); -1 keeps the driver's setting",
             Level{&Properties::brightness, kKeepSetting, kMaxLevel, kKeepSetting}, kMutablePlaying,
             client::SourceControl::Brightness},
    Property{"contrast", "contrast",
             "Contrast 0 to 255 through the Video Source dialog, also while the element plays (the colour "
             "balance's CONTRAST); -1 keeps the driver's setting",
             Level{&Properties::contrast, kKeepSetting, kMaxLevel, kKeepSetting}, kMutablePlaying,
             client::SourceControl::Contrast},
    Property{"color", "color",
             "Colour saturation 0 to 255 through the Video Source dialog, also while the element plays (the "
             "colour balance's SATURATION); -1 keeps the driver's setting",
             Level{&Properties::color, kKeepSetting, kMaxLevel, kKeepSetting}, kMutablePlaying,
             client::SourceControl::Color},
    Property{"filter", "Filter", "The video filter, set through the driver's Video Format dialog",
             Choice{SwitchType, &Properties::filter, kSwitchSetting}},
    Property{"bob", "Bob", "Bob (one field a frame), set through the driver's Video Format dialog",
             Choice{SwitchType, &Properties::bob, kSwitchSetting}},
    Property{"buffers", "Buffers", "Frame buffers queued to the driver (the frames it can hold)",
             Count{&Properties::buffers, 1, kMaxBuffers, kDefaultBuffers}},
    Property{"fast", "Fast",
             "Run on the platform's virtual clock as a non-live source, as fast as downstream takes frames; "
             "otherwise live, in real time",
             Flag{&Properties::fast, false}},
    Property{"keep-settings", "Keep settings",
             "Apply the source and format properties to this run only: the driver's settings are put back as "
             "they were once it has closed; otherwise the driver keeps what they set as its settings",
             Flag{&Properties::keepSettings, false}},
    Property{"board", "board", "A board configuration file: source and fault words, one a line",
             Text{&Properties::board}},
    Property{"source", "source",
             "Source words of the board, separated by spaces: INPUT=PICTURE[:STANDARD] with INPUT composite or "
             "svideo, PICTURE bars, pattern or none, STANDARD pal or ntsc (default composite=bars:ntsc "
             "svideo=pattern:pal); INPUT=file:PATH[:pal|ntsc][:loop][:fit=stretch] plays a video file or still "
             "image on the input (a PATH without spaces; see orvcap help board)",
             Text{&Properties::source}},
    Property{"fault", "fault",
             "Fault words of the board, separated by spaces: no-decoder, no-display-info, unit-refused, "
             "no-signal=INPUT, wrong-standard=INPUT, escape=CODE[:op=N|:cmd=N][:fail=once|always|N][:after=N]"
             "[:answer=N], none (see orvcap help board)",
             Text{&Properties::fault}},
    Property{"registry", "registry",
             "The registry store (REGEDIT4 file) the driver keeps its settings in (default: ORVCAP_REGISTRY, or "
             "orvcap/registry.reg under the XDG config directory)",
             Text{&Properties::registry}},
    Property{"driver", "driver",
             "The driver module to load (default: ORVCAP_DRIVER, or orvcap.drv of the build or the installed tree "
             "this plugin belongs to)",
             Text{&Properties::driver}},
    Property{"trace", "trace",
             "A file to write every call the driver makes to its platform into, one JSON object a line. It takes "
             "the place of the file when the element stops (a device or FIFO is written as it goes), and may be "
             "none of the files the other properties name",
             Text{&Properties::trace}},
};

// The row of property `id`, or null for an id not the element's.
const Property* PropertyOf(guint id) {
  // Id 0 is turned away before the unsigned subtraction can wrap. With 16 rows, id 1 gives row 0
  // (input), id 16 gives row 15 (trace), and id 17 gives null.
  if (id < kFirstPropertyId || id - kFirstPropertyId >= kProperties.size()) return nullptr;
  return &kProperties[id - kFirstPropertyId];
}

// Only kKeepSetting becomes empty. A level of 0 is a real choice and comes back as an optional
// holding 0, so test whether there is a value, not whether it is zero.
std::optional<int> Chosen(int value) { return value == kKeepSetting ? std::nullopt : std::optional<int>(value); }

// Off gives an optional holding false, which is not the same as the empty one for "setting".
std::optional<bool> Switched(int value) {
  return value == kSwitchSetting ? std::nullopt : std::optional<bool>(value == kSwitchOn);
}

// Splits at any whitespace and keeps the order: "no-decoder unit-refused" under "fault" appends
// two entries, each paired with "fault". Empty or blank text appends nothing. The words are passed
// on unchecked.
void AddWords(const std::string& kind, const std::string& words, client::GlobalOptions& global) {
  std::istringstream in(words);
  std::string word;
  while (in >> word) global.boardWords.emplace_back(kind, word);
}

}  // namespace

// The class must already have its set_property and get_property handlers, since GObject won't
// install a writable or readable property without them.
void InstallProperties(GObjectClass* klass) {
  for (guint i = 0; i < kProperties.size(); ++i) {
    const Property& p = kProperties[i];
    // G_PARAM_STATIC_STRINGS makes GObject keep the name, nick and blurb pointers uncopied, so
    // rows must use string literals or other storage that lasts as long as the process.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | p.mutability);
    GParamSpec* param =
        std::visit([&](const auto& kind) { return kind.Declare(p.name, p.nick, p.blurb, flags); }, p.kind);
    // The class takes over the new spec, so it is not released here.
    g_object_class_install_property(klass, kFirstPropertyId + i, param);
  }
}

// Returns false for an unknown id and leaves the properties as they were. It takes no lock, so a
// caller that shares them between threads has to guard them.
bool SetProperty(Properties& properties, guint id, const GValue* value) {
  const Property* p = PropertyOf(id);
  if (p == nullptr) return false;
  std::visit([&](const auto& kind) { kind.Set(properties, value); }, p->kind);
  return true;
}

// The value must already be initialised to the property's type, as GObject does before calling
// get_property; for an unknown id it stays untouched.
bool GetProperty(const Properties& properties, guint id, GValue* value) {
  const Property* p = PropertyOf(id);
  if (p == nullptr) return false;
  std::visit([&](const auto& kind) { kind.Get(properties, value); }, p->kind);
  return true;
}

// Reads the stored value, so it belongs after SetProperty for the same id. With brightness stored
// as 128 it gives the Brightness control and 128; for filter, whose row names no control, it gives
// nothing.
std::optional<LiveChange> LiveChangeOf(const Properties& properties, guint id) {
  const Property* p = PropertyOf(id);
  if (p == nullptr || !p->live) return std::nullopt;
  std::optional<int> value = std::visit(WholeNumber{properties}, p->kind);
  // A brightness of -1 is no position of the control, so going back to it yields no live change.
  if (!value || *value == kKeepSetting) return std::nullopt;
  return LiveChange{*p->live, *value};
}

// Starts from default settings and fills in what the properties choose; a choice left at "setting"
// stays unset in the result. The buffers count is not carried over.
SourceSettings ToSettings(const Properties& p) {
  SourceSettings settings;
  client::GlobalOptions& global = settings.global;
  global.registry = p.registry;
  // The property wins over the environment, which is consulted only when the property is empty.
  global.driver = p.driver.empty() ? DefaultDriverPath() : p.driver;
  global.trace = p.trace;
  global.boardFile = p.board;
  // Both kinds of word go into the same list, sources ahead of faults.
  AddWords("source", p.source, global);
  AddWords("fault", p.fault, global);
  client::SourceOptions& source = settings.capture.source;
  if (p.input != kInputSetting) source.connector = static_cast<INT16>(p.input);
  if (p.standard != kStandardSetting) {
    // A run takes the standard as a word, whereas a live change takes its number. Whatever is
    // neither PAL nor NTSC ends up as "auto", so a further standard needs its own case here.
    source.standard = p.standard == kStandardPal ? "pal" : p.standard == kStandardNtsc ? "ntsc" : "auto";
  }
  source.brightness = Chosen(p.brightness);
  source.contrast = Chosen(p.contrast);
  source.color = Chosen(p.color);
  // Filter "off" stores false and so asks for it to be off, while "setting" leaves the option
  // empty.
  settings.capture.format.filter = Switched(p.filter);
  settings.capture.format.bob = Switched(p.bob);
  settings.capture.fast = p.fast;
  settings.capture.keepSettings = p.keepSettings;
  return settings;
}

}  // namespace orvcap_gst
