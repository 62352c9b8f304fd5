/*
 * Holds the driver open for a client and sees to what its close does to the stored settings.
 * StartPlatform must come first, as it sets up the registry and board that OpenDriver relies on.
 * Finish closes everything, then either notes the changed settings or puts the old ones back.
 */
#include "client/driver_session.h"

#include "client/module_paths.h"
#include "client/platform_setup.h"

namespace client {

DriverSession::~DriverSession() {
  // The clients finish the session themselves and tell what was lost; one torn down by an error
  // before that has its own error to tell.
  (void)Finish();
}

host::Status DriverSession::StartPlatform(const Context& context) {
  if (host::Status registry = UseRegistry(context); !registry) return registry;
  if (host::Status board = board_.Start(context); !board) return board;
  NoteMissingSettingsKey(context);
  return {};
}

host::Status DriverSession::OpenDriver(const Context& context, Channels channels, SettingsAtClose atClose) {
  atClose_ = atClose;
  // Without a key the driver still opens, but Finish then has no readings to compare or put back.
  if (auto key = SettingsKey()) {
    settingsKey_ = *key;
    atOpen_ = ReadStoredSettings(*key);
  }
  // Taken before the driver loads and released after it is gone, so the mark covers the driver's
  // whole life.
  if (atClose_ == SettingsAtClose::Stored) inUse_.Take();
  auto driver = vfw::Driver::Load(DriverPath(context));
  if (!driver) return host::Error{driver.error().what};
  driver_ = std::move(*driver);
  auto externalIn = driver_->Open(VIDEO_EXTERNALIN);
  if (!externalIn) return host::Error{"the external-in channel does not open: " + externalIn.error().Message()};
  externalIn_ = std::move(*externalIn);
  if (channels == Channels::ExternalIn) return {};
  auto videoIn = driver_->Open(VIDEO_IN);
  if (!videoIn) return host::Error{"the video-in channel does not open: " + videoIn.error().Message()};
  videoIn_ = std::move(*videoIn);
  return {};
}

// A second call, as from the destructor, finds no driver, so it neither compares nor puts back
// again.
host::Status DriverSession::Finish() {
  std::optional<StoredSettings> beforeClose;
  if (driver_ && settingsKey_) beforeClose = ReadStoredSettings(*settingsKey_);
  // The driver saves its settings as its channels close, so the readings must stand on either side
  // of these resets, and the channels go before their driver.
  videoIn_.reset();
  externalIn_.reset();
  driver_.reset();
  inUse_.Release();
  host::Status saved = settingsSaved_.Saved();
  if (!beforeClose) return saved;
  const StoredSettings afterClose = ReadStoredSettings(*settingsKey_);
  if (atClose_ == SettingsAtClose::Stored) {
    savedChanges_ = ChangedSettings(*beforeClose, afterClose);
    return saved;
  }
  host::Status putBack = PutBackStoredSettings(*settingsKey_, *beforeClose, afterClose);
  // The putting back is tried even when a save failed, but the failed save is the error told.
  return saved ? putBack : saved;
}

}  // namespace client
