// The store's file: taking it again when another program changed it, and changing it under the
// lock between processes.
#include "registry/registry_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/file_lock.h"
#include "win16/registry/registry_host.h"
#include "win16/registry/registry_text.h"

namespace win16 {
namespace {

void Refuse(PlatformRegistry& r, std::string why, std::string& error) {
  r.store.Clear();
  r.refusal = std::move(why);
  error = r.refusal;
}

// Takes the store from the file opened as `fd`.
bool LoadLocked(PlatformRegistry& r, UniqueFd fd, const FileIdentity& identity, std::string& error) {
  r.store.Clear();
  r.refusal.clear();
  r.afresh = false;
  r.seen = identity;
  r.seenFile = std::move(fd);
  if (identity.openError == ENOENT) return true;  // no file yet: an empty store
  std::string text;
  std::string why;
  if (!ReadRegularFile(r.seenFile.Get(), identity, r.path, kMaxRegistryFileSize, text, why)) {
    Refuse(r, why, error);
    return false;
  }
  RegistryTextError textError;
  if (!ParseRegistryText(text, r.store, textError, kMaxRegistryFileSize)) {
    Refuse(r, r.path + ":" + std::to_string(textError.line) + ": " + textError.what, error);
    return false;
  }
  return true;
}

// Puts the store back as the file (unchanged by a failed save) has it.
void RestoreLocked(PlatformRegistry& r) {
  if (r.afresh) {
    r.store.Clear();
    return;
  }
  FileIdentity identity;
  UniqueFd fd = OpenToRead(r.path, identity);
  std::string ignored;
  LoadLocked(r, std::move(fd), identity, ignored);
}

bool TakesChanges(const PlatformRegistry& r, std::string& error) {
  if (r.refusal.empty()) return true;
  error = "the registry takes no changes: " + r.refusal;
  return false;
}

}  // namespace

void RefreshRegistryLocked(PlatformRegistry& r) {
  if (r.path.empty()) return;
  FileIdentity identity;
  UniqueFd fd = OpenToRead(r.path, identity);
  if (identity == r.seen) return;
  std::string ignored;  // kept as the refusal
  LoadLocked(r, std::move(fd), identity, ignored);
}

bool UseRegistryFileLocked(PlatformRegistry& r, const std::string& path, bool afresh, std::string& error) {
  r.path = path;
  FileIdentity identity;
  UniqueFd fd = OpenToRead(path, identity);
  // Starting afresh replaces a file that cannot be read, never a device, a FIFO or a folder, and
  // never a store that reads whole: that one is used as it is.
  if (!afresh || identity.OtherThanRegularFile()) return LoadLocked(r, std::move(fd), identity, error);
  std::string unreadable;
  if (LoadLocked(r, std::move(fd), identity, unreadable)) return true;
  r.store.Clear();
  r.refusal.clear();
  r.afresh = true;
  return true;
}

bool RegistryFileReplaceable(const std::string& path) {
  const std::filesystem::path file = FollowLink(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  std::string ignored;
  if (!MayWrite(file, ignored)) return false;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 || errno == ENOENT;  // a missing folder is made
}

bool BeginChangeLocked(PlatformRegistry& r, UniqueFd& lock, std::string& error) {
  // A store that refuses changes is left without a lock file beside it.
  if (!TakesChanges(r, error)) return false;
  if (r.path.empty()) return true;
  if (!LockExclusively(r.path, lock, error)) return false;
  RefreshRegistryLocked(r);
  return TakesChanges(r, error);
}

bool SaveChangeLocked(PlatformRegistry& r, std::string& error) {
  if (r.path.empty()) return true;
  RemoveTemporaries(r.path);  // every writer saves under the lock: what is there now is stale
  if (FormattedRegistrySize(r.store) > kMaxRegistryFileSize) {  // no process could take such a file again
    error = "the registry would take more than " + std::to_string(kMaxRegistryFileSize) +
            " bytes, the most its file may hold";
    RestoreLocked(r);
    return false;
  }
  UniqueFd written;
  if (!ReplaceFileAtomically(r.path, FormatRegistryText(r.store), written, error)) {
    RestoreLocked(r);
    return false;
  }
  r.seen = IdentityOf(written.Get());
  r.seenFile = std::move(written);
  r.afresh = false;
  return true;
}

}  // namespace win16
