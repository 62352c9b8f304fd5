/*
 * Keeps a process-wide list of registered module file paths and finds one again by its bare file
 * name, ignoring case. Registering appends and unregistering takes out the newest equal path,
 * while lookups run from the newest back, so the latest registration wins. One mutex guards the
 * list.
 */
#include "win16/kernel/loader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <vector>

#include "kernel/platform_parts.h"

namespace win16 {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::string> paths;  // one entry per registration, so nested loads pair up
};

Registry& registry() {
  static Registry r;
  return r;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void RegisterModuleFile(const std::string& path) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.paths.push_back(path);
}

void UnregisterModuleFile(const std::string& path) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = std::find(r.paths.rbegin(), r.paths.rend(), path);
  // A reverse iterator's base() lies one past its element, so the extra step makes it point at the
  // match itself. A path that was not registered changes nothing.
  if (it != r.paths.rend()) r.paths.erase(std::next(it).base());
}

void detail::ResetModuleFiles() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.paths.clear();
}

std::string FindModuleFile(std::string_view fileName) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.paths.rbegin(); it != r.paths.rend(); ++it) {
    if (SameName(std::filesystem::path(*it).filename().string(), fileName)) return *it;
  }
  return {};
}

}  // namespace win16
