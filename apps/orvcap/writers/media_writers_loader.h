// The media writers module (media_writers.h), loaded by the writers that need it when they are first used:
// no other run loads it or the media libraries. It is found in the folder of the platform library
// (the tool's folder in a build, the module folder of an installed tree), and stays loaded until
// the process ends.
#pragma once

#include <string>

#include "host/expected.h"
#include "writers/media_writers.h"

namespace writers {

// The module's writers; an error naming the module when it is missing, cannot be loaded or is of
// another interface version.
host::Expected<MediaWriters*> LoadMediaWriters();

// Loads the module at `path` and checks its interface version (LoadMediaWriters's work, for tests).
host::Expected<MediaWriters*> LoadMediaModule(const std::string& path);

}  // namespace writers
