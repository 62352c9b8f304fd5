// The driver's tables that clients read, through this one header: the capture table (the
// eighteen sizes of the Video Format dialog, which the ModeIndex setting names by line), each
// standard's external-in picture, the nine settings with their accepted values and defaults, how
// they are kept in the registry (the key, the stored decimal text and how a load reads it), and
// the two dialogs' control ids, which scripts and the headless dialogs name. They are the
// driver's own definitions, not copies; the names are re-exported in namespace client, and the
// dialogs' ids are the resource script's macros (IDC_..., IDD_...).
//
// Outside the driver's folder, only the driver's unit tests, which link its code directly, include
// its folders by their bare paths ("capture/capture_modes.h"); everything else includes this.
#pragma once

#include "orvcap/capture/capture_modes.h"
#include "orvcap/dialogs/dialog_ids.h"
#include "orvcap/hw/standard_window.h"
#include "orvcap/settings/setting_storage.h"
#include "orvcap/settings/setting_table.h"

namespace client {

// The capture table.
using ::CaptureMode;
using ::CaptureModeTable;
using ::kCaptureModeCount;

// The picture each standard gives at the external-in channel, by which a client tells the
// standard in use from DVM_DST_RECT.
using ::kNtscWindow;
using ::kPalWindow;
using ::StandardWindow;

// The nine settings: the table, in the order the driver loads them, and each one by name.
using ::kAutoDetectSetting;
using ::kBobVideoSetting;
using ::kBrightnessSetting;
using ::kColorSetting;
using ::kContrastSetting;
using ::kFilterVideoSetting;
using ::kInputConnectorSetting;
using ::kInputStandardSetting;
using ::kModeIndexSetting;
using ::kSettingNamePrefix;
using ::kSettingTable;
using ::SettingDefinition;

// Their storage: the key's parts, a value's stored data and what a load takes of it.
using ::kSettingDataSize;
using ::kSettingsKeyPrefix;
using ::kSettingsKeySuffix;
using ::kSettingsRootKey;
using ::LoadedSettingValue;
using ::StoredSettingData;
using ::StoredSettingValue;

}  // namespace client
