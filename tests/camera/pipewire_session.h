// A desktop session of its own for one test: a session bus, a PipeWire daemon and WirePlumber in
// a private runtime folder and home under a fresh temporary folder, so that tests run side by side
// and from any checkout. The environment of the test's process points at it (the programs a test
// starts inherit it); every daemon is stopped by its process id at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvcap_test {

class PipeWireSession {
 public:
  PipeWireSession() = default;
  ~PipeWireSession();
  PipeWireSession(const PipeWireSession&) = delete;
  PipeWireSession& operator=(const PipeWireSession&) = delete;

  // The programs the session needs that are not on the PATH; none when it can start.
  static std::vector<std::string> MissingPrograms();
  // Starts the bus, then PipeWire (until its socket is there), then WirePlumber (until it has
  // connected). An error text when one did not start.
  std::string Start();
  // Kills the PipeWire daemon at once, as when it crashes.
  void KillDaemon();

  const TempDir& Folder() const { return folder_; }
  std::string RuntimeDir() const { return folder_.File("run"); }

 private:
  TempDir folder_;
  pid_t bus_ = -1, pipewire_ = -1, wireplumber_ = -1;
};

}  // namespace orvcap_test
