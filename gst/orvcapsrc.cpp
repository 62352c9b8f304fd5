// orvcapsrc: the driver's stream as a GStreamer push source. Every frame comes through the
// capture runtime, DRIVERPROC, the companion's INTERRUPTEVENT and the driver's callback, as in a
// capture with the tool, and is handed on in the driver's own RGB15 or converted into the YUV
// format downstream takes. The Video Source dialog's picture controls are its colour balance.
#include "orvcapsrc.h"

#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "capture_source.h"
#include "client/frame_conversion.h"
#include "offered_caps.h"
#include "properties.h"
#include "win16/kernel/memory.h"

GST_DEBUG_CATEGORY_STATIC(orvcapsrc_debug);
#define GST_CAT_DEFAULT orvcapsrc_debug

namespace {

using orvcap_gst::CaptureSource;

using orvcap_gst::OfferedCaps;

constexpr int kDefaultRate = 15;
constexpr double kMicrosPerSecond = 1e6;

// Where the timestamps of the stream's frames start: the pipeline's time of stream time 0.
struct Timeline {
  // Cleared by a new stream, new caps or a live resume; Timestamp then sets the anchor again at
  // the next frame.
  bool anchored = false;
  // Signed, because it can lie before 0: a first frame taken at stream time 66,667 us with a
  // running time of 0 gives -66,667,000.
  gint64 anchor = 0;                        // nanoseconds
  GstClockTime last = GST_CLOCK_TIME_NONE;  // the last buffer's timestamp
  GstClockTime nextStart = 0;               // non-live: where a stream started after this one begins
  guint64 offset = 0;                       // frames pushed
  guint64 skipped = 0;                      // frame events the driver skipped
};

struct State {
  std::mutex lock;  // the properties and `source` against the application's thread
  orvcap_gst::Properties properties;
  std::unique_ptr<CaptureSource> source;
  GstVideoInfo info{};
  // The driver's frames into the negotiated format (their rows copied top-down for RGB15).
  std::unique_ptr<client::FrameConverter> converter;
  DWORD period = 0;   // microseconds
  guint buffers = 0;  // the buffer count of the running element
  Timeline timeline;
  std::atomic<bool> resumed{false};  // live: back in PLAYING, the timeline to be anchored again
  bool warnedSignal = false;
  GList* channels = nullptr;  // the colour balance's, one for each picture control
};

void InitColorBalance(GstColorBalanceInterface* balance);

}  // namespace

struct _GstOrvcapSrc {
  GstPushSrc parent;
  // GObject allocates this structure as plain memory and runs no C++ constructors, so the members
  // that need them live behind a pointer, created in the instance init and deleted in Finalize.
  State* state;
};

G_DEFINE_TYPE_WITH_CODE(GstOrvcapSrc, gst_orvcap_src, GST_TYPE_PUSH_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_COLOR_BALANCE, InitColorBalance))

