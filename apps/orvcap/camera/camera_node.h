// What the camera verb sees of the card's PipeWire node: the node published with its formats and
// controls, the consumers' requests handed to the verb as they come, and the driver's frames handed
// to the consumers. The node and its PipeWire loop live in a module of their own
// (orvcap_camera.so), loaded only by the camera verb, so that the other verbs start without
// PipeWire and libswscale. The header names no type of those libraries.
//
// One thread runs the node: the verb's, in Iterate. Every NodeEvents call comes from inside
// Iterate; only Wake may be called from another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/pixel_formats.h"
#include "host/expected.h"
#include "win16/host/host_module.h"

namespace camera {

// The formats and their layouts are the client library's, as every front-end hands frames on in them.
using client::FrameLayout;
using client::kPixelFormats;
using client::LayoutOf;
using client::NeedsEvenHeight;
using client::NeedsEvenWidth;
using client::PixelFormat;
using client::PixelFormatName;

struct Rate {
  int num = 0, den = 1;  // frames per second: num / den
};

// The format a consumer chose.
struct VideoFormat {
  PixelFormat pixels = PixelFormat::Rgb15;
  int width = 0, height = 0;
  Rate rate;
};

// The node's controls: its Props. The picture controls are the Video Source dialog's scroll bars;
// the input is the driver's connector number (1 composite, 0 S-Video); the standard 0 PAL, 1 NTSC,
// 2 its automatic detection.
enum class Control { Brightness, Contrast, Saturation, Input, Standard };
struct ControlInfo {
  Control control;
  std::string name;         // the name in the node's Props ("brightness", ...)
  std::string description;  // what PropInfo tells a person
  int min = 0, max = 0, defaultValue = 0, current = 0;
};

struct NodeDescription {
  std::string name;                        // node.name
  std::string description;                 // node.description, what camera lists show
  std::string nick;                        // node.nick
  std::vector<std::pair<int, int>> sizes;  // offered one by one first (the capture table's)
  std::pair<int, int> size;                // the size offered as default
  // Any size within one of these (the largest width and height of each) is offered too.
  std::vector<std::pair<int, int>> sizeRanges;
  Rate minRate, maxRate, rate;  // the rates offered, and the default
  std::vector<ControlInfo> controls;
};

// What the node asks of the verb.
class NodeEvents {
 public:
  // A consumer chose `format`: the error refuses it, which fails that consumer's negotiation.
  virtual host::Status FormatChosen(const VideoFormat& format) = 0;
  // The first consumer started the node: frames are wanted from now on.
  virtual void Started() = 0;
  // No consumer runs the node any more: no frames are wanted until Started.
  virtual void Stopped() = 0;
  // A client set a control's value (within its range): the value now in force, or an error.
  virtual host::Expected<int> ControlChanged(Control control, int value) = 0;

 protected:
  ~NodeEvents() = default;
};

// A frame of the driver's stream.
struct Frame {
  std::span<const std::uint8_t> dib;  // bottom-up RGB555 rows of the format's size, padded to 4 bytes
  std::uint64_t capturedNanos = 0;    // the capture time on the monotonic clock
  std::uint64_t number = 0;           // its frame period since the stream began: a skip leaves a gap
};

class Node {
 public:
  virtual ~Node() = default;
  // Runs the node's loop for up to `timeoutMillis` (less once something was done): the
  // consumers' requests reach the NodeEvents from here. An error when the daemon has gone.
  virtual host::Status Iterate(int timeoutMillis) = 0;
  // Ends a wait in Iterate; from any thread.
  virtual void Wake() = 0;
  // Hands `frame` to the consumers, converted into the format chosen. Frames that no buffer
  // takes (the consumers are behind) are dropped and counted.
  virtual void Publish(const Frame& frame) = 0;
  virtual std::uint64_t FramesDropped() const = 0;
  // Gives the node another node.description.
  virtual void Describe(const std::string& description) = 0;
  // The node's id in the PipeWire graph, once the node is there with its params, ready for
  // consumers (0 before).
  virtual std::uint32_t Id() const = 0;
};

// The module's one object.
class CameraModule {
 public:
  // Connects to the PipeWire daemon and publishes the node. The error says why it could not
  // connect, or why the node could not be made.
  virtual host::Expected<std::unique_ptr<Node>> Publish(const NodeDescription& description, NodeEvents& events) = 0;

 protected:
  ~CameraModule() = default;
};

}  // namespace camera

// The module orvcap_camera.so; its interface version is raised whenever these interfaces change.
WIN16_HOST_MODULE_INTERFACE(camera::CameraModule, orvcap_camera, 1, "camera", "the camera verb", "a camera node");
