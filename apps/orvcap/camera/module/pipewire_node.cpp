// The card's camera node on libpipewire: a pw_stream of direction output that drives its own graph
// (each frame the driver hands over is converted into a buffer, queued, and the graph triggered),
// with the params of node_params.h; the consumers' requests handed to the verb's NodeEvents.
#include "camera/module/pipewire_node.h"

#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_node.h"
#include "client/frame_conversion.h"
#include "camera/module/node_params.h"

namespace camera {
namespace {

using client::FrameConverter;

// The builders work on a fixed block of this size that does not grow, so larger tables of sizes or
// controls must still fit.
constexpr std::size_t kParamsBytes = 64 * 1024;  // every EnumFormat, PropInfo and Props param of the node

// The pw_init of the process, once.
void InitPipeWire() {
  // A function's static is initialised once even when several threads arrive together, so later
  // nodes reuse the first initialisation.
  static const bool initialised = [] {
    pw_init(nullptr, nullptr);
    return true;
  }();
  (void)initialised;
}

// Owns its own PipeWire loop, which runs only inside Iterate, so the core and stream callbacks
// below run on the thread that calls it. They set plain members without a lock, and Iterate acts
// on what they recorded. Connect must succeed first; after that the owner alternates Iterate and
// Publish on that same thread, while Wake may come from another.
class PipeWireNode final : public Node {
 public:
  // controls_ is a working copy whose current values follow the clients' changes. `events` is kept
  // by reference and must outlive the node, as even the destructor can call it.
  PipeWireNode(const NodeDescription& description, NodeEvents& events)
      : description_(description), controls_(description.controls), events_(events) {}
  ~PipeWireNode() override;

  host::Status Connect();
  // The node itself: the stream, its properties and params, connected.
  host::Status MakeStream();
  void DestroyStream();
  host::Status Iterate(int timeoutMillis) override;
  void Wake() override {
    // Signalling the event ends a waiting pw_loop_iterate, so a thread blocked in Iterate returns
    // before its timeout.
    if (wake_ != nullptr) pw_loop_signal_event(loop_, wake_);
  }
  void Publish(const Frame& frame) override;
  std::uint64_t FramesDropped() const override { return dropped_; }
  void Describe(const std::string& description) override;
  std::uint32_t Id() const override {
    // 0 stands for no id, both before the node is ready and while the stream is being made again.
    const std::uint32_t id = stream_ == nullptr || !ready_ ? SPA_ID_INVALID : pw_stream_get_node_id(stream_);
    return id == SPA_ID_INVALID ? 0 : id;
  }

 private:
  static void OnCoreError(void* self, std::uint32_t id, int seq, int res, const char* message);
  static void OnStateChanged(void* self, pw_stream_state old, pw_stream_state state, const char* error);
  static void OnParamChanged(void* self, std::uint32_t id, const spa_pod* param);
  // Nothing to do here: the event exists only to make the loop return.
  static void OnWake(void*, std::uint64_t) {}

  void FormatChanged(const spa_pod* param);
  void PropsChanged(const spa_pod* param);
  // Sets a control the client named, when its value is within the control's range.
  void SetControl(Control control, int value);
  ControlInfo* ControlOf(Control control);
  // Replaces the node's params of the ids that `add` adds (node_params.h) with them.
  void UpdateParams(const std::function<void(spa_pod_builder&, std::vector<const spa_pod*>&)>& add);

