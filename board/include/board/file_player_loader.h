// The file player module (file_player.h), loaded when a file source first plays or is checked: no
// other run loads it or the media libraries. It is found in the folder of the platform library
// (the tool's folder in a build, the module folder of an installed tree), and stays loaded until
// the process ends.
#pragma once

#include <string>

#include "board/file_player.h"
#include "host/expected.h"

namespace board {

// The module's player; an error naming the module when it is missing, cannot be loaded or is of
// another interface version.
host::Expected<FilePlayer*> LoadFilePlayer();

// Loads the module at `path` and checks its interface version (LoadFilePlayer's work, for tests).
host::Expected<FilePlayer*> LoadFilePlayerModule(const std::string& path);

}  // namespace board
