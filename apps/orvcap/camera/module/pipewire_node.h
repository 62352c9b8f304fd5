// The card's camera node on libpipewire (pipewire_node.cpp).
#pragma once

#include <memory>

#include "camera/camera_node.h"
#include "host/expected.h"

namespace camera {

// Connects to the user's PipeWire daemon and publishes the node `description` tells, its
// requests going to `events`: CameraModule::Publish.
host::Expected<std::unique_ptr<Node>> PublishPipeWireNode(const NodeDescription& description, NodeEvents& events);

}  // namespace camera
