// The driver as every client of the card has it: the registry store, the emulated board installed
// as the display driver, the driver module loaded as the runtime loads it and its channels open.
// The capture session is built on it; a client that only shows the driver's dialogs uses it alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/board_setup.h"
#include "client/card_in_use.h"
#include "client/context.h"
#include "client/settings_save_check.h"
#include "client/stored_settings.h"
#include "host/expected.h"
#include "vfw/capture.h"

namespace client {

class DriverSession {
 public:
  // The channels to open. The capture unit starts with the external-in channel, so it is always
  // opened first, as a capture application opens it.
  enum class Channels { ExternalIn, ExternalInAndVideoIn };
  // What becomes of the settings the driver stores when it closes: they stay as the driver's
  // settings, as the driver means them to, or the store is put back as it was before the close,
  // so that what the run set applies to that run alone.
  enum class SettingsAtClose { Stored, PutBack };

  DriverSession() = default;
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // The registry store of the options and the board, installed before the driver module loads (the
  // companion subscribes at attach); a note on the context's err when the driver's settings key
  // does not exist.
  host::Status StartPlatform(const Context& context);
  // Loads the driver module and opens `channels`. A driver whose settings will be stored holds
  // the card's in-use mark (card_in_use.h) until it is closed.
  host::Status OpenDriver(const Context& context, Channels channels, SettingsAtClose atClose = SettingsAtClose::Stored);
  // Closes the channels and the driver, which saves its settings then, and puts the store back
  // where the session is to leave it as it was. An error when the driver could not save them
  // since the session was made, or the store could not be put back.
  host::Status Finish();

  // The settings as the store held them when the driver loaded them.
  const StoredSettings& StoredAtOpen() const { return atOpen_; }
  // After Finish: what the driver's close changed in the stored settings, as the driver loads
  // them; empty when the store was put back.
  const std::vector<SettingChange>& SavedChanges() const { return savedChanges_; }

  vfw::Channel& ExternalIn() { return *externalIn_; }
  // The video-in channel; opened only with Channels::ExternalInAndVideoIn.
  vfw::Channel& VideoIn() { return *videoIn_; }
  board::Board& Board() { return board_.Board(); }

 private:
  SettingsSaveCheck settingsSaved_;
  SettingsAtClose atClose_ = SettingsAtClose::Stored;
  std::optional<std::string> settingsKey_;  // the driver's settings key, once the driver loads
  StoredSettings atOpen_;
  std::vector<SettingChange> savedChanges_;
  CardInUse inUse_;
  BoardSession board_;
  std::unique_ptr<vfw::Driver> driver_;
  std::unique_ptr<vfw::Channel> externalIn_;
  std::unique_ptr<vfw::Channel> videoIn_;
};

}  // namespace client
