/*
 * Tells whether the driver lost settings since this object was made, by comparing the count of
 * failed registry saves then and now.
 */
#include "client/settings_save_check.h"

#include "win16/registry/registry_host.h"

namespace client {

SettingsSaveCheck::SettingsSaveCheck() : start_(win16::ModuleRegistrySaveFailures().count) {}

host::Status SettingsSaveCheck::Saved() const {
  win16::RegistrySaveFailures now = win16::ModuleRegistrySaveFailures();
  // With 3 failures at the start and 5 now, 2 are reported.
  if (now.count == start_) return {};
  return host::Error{"the driver's settings were not saved (" + std::to_string(now.count - start_) +
                     " values lost): " + now.lastReason};
}

}  // namespace client
