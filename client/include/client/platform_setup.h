// What a client sets up in the platform before the driver loads: the registry store, and the
// settings key the installed display driver names.
#pragma once

#include <string>

#include "client/context.h"
#include "host/expected.h"

namespace client {

// Makes the store of --registry (or ORVCAP_REGISTRY, or the default file) the platform's
// registry. A file that cannot be read or parsed is reported with its line and nothing is
// overwritten, unless --fresh-registry asks to start afresh; the error offers --fresh-registry
// only for a file that starting afresh would replace (a regular file this process may write).
host::Status UseRegistry(const Context& context);

// The full path of the key the driver keeps its settings under for a display driver's key name:
// "HKEY_LOCAL_MACHINE\SOFTWARE\<name>\VFW" (settings/setting_storage.h).
std::string SettingsKeyFor(const std::string& keyName);
// That key for the name the installed display driver's information block reports at byte 64.
host::Expected<std::string> SettingsKey();

// With the display driver installed: a one-line note on stderr when the driver's settings key
// does not exist, since the driver then keeps none of the settings a verb changes.
void NoteMissingSettingsKey(const Context& context);

}  // namespace client
