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
  // connected). With `cameraPortal`, the bus also offers the desktop portal's camera (a backend
  // that declares only the Access interface, which xdg-desktop-portal asks for before it offers
  // the camera) and programs outside a sandbox are let use the camera. An error text when one
  // did not start.
  std::string Start(bool cameraPortal = false);
  // Kills the PipeWire daemon at once, as when it crashes.
  void KillDaemon();

  const TempDir& Folder() const { return folder_; }
  std::string RuntimeDir() const { return folder_.File("run"); }

 private:
  TempDir folder_;
  // Stops the portal's daemons that the bus started (for a browser, and the permission store for
  // WirePlumber), by their process ids.
  void StopPortal();

  pid_t bus_ = -1, pipewire_ = -1, wireplumber_ = -1;
};

}  // namespace orvcap_test