namespace {

State& StateOf(gpointer object) { return *GST_ORVCAP_SRC(object)->state; }

void PostError(GstOrvcapSrc* self, GQuark domain, gint code, const std::string& message) {
  // The message takes ownership of the copied text, so nothing frees it here.
  gst_element_message_full(GST_ELEMENT(self), GST_MESSAGE_ERROR, domain, code, g_strdup(message.c_str()), nullptr,
                           __FILE__, GST_FUNCTION, __LINE__);
}

void PostWarning(GstOrvcapSrc* self, const std::string& message) {
  gst_element_message_full(GST_ELEMENT(self), GST_MESSAGE_WARNING, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
                           g_strdup(message.c_str()), nullptr, __FILE__, GST_FUNCTION, __LINE__);
}

void LogNotes(GstOrvcapSrc* self, CaptureSource& source) {
  std::string notes = source.TakeNotes();
  if (!notes.empty()) GST_INFO_OBJECT(self, "%s", notes.c_str());
}

gboolean Start(GstBaseSrc* base) {
  auto* self = GST_ORVCAP_SRC(base);
  State& state = StateOf(base);
  orvcap_gst::SourceSettings settings;
  {
    std::lock_guard lock(state.lock);
    settings = orvcap_gst::ToSettings(state.properties);
    state.buffers = state.properties.buffers;
  }
  auto source = std::make_unique<CaptureSource>();
  if (host::Status opened = source->Open(settings); !opened) {
    LogNotes(self, *source);
    PostError(self, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, opened.error().Message());
    return FALSE;
  }
  LogNotes(self, *source);
  std::lock_guard lock(state.lock);
  state.source = std::move(source);
  state.timeline = Timeline{};
  state.period = 0;
  state.warnedSignal = false;
  gst_video_info_init(&state.info);
  return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
  auto* self = GST_ORVCAP_SRC(base);
  State& state = StateOf(base);
  std::unique_ptr<CaptureSource> source;
  {
    std::lock_guard lock(state.lock);
    source.swap(state.source);
  }
  if (!source) return TRUE;
  if (host::Status closed = source->Close(); !closed) PostWarning(self, closed.error().Message());
  if (std::string saved = source->SavedSettings(); !saved.empty()) {
    GST_INFO_OBJECT(self,
                    "saved as the driver's settings: %s (keep-settings=true applies the properties to one run only)",
                    saved.c_str());
  }
  if (host::Status traced = source->StopTrace(); !traced) {
    PostError(self, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, traced.error().Message());
  }
  return TRUE;
}

GstCaps* GetCaps(GstBaseSrc* base, GstCaps* filter) {
  State& state = StateOf(base);
  GstCaps* caps = nullptr;
  {
    std::lock_guard lock(state.lock);
    caps = OfferedCaps(state.source ? &state.source->Format() : nullptr);
  }
  if (filter != nullptr) {
    // The filter comes first, so that the peer's order of preference wins over the element's own.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

// The driver's current size where downstream leaves the size open, and the tool's rate.
GstCaps* Fixate(GstBaseSrc* base, GstCaps* caps) {
  State& state = StateOf(base);
  // The caps are owned by this function, and making them writable may replace them, so only the
  // returned pointer is used from here on.
  caps = gst_caps_truncate(gst_caps_make_writable(caps));
  GstStructure* s = gst_caps_get_structure(caps, 0);
  {
    std::lock_guard lock(state.lock);
    if (state.source) {
      // Fixating touches only open fields: a width that downstream has fixed stays, and a range
      // settles on the value nearest the driver's width.
      gst_structure_fixate_field_nearest_int(s, "width", state.source->Format().biWidth);
      gst_structure_fixate_field_nearest_int(s, "height", state.source->Format().biHeight);
    }
  }
  gst_structure_fixate_field_nearest_fraction(s, "framerate", kDefaultRate, 1);
  return gst_caps_fixate(caps);
}

// The size through DVM_FORMAT and the rate as the next stream's frame period.
gboolean SetCaps(GstBaseSrc* base, GstCaps* caps) {
  auto* self = GST_ORVCAP_SRC(base);
  State& state = StateOf(base);
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FPS_N(&info) <= 0) {
    PostError(self, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, "caps without a size and a frame rate");
    return FALSE;
  }
  const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  std::optional<client::PixelFormat> pixels = orvcap_gst::PixelFormatOf(GST_VIDEO_INFO_FORMAT(&info));
  if (!pixels) {
    PostError(self, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION,
              std::string("caps of a format the element does not offer: ") + GST_VIDEO_INFO_NAME(&info));
    return FALSE;
  }
  auto converter = client::FrameConverter::Make(*pixels, width, height);
  if (!converter) {
    PostError(self, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, converter.error().Message());
    return FALSE;
  }
  const std::size_t frameBytes = client::FrameBytes(width, height);
  if (frameBytes > win16::kMaxBlockSize) {
    PostError(self, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION,
              std::to_string(width) + "x" + std::to_string(height) + " makes frames of " + std::to_string(frameBytes) +
                  " bytes, more than a frame buffer of segmented client memory holds (" +
                  std::to_string(win16::kMaxBlockSize) + " bytes)");
    return FALSE;
  }
  std::lock_guard lock(state.lock);
  if (!state.source) return FALSE;
  if (host::Status sized = state.source->SetSize(width, height); !sized) {
    PostError(self, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, sized.error().Message());
    return FALSE;
  }
  state.info = info;
  state.converter = std::move(*converter);
  state.period =
      static_cast<DWORD>(std::llround(kMicrosPerSecond * GST_VIDEO_INFO_FPS_D(&info) / GST_VIDEO_INFO_FPS_N(&info)));
  state.timeline.anchored = false;
  GST_INFO_OBJECT(self, "capturing %dx%d at %d/%d frames/s, a frame every %u us", width, height,
                  GST_VIDEO_INFO_FPS_N(&info), GST_VIDEO_INFO_FPS_D(&info), static_cast<unsigned>(state.period));
  return TRUE;
}

GstClockTime FrameDuration(const GstVideoInfo& info) {
  // Scaled from the fraction and not from the rounded period: 15/1 gives 66,666,666 ns.
  return gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&info), GST_VIDEO_INFO_FPS_N(&info));
}

