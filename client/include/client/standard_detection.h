// The standard kept up with the signal at the start of a run, as a user of the driver's Video
// Source dialog keeps it: the driver detects the standard only in that dialog, so a stored
// standard the input no longer carries would give unlocked video for the whole run.
#pragma once

#include "client/context.h"
#include "client/driver_session.h"
#include "host/expected.h"

namespace client {

// With the driver open on its stored source settings: when Auto Detect is stored on and the
// decoder does not lock to the signal on the selected input, runs the detection through the Video
// Source dialog (Auto Detect switched off and on, then OK, as --standard auto does) and, once the
// decoder locks, says so in one line on the context's err. Without Auto Detect, or with no signal,
// nothing is done: the run's signal warning tells of it.
host::Status FollowTheSignal(DriverSession& session, const Context& context);

}  // namespace client
