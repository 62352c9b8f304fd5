#include "card_listing.h"

#include <cstdio>

#include "client/driver_tables.h"
#include "client/platform_setup.h"
#include "client/settings_table.h"
#include "client/stored_settings.h"
#include "frame_rate.h"
#include "win16/user/window.h"

namespace tool {
namespace {

constexpr INT16 kInputIds[] = {IDC_COMPOSITE, IDC_SVIDEO};
constexpr INT16 kStandardIds[] = {IDC_PAL, IDC_NTSC, IDC_AUTODETECT};
// The DIB the driver captures into: 16 bits a pixel, BI_RGB.
constexpr WORD kDibBits = 16;
constexpr DWORD kDibUncompressed = 0;

// A control of a dialog and the driver setting that keeps its value.
struct SettingControl {
  INT16 id;
  const SettingDefinition* setting;
};
constexpr SettingControl kPictureControls[] = {
    {IDC_CONTRAST, &kContrastSetting}, {IDC_BRIGHTNESS, &kBrightnessSetting}, {IDC_COLOR, &kColorSetting}};
constexpr SettingControl kImageOptions[] = {{IDC_FILTER_VIDEO, &kFilterVideoSetting},
                                            {IDC_BOB_VIDEO, &kBobVideoSetting}};

// The name a person (and a dialog script) gives the control `id` of `dialog`.
std::string ControlName(HWND dialog, INT16 id) {
  for (const win16::ScriptName& name : win16::ScriptNames(dialog)) {
    // Compared as an unsigned word, so an id of -1 matches 65535. An id without a script name
    // falls through to its decimal text.
    if (name.id == static_cast<WORD>(id)) return name.name;
  }
  return std::to_string(id);
}

// A control the dialog lacks reads as a default-constructed window, so the callers take check
// marks, ranges and lines without a null test.
const win16::Window& Control(HWND dialog, INT16 id) {
  static const win16::Window kMissing;
  const win16::Window* control = win16::FindControl(dialog, static_cast<WORD>(id));
  return control != nullptr ? *control : kMissing;
}

std::string Id(INT16 id) { return std::to_string(id); }

// The settings as the driver loads them, by setting.
struct LoadedSettings {
  std::vector<client::LoadedSetting> values;
  std::uint32_t Value(const client::SettingInfo& setting) const {
    auto index = static_cast<std::size_t>(&setting - client::Settings().data());
    return index < values.size() ? values[index].value : setting.fallback;
  }
};

host::Expected<LoadedSettings> LoadSettings() {
  auto key = client::SettingsKey();
  if (!key) return key.error();
  return LoadedSettings{client::SettingsAsLoaded(*key)};
}

// The Video Source dialog: each input selected in turn with the decoder's status read, then
// Cancel, which puts the input back.
host::Status ReadSourceDialog(client::CaptureSession& session, const LoadedSettings& loaded, CardListing& listing) {
  return client::RunDriverDialog(session.ExternalIn(), [&](HWND dialog, win16::HeadlessDesktop& desktop) {
    using win16::ScriptAction;
    for (INT16 id : kInputIds) {
      listing.inputs.push_back({ControlName(dialog, id), Control(dialog, id).check != 0, std::nullopt});
      desktop.Then(ScriptAction::Click(Id(id)));
      desktop.Then(ScriptAction::Run([&session, &listing, index = listing.inputs.size() - 1](HWND) {
        listing.inputs[index].signal = session.Signal();
      }));
    }
    for (INT16 id : kStandardIds) {
      listing.standards.push_back({ControlName(dialog, id), Control(dialog, id).check != 0});
    }
    for (const SettingControl& c : kPictureControls) {
      const client::SettingInfo& setting = *client::FindSetting(c.setting->ValueName);
      const win16::Window& bar = Control(dialog, c.id);
      listing.controls.push_back({ControlName(dialog, c.id), client::ValueName(setting), bar.scrollMin, bar.scrollMax,
                                  setting.fallback, loaded.Value(setting)});
    }
    desktop.Then(ScriptAction::Click(Id(IDCANCEL)));
  });
}

// The Video Format dialog: the lines of its list of sizes and its check boxes, then Cancel.
host::Status ReadFormatDialog(client::CaptureSession& session, CardListing& listing) {
  return client::RunDriverDialog(session.VideoIn(), [&](HWND dialog, win16::HeadlessDesktop& desktop) {
    const win16::Window& list = Control(dialog, IDC_CAPTURE_SIZE);
    for (std::size_t line = 0; line < list.lines.size(); ++line) {
      listing.modes.push_back({static_cast<int>(line), list.lines[line], "", 0, 0, 0});
    }
    for (const SettingControl& c : kImageOptions) {
      const client::SettingInfo& setting = *client::FindSetting(c.setting->ValueName);
      listing.options.push_back(
          {ControlName(dialog, c.id), client::ValueName(setting), Control(dialog, c.id).check != 0, setting.fallback});
    }
    desktop.Then(win16::ScriptAction::Click(Id(IDCANCEL)));
  });
}

// The pixels of a format: a 16-bit DIB without compression is RGB555.
std::string PixelFormatOf(const BITMAPINFOHEADER& format) {
  if (format.biBitCount == kDibBits && format.biCompression == kDibUncompressed) return "RGB555";
  return std::to_string(format.biBitCount) + " bits a pixel, compression " + std::to_string(format.biCompression);
}

// The size each line of the list names, set with DVM_FORMAT and read back with the image's bytes;
// the format before, the current one, is set again after.
host::Status ReadModeFormats(client::CaptureSession& session, std::vector<ModeListing>& modes, FramesListing& frames) {
  vfw::Channel& videoIn = session.VideoIn();
  auto before = videoIn.GetFormat();
  if (!before) return host::Error{before.error().Message()};
  frames.pixelFormat = PixelFormatOf(*before);
  frames.bottomUp = before->biHeight > 0;
  for (ModeListing& mode : modes) {
    int width = 0, height = 0, end = 0;
    if (std::sscanf(mode.text.c_str(), "%d x %d%n", &width, &height, &end) != 2) {
      return host::Error{"the Video Format dialog lists a size that does not read as W x H: " + mode.text};
    }
    std::string rest = mode.text.substr(static_cast<std::size_t>(end));
    std::size_t first = rest.find_first_not_of(' '), last = rest.find_last_not_of(' ');
    mode.name = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
    BITMAPINFOHEADER format = *before;
    format.biWidth = width;
    format.biHeight = height;
    if (auto set = videoIn.SetFormat(format); !set) {
      return host::Error{"the driver refuses the size of its line " + std::to_string(mode.line) + " (" + mode.text +
                         "): " + set.error().Message()};
    }
    auto now = videoIn.GetFormat();
    if (!now) return host::Error{now.error().Message()};
    mode.width = now->biWidth;
    mode.height = now->biHeight;
    mode.imageBytes = now->biSizeImage;
    mode.current = before->biWidth == now->biWidth && before->biHeight == now->biHeight;
  }
  if (auto restored = videoIn.SetFormat(*before); !restored) return host::Error{restored.error().Message()};
  return {};
}

}  // namespace

host::Expected<CardListing> ReadCardListing(client::CaptureSession& session) {
  auto loaded = LoadSettings();
  if (!loaded) return loaded.error();
  CardListing listing;
  if (host::Status source = ReadSourceDialog(session, *loaded, listing); !source) return source.error();
  if (host::Status format = ReadFormatDialog(session, listing); !format) return format.error();
  if (host::Status modes = ReadModeFormats(session, listing.modes, listing.frames); !modes) return modes.error();
  auto rate = StandardRate(session.ExternalIn());
  if (!rate) return rate.error();
  listing.frames.minRate = kMinRate;
  listing.frames.maxRate = kMaxRate;
  listing.frames.sourceRate = *rate;
  return listing;
}

}  // namespace tool