gboolean Query(GstBaseSrc* base, GstQuery* query) {
  State& state = StateOf(base);
  // A non-live source has no latency of its own to report, so its query goes to the base class
  // with the others.
  if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY && gst_base_src_is_live(base)) {
    std::lock_guard lock(state.lock);
    if (state.period == 0) return FALSE;
    // A frame is whole one period after it began; the driver holds at most its buffers' worth.
    GstClockTime frame = FrameDuration(state.info);
    // With 15 frames per second and 4 buffers, the minimum is about 67 ms and the maximum about
    // 267 ms.
    gst_query_set_latency(query, TRUE, frame, frame * state.buffers);
    return TRUE;
  }
  return GST_BASE_SRC_CLASS(gst_orvcap_src_parent_class)->query(base, query);
}

gboolean Unlock(GstBaseSrc* base) {
  State& state = StateOf(base);
  std::lock_guard lock(state.lock);
  // Called from another thread while Fill may be waiting for a frame. Fill does not hold the lock
  // during that wait, so the interrupt can get through.
  if (state.source) state.source->Interrupt();
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc* base) {
  State& state = StateOf(base);
  std::lock_guard lock(state.lock);
  // Without this, each later NextFrame would end at once as interrupted.
  if (state.source) state.source->ClearInterrupt();
  return TRUE;
}

// The pipeline's running time now, or 0 without a clock.
GstClockTime RunningTimeNow(GstElement* element) {
  GstClock* clock = gst_element_get_clock(element);
  if (clock == nullptr) return 0;
  GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  GstClockTime base = gst_element_get_base_time(element);
  // Before the base time the running time counts as 0, since the unsigned difference would wrap.
  return now > base ? now - base : 0;
}

// A QoS message for each frame event the driver skipped for want of a buffer, at its time. A skip
// at or before the last buffer pushed came while a live pipeline was paused, its running time
// standing still: no gap in the stream, so not told.
void PostSkips(GstOrvcapSrc* self, State& state, std::span<const std::uint64_t> skips, GstClockTime duration) {
  GstBaseSrc* base = GST_BASE_SRC(self);
  const bool live = gst_base_src_is_live(base) != FALSE;
  Timeline& timeline = state.timeline;
  for (std::uint64_t skip : skips) {
    gint64 stamped = timeline.anchor + static_cast<gint64>(skip) * GST_USECOND;
    GstClockTime at = stamped > 0 ? static_cast<GstClockTime>(stamped) : 0;
    if (GST_CLOCK_TIME_IS_VALID(timeline.last) && at <= timeline.last) continue;
    GstClockTime running = gst_segment_to_running_time(&base->segment, GST_FORMAT_TIME, at);
    GstClockTime stream = gst_segment_to_stream_time(&base->segment, GST_FORMAT_TIME, at);
    GstMessage* message = gst_message_new_qos(GST_OBJECT(self), live, running, stream, at, duration);
    timeline.skipped += 1;
    gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, timeline.offset, timeline.skipped);
    gst_element_post_message(GST_ELEMENT(self), message);
  }
}

// The timestamp of a frame captured at stream time `captured` (ms), taken at stream time `now`
// (us): live, stream time is placed on the pipeline's running time at the first frame after a
// start or a resume; otherwise streams follow each other from 0.
gint64 Timestamp(GstOrvcapSrc* self, State& state, DWORD captured, std::uint64_t now) {
  Timeline& timeline = state.timeline;
  const bool live = gst_base_src_is_live(GST_BASE_SRC(self)) != FALSE;
  // The exchange stands first so that the mark is used up for a non-live source too, where it has
  // no effect.
  if (state.resumed.exchange(false) && live) timeline.anchored = false;
  if (!timeline.anchored) {
    if (live) {
      // Anchored by the time of taking, stamped by the time of capture: taken at stream time
      // 200,000 us with a running time of 5 s, the anchor is 4.8 s, and a frame captured at 133 ms
      // gets 4.933 s.
      timeline.anchor = static_cast<gint64>(RunningTimeNow(GST_ELEMENT(self))) - static_cast<gint64>(now) * GST_USECOND;
    } else {
      timeline.anchor = static_cast<gint64>(timeline.nextStart);
    }
    timeline.anchored = true;
  }
  return timeline.anchor + static_cast<gint64>(captured) * GST_MSECOND;
}

