/*
 * Loads the file player module, from a given path or by its module file name, and turns a failure
 * into a host::Error carrying the loader's text.
 */
#include "board/file_player_loader.h"

#include "win16/host_module.h"

namespace board {
namespace {

// Shared by both loaders, so they ask for the same symbols and interface version.
constexpr win16::HostModuleInterface kFilePlayerInterface{
    "file player", kFilePlayerVersionSymbol, kFilePlayerEntrySymbol, kFilePlayerInterfaceVersion, "the board",
    "player"};

}  // namespace

host::Expected<FilePlayer*> LoadFilePlayerModule(const std::string& path) {
  std::string error;
  if (FilePlayer* object = win16::OpenHostModuleObject<FilePlayer>(path, kFilePlayerInterface, error)) return object;
  return host::Error{error};
}

host::Expected<FilePlayer*> LoadFilePlayer() {
  std::string error;
  if (FilePlayer* object = win16::LoadHostModuleObject<FilePlayer>(kFilePlayerModuleFile, kFilePlayerInterface, error))
    return object;
  return host::Error{error};
}

}  // namespace board
