#include "registry/registry_save_failures.h"

#include <mutex>

#include "kernel/platform_parts.h"
#include "win16/registry/registry_host.h"

namespace win16 {
namespace {

struct SaveFailureLog {
  std::mutex mutex;
  RegistrySaveFailures failures;
};

SaveFailureLog& Log() {
  static SaveFailureLog log;
  return log;
}

}  // namespace

void NoteRegistrySaveFailure(const std::string& reason) {
  SaveFailureLog& log = Log();
  std::lock_guard lock(log.mutex);
  ++log.failures.count;
  log.failures.lastReason = reason;
}

RegistrySaveFailures ModuleRegistrySaveFailures() {
  SaveFailureLog& log = Log();
  std::lock_guard lock(log.mutex);
  return log.failures;
}

namespace detail {

void ResetRegistrySaveFailures() {
  SaveFailureLog& log = Log();
  std::lock_guard lock(log.mutex);
  log.failures = RegistrySaveFailures{};
}

}  // namespace detail

}  // namespace win16
