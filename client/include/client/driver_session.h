// The driver as every client of the card has it: the registry store, the emulated board installed
// as the display driver, the driver module loaded as the runtime loads it and its channels open.
// The capture session is built on it; a client that only shows the driver's dialogs uses it alone.
#pragma once

#include <memory>

#include "client/board_setup.h"
#include "client/context.h"
#include "client/settings_save_check.h"
#include "host/expected.h"
#include "vfw/capture.h"

namespace client {

class DriverSession {
 public:
  // The channels to open. The capture unit starts with the external-in channel, so it is always
  // opened first, as a capture application opens it.
  enum class Channels { ExternalIn, ExternalInAndVideoIn };

  DriverSession() = default;
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // The registry store of the options and the board, installed before the driver module loads (the
  // companion subscribes at attach); a note on the context's err when the driver's settings key
  // does not exist.
  host::Status StartPlatform(const Context& context);
  // Loads the driver module and opens `channels`.
  host::Status OpenDriver(const Context& context, Channels channels);
  // Closes the channels and the driver, which saves its settings then. An error when the driver
  // could not save them since the session was made.
  host::Status Finish();

  vfw::Channel& ExternalIn() { return *externalIn_; }
  // The video-in channel; opened only with Channels::ExternalInAndVideoIn.
  vfw::Channel& VideoIn() { return *videoIn_; }
  board::Board& Board() { return board_.Board(); }

 private:
  SettingsSaveCheck settingsSaved_;
  BoardSession board_;
  std::unique_ptr<vfw::Driver> driver_;
  std::unique_ptr<vfw::Channel> externalIn_;
  std::unique_ptr<vfw::Channel> videoIn_;
};

}  // namespace client