  NodeDescription description_;
  std::vector<ControlInfo> controls_;
  NodeEvents& events_;
  pw_loop* loop_ = nullptr;
  bool entered_ = false;
  spa_source* wake_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  spa_hook coreListener_{};
  pw_stream* stream_ = nullptr;
  spa_hook streamListener_{};
  std::string daemonGone_;  // why the connection to the daemon ended, once it has
  bool streaming_ = false;
  bool ready_ = false;    // the node is in the graph with its params, ready for consumers
  bool refused_ = false;  // a consumer's format was refused: the node is made again
  std::unique_ptr<FrameConverter> converter_;
  // Counts frames that found no free buffer and frames that could not be converted. It is atomic
  // so that it can be read from another thread.
  std::atomic<std::uint64_t> dropped_{0};
};

// Can be called with no stream, and leaves the node ready for MakeStream to run again.
void PipeWireNode::DestroyStream() {
  if (stream_ == nullptr) return;
  // The listener goes first, so that the state changes of the teardown do not reach
  // OnStateChanged, which would take them for a lost daemon.
  spa_hook_remove(&streamListener_);
  pw_stream_destroy(stream_);
  stream_ = nullptr;
  ready_ = false;
  converter_.reset();
  // With the listener gone no callback reports the end of streaming, so it is reported here; each
  // Started thus gets its Stopped.
  if (streaming_) {
    streaming_ = false;
    events_.Stopped();
  }
}

// Undoes Connect in reverse. Connect can fail at several points, so each step checks that its part
// was made; the loop goes last because the others run on it.
PipeWireNode::~PipeWireNode() {
  DestroyStream();
  if (core_ != nullptr) {
    spa_hook_remove(&coreListener_);
    pw_core_disconnect(core_);
  }
  if (context_ != nullptr) pw_context_destroy(context_);
  if (wake_ != nullptr) pw_loop_destroy_source(loop_, wake_);
  if (entered_) pw_loop_leave(loop_);
  if (loop_ != nullptr) pw_loop_destroy(loop_);
}

host::Status PipeWireNode::Connect() {
  InitPipeWire();
  loop_ = pw_loop_new(nullptr);
  if (loop_ == nullptr) return host::Error{std::string("cannot make a PipeWire loop: ") + std::strerror(errno)};
  // Ties the loop to the calling thread, so Iterate has to be called on the thread that called
  // Connect.
  pw_loop_enter(loop_);
  entered_ = true;
  wake_ = pw_loop_add_event(loop_, &PipeWireNode::OnWake, this);
  context_ = pw_context_new(loop_, nullptr, 0);
  if (context_ == nullptr) return host::Error{std::string("cannot make a PipeWire context: ") + std::strerror(errno)};
  core_ = pw_context_connect(context_, nullptr, 0);
  if (core_ == nullptr) {
    return host::Error{std::string("cannot connect to PipeWire: ") + std::strerror(errno) +
                       " (is a PipeWire daemon running for this user?)"};
  }
  // The listener keeps a pointer to this table, so it must outlive the connection and is therefore
  // static. Callbacks left null are not called.
  static const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = &PipeWireNode::OnCoreError;
    return events;
  }();
  pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
  return MakeStream();
}

// Also runs again after a refused format. It builds from description_ and controls_ as they stand
// now, so the new node keeps the latest description and control values.
host::Status PipeWireNode::MakeStream() {
  // pw_stream_new takes ownership of the properties, even when it fails, so they are not freed
  // here. The closing nullptr ends the list of keys and values.
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_MEDIA_CLASS,
      "Video/Source", PW_KEY_NODE_NAME, description_.name.c_str(), PW_KEY_NODE_DESCRIPTION,
      description_.description.c_str(), PW_KEY_NODE_NICK, description_.nick.c_str(), PW_KEY_DEVICE_API, "orvcap",
      PW_KEY_DEVICE_PRODUCT_NAME, description_.description.c_str(), PW_KEY_DEVICE_VENDOR_NAME, "Orvanel",
      PW_KEY_DEVICE_FORM_FACTOR, "internal", nullptr);
  stream_ = pw_stream_new(core_, description_.name.c_str(), props);
  if (stream_ == nullptr) return host::Error{std::string("cannot make the PipeWire node: ") + std::strerror(errno)};
  static const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &PipeWireNode::OnStateChanged;
    events.param_changed = &PipeWireNode::OnParamChanged;
    return events;
  }();
  // Added before connecting, so that the first state changes are seen too.
  pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);

  // The pods in params point into this memory, which must stay in place until pw_stream_connect
  // returns.
  std::vector<std::uint8_t> bytes(kParamsBytes);
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  std::vector<const spa_pod*> params;
  AddEnumFormats(builder, description_, params);
  AddPropInfo(builder, controls_, params);
  AddProps(builder, controls_, params);
  // As the driver, the node starts each graph cycle itself, which Publish does by a trigger.
  // Mapped buffers give Publish a plain pointer to write the picture to.
  const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS);
  // On failure the stream stays in stream_ and is released by DestroyStream.
  if (int res = pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params.data(),
                                  static_cast<std::uint32_t>(params.size()));
      res < 0) {
    return host::Error{std::string("cannot publish the PipeWire node: ") + spa_strerror(res)};
  }
  return {};
}