// A pool of buffers of whole frames, reused frame after frame: downstream's pool where it offers
// one that takes the frames' size, a video buffer pool of the element's own otherwise.
gboolean DecideAllocation(GstBaseSrc* base, GstQuery* query) {
  State& state = StateOf(base);
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstBufferPool* pool = nullptr;
  guint size = 0, min = 0, max = 0;
  const bool offered = gst_query_get_n_allocation_pools(query) > 0;
  // An entry may carry only sizes and no pool, so pool can still be null after this.
  if (offered) gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
  // Downstream may ask for larger buffers, but never gets them smaller than a whole frame.
  size = std::max<guint>(size, static_cast<guint>(GST_VIDEO_INFO_SIZE(&state.info)));
  const bool videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr) != FALSE;
  auto configure = [&](GstBufferPool* p) {
    GstStructure* config = gst_buffer_pool_get_config(p);
    gst_buffer_pool_config_set_params(config, caps, size, min, max);
    // Lets the buffers describe their own row stride; FillFrame reads the stride from the mapped
    // frame and does not assume one.
    if (videoMeta) gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    // The pool takes over the configuration whether it accepts it or not, so there is nothing to
    // free here.
    return gst_buffer_pool_set_config(p, config) != FALSE;
  };
  if (pool != nullptr && !configure(pool)) {
    GST_INFO_OBJECT(base, "downstream's pool refuses %u-byte frames; using a pool of the element's own", size);
    // The query gave a reference of its own to the pool, which is dropped before another pool
    // takes its place.
    gst_object_unref(pool);
    pool = nullptr;
  }
  if (pool == nullptr) {
    pool = gst_video_buffer_pool_new();
    if (!configure(pool)) {
      gst_object_unref(pool);
      PostError(GST_ORVCAP_SRC(base), GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION,
                "no pool of buffers takes frames of " + std::to_string(size) + " bytes");
      return FALSE;
    }
  }
  // Entry 0 can be replaced only if the query already had one. The query keeps its own reference,
  // so the local one is released afterwards.
  if (offered) {
    gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
  } else {
    gst_query_add_allocation_pool(query, pool, size, min, max);
  }
  gst_object_unref(pool);
  return GST_BASE_SRC_CLASS(gst_orvcap_src_parent_class)->decide_allocation(base, query);
}

// Converts `frame` into `buffer`, top row first, and stamps it. False when the frame does not fill
// the buffer's picture.
bool FillFrame(State& state, const orvcap_gst::TakenFrame& frame, GstBuffer* buffer, GstClockTime pts,
               GstClockTime duration) {
  Timeline& timeline = state.timeline;
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &state.info, buffer, GST_MAP_WRITE)) return false;
  // The planes where the buffer's video meta or its caps place them.
  client::FramePlanes planes;
  for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&video) && p < planes.data.size(); ++p) {
    planes.data[p] = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, p));
    planes.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&video, p);
  }
  const bool copied = state.converter->Convert(frame.dib, planes);
  gst_video_frame_unmap(&video);
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DTS(buffer) = pts;
  GST_BUFFER_DURATION(buffer) = duration;
  GST_BUFFER_OFFSET(buffer) = timeline.offset;
  GST_BUFFER_OFFSET_END(buffer) = timeline.offset + 1;
  // The first buffer after each start is marked DISCONT by the base class.
  timeline.offset += 1;
  timeline.last = pts;
  timeline.nextStart = pts + duration;
  return copied;
}

