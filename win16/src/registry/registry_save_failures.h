// The record of the values RegSetValueEx could not save, which hosts read through
// ModuleRegistrySaveFailures (registry_host.h).
#pragma once

#include <string>

namespace win16 {

// Counts one more value that could not be saved, and keeps `reason` as the last one's.
void NoteRegistrySaveFailure(const std::string& reason);

}  // namespace win16