// Runs the loop once, waiting at most the timeout, then handles what the callbacks recorded. Once
// the daemon is gone, each further call returns the same error without touching the loop.
host::Status PipeWireNode::Iterate(int timeoutMillis) {
  if (daemonGone_.empty()) {
    // An interrupting signal is not a failure; the call just ends early.
    if (int res = pw_loop_iterate(loop_, timeoutMillis); res < 0 && res != -EINTR) {
      return host::Error{std::string("the PipeWire loop failed: ") + spa_strerror(res)};
    }
  }
  // Checked again because a callback may have set it during the iteration above.
  if (!daemonGone_.empty()) return host::Error{daemonGone_};
  if (refused_) {
    // A refused format leaves the stream in error, which fails the consumer's link; the node is
    // made again so that the next consumer finds it as before.
    refused_ = false;
    // Done here rather than in FormatChanged, which runs inside a callback of the very stream that
    // would be destroyed.
    DestroyStream();
    return MakeStream();
  }
  return {};
}

void PipeWireNode::OnCoreError(void* self, std::uint32_t id, int, int res, const char* message) {
  auto* node = static_cast<PipeWireNode*>(self);
  // Only a broken pipe on the core object means the connection is lost; other errors reported by
  // the core do not end the node.
  if (id == PW_ID_CORE && res == -EPIPE) {
    node->daemonGone_ =
        std::string("the PipeWire daemon went away: ") + (message != nullptr ? message : spa_strerror(res));
  }
}

void PipeWireNode::OnStateChanged(void* self, pw_stream_state, pw_stream_state state, const char* error) {
  auto* node = static_cast<PipeWireNode*>(self);
  const bool streaming = state == PW_STREAM_STATE_STREAMING;
  // A paused node is already in the graph and has an id, so it counts as ready although no frames
  // flow yet.
  node->ready_ = state == PW_STREAM_STATE_PAUSED || streaming;
  if (state == PW_STREAM_STATE_ERROR && node->daemonGone_.empty() && error != nullptr &&
      std::strstr(error, "connection") != nullptr) {
    node->daemonGone_ = std::string("the PipeWire daemon went away: ") + error;
  }
  // DestroyStream removes the listener before it destroys, so this state arrives only when the
  // node did not end the stream itself. An earlier reason is kept.
  if (state == PW_STREAM_STATE_UNCONNECTED && node->daemonGone_.empty()) {
    node->daemonGone_ = "the PipeWire node was disconnected";
  }
  // Only a change into or out of streaming is passed on: connecting to paused reports nothing,
  // paused to streaming reports Started, and back to paused Stopped.
  if (streaming == node->streaming_) return;
  node->streaming_ = streaming;
  if (streaming) {
    node->events_.Started();
  } else {
    node->events_.Stopped();
  }
}

void PipeWireNode::OnParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
  auto* node = static_cast<PipeWireNode*>(self);
  if (id == SPA_PARAM_Format) node->FormatChanged(param);
  // A null Format is passed on above because it means the format was cleared; null Props carry
  // nothing to set.
  if (id == SPA_PARAM_Props && param != nullptr) node->PropsChanged(param);
}