// Fills a buffer of the pool with the next frame the driver hands back.
GstFlowReturn Fill(GstPushSrc* push, GstBuffer* buffer) {
  auto* self = GST_ORVCAP_SRC(push);
  State& state = StateOf(push);
  CaptureSource* source = nullptr;
  {
    std::lock_guard lock(state.lock);
    source = state.source.get();
  }
  if (source == nullptr || state.period == 0) return GST_FLOW_NOT_NEGOTIATED;
  if (!source->Streaming()) {
    if (host::Status started = source->StartStream(state.period, static_cast<int>(state.buffers)); !started) {
      PostError(self, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
                "the stream does not start: " + started.error().Message());
      return GST_FLOW_ERROR;
    }
    state.timeline.anchored = false;
  }
  const GstClockTime duration = FrameDuration(state.info);
  bool filled = false, copied = false;
  while (!filled) {
    host::Expected<CaptureSource::Taken> taken = source->NextFrame([&](const orvcap_gst::TakenFrame& frame) {
      gint64 at = Timestamp(self, state, frame.timeCaptured, frame.takenMicros);
      GstClockTime pts = at > 0 ? static_cast<GstClockTime>(at) : 0;
      PostSkips(self, state, frame.skipMicros, duration);
      // Frames captured while a live pipeline paused, before the last one pushed.
      if (GST_CLOCK_TIME_IS_VALID(state.timeline.last) && pts <= state.timeline.last) return;
      filled = true;
      copied = FillFrame(state, frame, buffer, pts, duration);
    });
    if (!taken) {
      PostError(self, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "the stream failed: " + taken.error().Message());
      return GST_FLOW_ERROR;
    }
    if (*taken == CaptureSource::Taken::Interrupted) return GST_FLOW_FLUSHING;
  }
  if (!copied) {
    PostError(self, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED,
              "the driver handed back a frame smaller than its format");
    return GST_FLOW_ERROR;
  }
  // A trace that lost lines ends the stream, as it fails the tool's run.
  if (host::Status traced = source->CheckTrace(); !traced) {
    PostError(self, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, traced.error().Message());
    return GST_FLOW_ERROR;
  }
  if (!state.warnedSignal) {
    state.warnedSignal = true;
    if (std::string warning = source->SignalWarning(); !warning.empty()) PostWarning(self, warning);
  }
  return GST_FLOW_OK;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  // Marked before the base class goes to PLAYING. Running time stands still in PAUSED while the
  // platform clock goes on, so the old anchor would put later frames too far ahead.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) StateOf(element).resumed = true;
  return GST_ELEMENT_CLASS(gst_orvcap_src_parent_class)->change_state(element, transition);
}

// The colour balance channel of a picture control's property, or null for another property.
GstColorBalanceChannel* ChannelOfProperty(State& state, const char* property) {
  GList* channel = state.channels;
  for (const orvcap_gst::PictureControl& control : orvcap_gst::kPictureControls) {
    if (std::string_view(control.property) == property) return GST_COLOR_BALANCE_CHANNEL(channel->data);
    channel = channel->next;
  }
  return nullptr;
}

// Sets a property; one of the Video Source dialog's reaches a running element's driver at once,
// and a picture control's new value is told as a colour balance change.
void SetPropertyOf(GObject* object, guint id, const GValue* value, GParamSpec* property) {
  auto* self = GST_ORVCAP_SRC(object);
  State& state = StateOf(object);
  bool fast = false;
  std::optional<orvcap_gst::LiveChange> change;
  host::Status changed;
  {
    std::lock_guard lock(state.lock);
    if (!orvcap_gst::SetProperty(state.properties, id, value)) {
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
      return;
    }
    fast = state.properties.fast;
    change = orvcap_gst::LiveChangeOf(state.properties, id);
    if (change && state.source) changed = state.source->ChangeControl(change->control, change->value);
  }
  gst_base_src_set_live(GST_BASE_SRC(object), !fast);
  if (!changed) {
    PostWarning(self, std::string("the driver's Video Source dialog did not take ") + property->name + " " +
                          std::to_string(change->value) + ": " + changed.error().Message());
    return;
  }
  GstColorBalanceChannel* channel = change ? ChannelOfProperty(state, property->name) : nullptr;
  if (channel != nullptr) gst_color_balance_value_changed(GST_COLOR_BALANCE(self), channel, change->value);
}

void GetPropertyOf(GObject* object, guint id, GValue* value, GParamSpec* property) {
  State& state = StateOf(object);
  std::lock_guard lock(state.lock);
  if (!orvcap_gst::GetProperty(state.properties, id, value)) G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
}

void Finalize(GObject* object) {
  State* state = GST_ORVCAP_SRC(object)->state;
  g_list_free_full(state->channels, g_object_unref);
  delete state;
  G_OBJECT_CLASS(gst_orvcap_src_parent_class)->finalize(object);
}

