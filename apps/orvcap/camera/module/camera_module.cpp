// The camera module's entry points: its one object publishes nodes on PipeWire.
#include "camera/camera_node.h"
#include "camera/module/pipewire_node.h"
#include "win16/host/host_module.h"

namespace camera {
namespace {

class PipeWireCamera final : public CameraModule {
 public:
  host::Expected<std::unique_ptr<Node>> Publish(const NodeDescription& description, NodeEvents& events) override {
    return PublishPipeWireNode(description, events);
  }
};

}  // namespace
}  // namespace camera

WIN16_HOST_MODULE_EXPORTS(orvcap_camera, camera::PipeWireCamera)