// Settles a format in three steps: parse it, ask NodeEvents to accept it, then make a converter
// for it. A failure in any step puts the stream in error and sets refused_, and Iterate rebuilds
// the node later.
void PipeWireNode::FormatChanged(const spa_pod* param) {
  // The old converter goes first, so that Publish sends nothing in the old layout while the new
  // format is unsettled or after it is refused.
  converter_.reset();
  if (param == nullptr) return;  // the consumers let the format go
  spa_video_info_raw info{};
  std::uint32_t mediaType = 0, mediaSubtype = 0;
  PixelFormat pixels{};
  // The checks run left to right: the raw video fields are parsed only once the media type is
  // known to be raw video, and the pixel format is looked up only once they are filled.
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0 ||
      !PixelFormatOf(info.format, pixels)) {
    pw_stream_set_error(stream_, -EINVAL, "the camera offers none of that format");
    refused_ = true;
    return;
  }
  VideoFormat format{pixels, static_cast<int>(info.size.width), static_cast<int>(info.size.height),
                     Rate{static_cast<int>(info.framerate.num), static_cast<int>(info.framerate.denom)}};
  host::Status chosen = events_.FormatChosen(format);
  // The converter is made only if the format was accepted; otherwise the refusal's error takes its
  // place, so both failures share the branch below.
  host::Expected<std::unique_ptr<FrameConverter>> converter =
      chosen ? FrameConverter::Make(pixels, format.width, format.height)
             : host::Expected<std::unique_ptr<FrameConverter>>(chosen.error());
  if (!converter) {
    // The message goes through "%s" because the function takes a printf format, and a percent sign
    // in the text would be read as a directive.
    pw_stream_set_error(stream_, -EINVAL, "%s", converter.error().Message().c_str());
    refused_ = true;
    return;
  }
  converter_ = std::move(*converter);
  // The buffer params answer the chosen format: their size and stride come from the new
  // converter's layout.
  UpdateParams([this](spa_pod_builder& builder, std::vector<const spa_pod*>& params) {
    AddBuffers(builder, converter_->Layout(), params);
  });
}

// Applies the properties a client sent one by one; unknown keys and values that are not integers
// are passed over, and the rest still take effect.
void PipeWireNode::PropsChanged(const spa_pod* param) {
  const auto* object = reinterpret_cast<const spa_pod_object*>(param);
  const spa_pod_prop* prop = nullptr;
  SPA_POD_OBJECT_FOREACH(object, prop) {
    std::int32_t value = 0;
    switch (prop->key) {
      case SPA_PROP_brightness:
        if (spa_pod_get_int(&prop->value, &value) == 0) SetControl(Control::Brightness, value);
        break;
      case SPA_PROP_contrast:
        if (spa_pod_get_int(&prop->value, &value) == 0) SetControl(Control::Contrast, value);
        break;
      case SPA_PROP_saturation:
        if (spa_pod_get_int(&prop->value, &value) == 0) SetControl(Control::Saturation, value);
        break;
      case SPA_PROP_params: {
        // [ NAME, VALUE, NAME, VALUE, ... ]
        spa_pod_parser parser;
        spa_pod_frame frame;
        spa_pod_parser_pod(&parser, &prop->value);
        if (spa_pod_parser_push_struct(&parser, &frame) < 0) break;
        for (;;) {
          const char* name = nullptr;
          if (spa_pod_parser_get_string(&parser, &name) < 0) break;
          const spa_pod* v = spa_pod_parser_next(&parser);
          // The value has been consumed by now, so continuing after a wrong type lands on the next
          // name: in [ "a", "x", "b", 1 ] the first pair is skipped and "b" still gets 1. At the
          // end of the struct the next read of a name fails and ends the loop.
          if (v == nullptr || spa_pod_get_int(v, &value) < 0) continue;
          for (const ControlInfo& info : controls_) {
            // Only controls without an id of their own can be set by name; a name that matches
            // none has no effect.
            if (PropIdOf(info.control) == SPA_PROP_params && info.name == name) SetControl(info.control, value);
          }
        }
        break;
      }
      default:
        break;
    }
  }
  // Sent even when a value was refused, so that clients see the values in force rather than those
  // they asked for.
  UpdateParams(
      [this](spa_pod_builder& builder, std::vector<const spa_pod*>& params) { AddProps(builder, controls_, params); });
}

