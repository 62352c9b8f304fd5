#include "board/file_player_loader.h"

#include <mutex>

#include "win16/host_module.h"

namespace board {
namespace {

constexpr win16::HostModuleInterface kFilePlayerInterface{
    "file player", kFilePlayerVersionSymbol, kFilePlayerEntrySymbol, kFilePlayerInterfaceVersion, "the board"};

}  // namespace

host::Expected<FilePlayer*> LoadFilePlayerModule(const std::string& path) {
  std::string error;
  auto* entry = reinterpret_cast<FilePlayerEntryFunction*>(win16::OpenHostModule(path, kFilePlayerInterface, error));
  if (entry == nullptr) return host::Error{error};
  FilePlayer* instance = entry();
  if (instance == nullptr) return host::Error{"the file player module " + path + " gave no player"};
  return instance;
}

host::Expected<FilePlayer*> LoadFilePlayer() {
  static std::mutex lock;
  static FilePlayer* loaded = nullptr;
  std::lock_guard<std::mutex> held(lock);
  if (loaded != nullptr) return loaded;
  auto player = LoadFilePlayerModule(win16::HostModulePath(kFilePlayerModuleFile));
  if (player) loaded = *player;
  return player;
}

}  // namespace board
