/*
 * Builds the description of the card from the driver's file alone. The module information supplies
 * the description and the resource bytes, those bytes yield the Video Source dialog's template,
 * and the template yields the caption of each input. Each step needs the one before it, and the
 * first failure ends the probe with an error in place of a partly filled result.
 */
#include "card_probe.h"

#include "board/display_info.h"
#include "client/driver_tables.h"
#include "plugin_paths.h"
#include "properties.h"
#include "win16/registry/registry_host.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/resources.h"
#include "win16/user/dialog_template.h"
#include "win16/user/window.h"

namespace orvcap_gst {
namespace {

struct InputButton {
  int connector;
  WORD id;
};
// The order here becomes the order of CardProbe::inputs, and so of the devices the provider lists.
constexpr InputButton kInputButtons[] = {{kInputComposite, IDC_COMPOSITE}, {kInputSVideo, IDC_SVIDEO}};

host::Expected<win16::DialogTemplate> SourceDialog(const std::string& path, const win16::ModuleInfo& info) {
  std::vector<win16::Resource> resources;
  std::string error;
  if (!win16::ParseResourceFile(info.resources, resources, error)) {
    return host::Error{path + ": the resources cannot be read: " + error};
  }
  for (const win16::Resource& r : resources) {
    // Type and name must both match by number, since a module may carry other dialogs and other
    // resources under the same number.
    if (!r.type.Matches(win16::ResourceId::Number(win16::RT_DIALOG)) ||
        !r.name.Matches(win16::ResourceId::Number(IDD_VIDEO_SOURCE))) {
      continue;
    }
    win16::DialogTemplate dialog;
    if (!win16::ParseDialogTemplate(r.data, dialog, error)) {
      return host::Error{path + ": the Video Source dialog cannot be read: " + error};
    }
    return dialog;
  }
  return host::Error{path + " carries no Video Source dialog"};
}

// The caption of the button `id`, without its mnemonic mark.
host::Expected<std::string> ButtonText(const std::string& path, const win16::DialogTemplate& dialog, WORD id) {
  for (const win16::DialogItemTemplate& item : dialog.items) {
    // An item with a numeric or empty text is passed over and the search goes on, so a button
    // without a usable caption ends in the error below.
    if (item.id == id && !item.text.isNumber && !item.text.text.empty()) return win16::PlainText(item.text.text);
  }
  return host::Error{path + ": the Video Source dialog has no input button " + std::to_string(id)};
}

}  // namespace

host::Expected<CardProbe> ProbeCard() {
  CardProbe probe;
  probe.card = board::kBoardName;
  probe.driver = DefaultDriverPath();
  probe.registry = win16::ChooseRegistryPath("");
  win16::ModuleInfo info;
  if (std::string error; !win16::ReadModuleInfo(probe.driver, info, error)) return host::Error{error};
  probe.description = info.description;
  auto dialog = SourceDialog(probe.driver, info);
  if (!dialog) return dialog.error();
  for (const InputButton& button : kInputButtons) {
    auto name = ButtonText(probe.driver, *dialog, button.id);
    // One missing caption fails the whole probe, so a returned probe has an entry for each row of
    // kInputButtons.
    if (!name) return name.error();
    probe.inputs.push_back({button.connector, *name});
  }
  return probe;
}

}  // namespace orvcap_gst