ControlInfo* PipeWireNode::ControlOf(Control control) {
  for (ControlInfo& info : controls_) {
    if (info.control == control) return &info;
  }
  return nullptr;
}

// A value out of range is ignored, not clamped: with a range of 0 to 255, 300 changes nothing.
// What is stored is the value NodeEvents answers with, so if 200 is asked and 198 comes back, 198
// is shown. On an error the old value stays.
void PipeWireNode::SetControl(Control control, int value) {
  ControlInfo* info = ControlOf(control);
  if (info == nullptr || value < info->min || value > info->max) return;
  host::Expected<int> now = events_.ControlChanged(control, value);
  if (now) info->current = *now;
}

void PipeWireNode::Describe(const std::string& description) {
  // Stored first, so that a stream made later carries the new text as well, and so that the items
  // below point at a string that stays alive.
  description_.description = description;
  const spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_DESCRIPTION, description_.description.c_str()),
                                 SPA_DICT_ITEM_INIT(PW_KEY_DEVICE_PRODUCT_NAME, description_.description.c_str())};
  const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
  if (stream_ != nullptr) pw_stream_update_properties(stream_, &dict);
}

// Does nothing, and counts no drop, while nobody streams or no format is settled. Otherwise a
// frame either fills a buffer or is counted as dropped; it never waits for one to come free.
void PipeWireNode::Publish(const Frame& frame) {
  if (!streaming_ || converter_ == nullptr) return;
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
  // Null means the consumers still hold all the buffers, so this frame is given up.
  if (buffer == nullptr) {
    ++dropped_;
    return;
  }
  spa_buffer* spa = buffer->buffer;
  spa_data& data = spa->datas[0];
  const FrameLayout& layout = converter_->Layout();
  if (data.data == nullptr || data.maxsize < layout.bytes ||
      !converter_->Convert(frame.dib, {static_cast<std::uint8_t*>(data.data), data.maxsize})) {
    // A dequeued buffer must go back to the stream even when it has no picture, so it is queued
    // below with a size of 0.
    data.chunk->size = 0;
    ++dropped_;
  } else {
    data.chunk->offset = 0;
    data.chunk->size = static_cast<std::uint32_t>(layout.bytes);
    data.chunk->stride = layout.stride[0];
  }
  // The header is there only if it was negotiated with the buffers; without it the frame goes out
  // with no time or number.
  if (auto* header =
          static_cast<spa_meta_header*>(spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)))) {
    header->flags = 0;
    header->offset = 0;
    header->pts = static_cast<std::int64_t>(frame.capturedNanos);
    header->dts_offset = 0;
    header->seq = frame.number;
  }
  pw_stream_queue_buffer(stream_, buffer);
  // The trigger follows the queueing, so that the cycle it starts finds this frame.
  pw_stream_trigger_process(stream_);
}

// The pods live in a local block that is gone on return, so `add` must not keep pointers to them.
void PipeWireNode::UpdateParams(const std::function<void(spa_pod_builder&, std::vector<const spa_pod*>&)>& add) {
  std::vector<std::uint8_t> bytes(kParamsBytes);
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  std::vector<const spa_pod*> params;
  add(builder, params);
  pw_stream_update_params(stream_, params.data(), static_cast<std::uint32_t>(params.size()));
}

}  // namespace

host::Expected<std::unique_ptr<Node>> PublishPipeWireNode(const NodeDescription& description, NodeEvents& events) {
  auto node = std::make_unique<PipeWireNode>(description, events);
  // On failure the node is destroyed on return, and its destructor releases whatever Connect had
  // made by then.
  if (host::Status connected = node->Connect(); !connected) return connected.error();
  return std::unique_ptr<Node>(std::move(node));
}

}  // namespace camera