// The colour balance: the picture controls with the driver's ranges.
GList* MakeChannels() {
  GList* channels = nullptr;
  for (const orvcap_gst::PictureControl& control : orvcap_gst::kPictureControls) {
    auto* channel = GST_COLOR_BALANCE_CHANNEL(g_object_new(GST_TYPE_COLOR_BALANCE_CHANNEL, nullptr));
    channel->label = g_strdup(control.channel);
    channel->min_value = static_cast<gint>(control.setting->Low);
    channel->max_value = static_cast<gint>(control.setting->High);
    channels = g_list_append(channels, channel);
  }
  return channels;
}

const orvcap_gst::PictureControl* ControlOfChannel(GstColorBalanceChannel* channel) {
  for (const orvcap_gst::PictureControl& control : orvcap_gst::kPictureControls) {
    if (channel != nullptr && std::string_view(control.channel) == channel->label) return &control;
  }
  return nullptr;
}

const GList* ListChannels(GstColorBalance* balance) { return StateOf(balance).channels; }

// Through the control's property, within the channel's range.
void SetBalance(GstColorBalance* balance, GstColorBalanceChannel* channel, gint value) {
  const orvcap_gst::PictureControl* control = ControlOfChannel(channel);
  if (control == nullptr) return;
  g_object_set(balance, control->property, std::clamp(value, channel->min_value, channel->max_value), nullptr);
}

// What the running driver holds; before it runs, the property's value, or the driver's default
// where the property leaves its setting.
gint GetBalance(GstColorBalance* balance, GstColorBalanceChannel* channel) {
  const orvcap_gst::PictureControl* control = ControlOfChannel(channel);
  if (control == nullptr) return 0;
  State& state = StateOf(balance);
  std::lock_guard lock(state.lock);
  if (state.source) {
    if (auto controls = state.source->Controls()) return (*controls).*control->level;
  }
  const int set = state.properties.*control->field;
  return set != orvcap_gst::kKeepSetting ? set : static_cast<gint>(control->setting->Default);
}

GstColorBalanceType BalanceType(GstColorBalance*) { return GST_COLOR_BALANCE_HARDWARE; }

void InitColorBalance(GstColorBalanceInterface* balance) {
  balance->list_channels = ListChannels;
  balance->set_value = SetBalance;
  balance->get_value = GetBalance;
  balance->get_balance_type = BalanceType;
}

}  // namespace

static void gst_orvcap_src_class_init(GstOrvcapSrcClass* klass) {
  GST_DEBUG_CATEGORY_INIT(orvcapsrc_debug, "orvcapsrc", 0, "ORVCAP capture source");
  auto* object = G_OBJECT_CLASS(klass);
  object->set_property = SetPropertyOf;
  object->get_property = GetPropertyOf;
  object->finalize = Finalize;
  orvcap_gst::InstallProperties(object);

  auto* element = GST_ELEMENT_CLASS(klass);
  element->change_state = ChangeState;
  gst_element_class_set_static_metadata(
      element, "ORVCAP video capture source", "Source/Video",
      "Captures video from the emulated graphics board through the ORVCAP capture driver, loaded by the capture "
      "runtime with both channels open: one buffer per frame the driver fills, top-down, in the driver's own RGB15 "
      "or converted into YUY2, NV12 or I420 (limited-range BT.601) for downstream that takes no RGB. Brightness, "
      "contrast and colour (its colour balance channels BRIGHTNESS, CONTRAST and SATURATION), input and standard "
      "go through the driver's Video Source dialog, also while it plays, and the driver keeps them as its "
      "settings. Live in real time, or with fast=true a non-live source on the platform's virtual clock. The "
      "platform holds one driver and one board per process, so one orvcapsrc runs at a time in a process; a "
      "second one fails to start",
      "orvcap developers <orvcap@localhost>");
  GstCaps* offered = OfferedCaps(nullptr);
  gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, offered));
  gst_caps_unref(offered);

  auto* base = GST_BASE_SRC_CLASS(klass);
  base->start = Start;
  base->stop = Stop;
  base->get_caps = GetCaps;
  base->fixate = Fixate;
  base->set_caps = SetCaps;
  base->query = Query;
  base->unlock = Unlock;
  base->unlock_stop = UnlockStop;
  base->decide_allocation = DecideAllocation;
  GST_PUSH_SRC_CLASS(klass)->fill = Fill;
}

static void gst_orvcap_src_init(GstOrvcapSrc* self) {
  self->state = new State();
  self->state->channels = MakeChannels();
  gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
