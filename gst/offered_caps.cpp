#include "offered_caps.h"

#include <array>
#include <span>

#include "client/capture_session.h"
#include "client/driver_tables.h"

namespace orvcap_gst {
namespace {

constexpr int kMinRateDenominator = 10;  // the slowest rate: one frame in 10 s
constexpr int kMaxRate = 1000;
// The frame conversion's YUV: limited-range BT.601, as cameras give it, at every size.
constexpr const char* kYuvColorimetry = "bt601";
constexpr int kChromaStep = 2;  // a size whose chroma is halved is a multiple of two

// The driver's RGB555 is a little-endian 16-bit word, 0RRRRRGGGGGBBBBB: GStreamer's RGB15 on a
// little-endian machine.
static_assert(G_BYTE_ORDER == G_LITTLE_ENDIAN, "RGB15 is the driver's RGB555 only on a little-endian machine");

// Each format offered, in the order it is offered, with its GStreamer name.
struct Offered {
  client::PixelFormat pixels;
  GstVideoFormat video;
};
constexpr std::array<Offered, 4> kOffered{{{client::PixelFormat::Rgb15, GST_VIDEO_FORMAT_RGB15},
                                           {client::PixelFormat::Yuy2, GST_VIDEO_FORMAT_YUY2},
                                           {client::PixelFormat::Nv12, GST_VIDEO_FORMAT_NV12},
                                           {client::PixelFormat::I420, GST_VIDEO_FORMAT_I420}}};

bool HoldsSize(client::PixelFormat format, int width, int height) {
  return !(client::NeedsEvenWidth(format) && width % 2 != 0) && !(client::NeedsEvenHeight(format) && height % 2 != 0);
}

// A structure of `formats` (all RGB15 or all YUV) at any rate offered.
GstStructure* RawVideo(std::span<const client::PixelFormat> formats) {
  GstStructure* s = gst_structure_new_empty("video/x-raw");
  GValue list = G_VALUE_INIT;
  gst_value_list_init(&list, static_cast<guint>(formats.size()));
  for (client::PixelFormat format : formats) {
    GValue name = G_VALUE_INIT;
    g_value_init(&name, G_TYPE_STRING);
    g_value_set_static_string(&name, client::PixelFormatName(format).data());
    gst_value_list_append_and_take_value(&list, &name);
  }
  if (formats.size() == 1) {
    gst_structure_set_value(s, "format", gst_value_list_get_value(&list, 0));
  } else {
    gst_structure_set_value(s, "format", &list);
  }
  g_value_unset(&list);
  gst_structure_set(s, "framerate", GST_TYPE_FRACTION_RANGE, 1, kMinRateDenominator, kMaxRate, 1, nullptr);
  if (formats.front() != client::PixelFormat::Rgb15) {
    gst_structure_set(s, "colorimetry", G_TYPE_STRING, kYuvColorimetry, nullptr);
  }
  return s;
}

// RGB15 at `width` x `height`, then the YUV formats that hold the size.
GstCaps* AddSize(GstCaps* caps, int width, int height) {
  std::array<client::PixelFormat, kOffered.size()> yuv{};
  std::size_t count = 0;
  for (const Offered& offered : kOffered) {
    if (offered.pixels == client::PixelFormat::Rgb15) continue;
    if (HoldsSize(offered.pixels, width, height)) yuv[count++] = offered.pixels;
  }
  const client::PixelFormat rgb[] = {client::PixelFormat::Rgb15};
  for (std::span<const client::PixelFormat> formats :
       {std::span<const client::PixelFormat>(rgb), std::span<const client::PixelFormat>(yuv.data(), count)}) {
    if (formats.empty()) continue;
    GstStructure* s = RawVideo(formats);
    gst_structure_set(s, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    caps = gst_caps_merge_structure(caps, s);
  }
  return caps;
}

// Any size of one to the largest, in steps of `step` for a halved chroma.
void SetSizeRange(GstStructure* s, const char* field, int largest, int step) {
  GValue range = G_VALUE_INIT;
  g_value_init(&range, GST_TYPE_INT_RANGE);
  gst_value_set_int_range_step(&range, step, largest / step * step, step);
  gst_structure_set_value(s, field, &range);
  g_value_unset(&range);
}

// Each format at any size it holds.
GstCaps* AddAnySize(GstCaps* caps) {
  for (const Offered& offered : kOffered) {
    GstStructure* s = RawVideo(std::span<const client::PixelFormat>(&offered.pixels, 1));
    SetSizeRange(s, "width", client::kMaxWidth, client::NeedsEvenWidth(offered.pixels) ? kChromaStep : 1);
    SetSizeRange(s, "height", client::kMaxHeight, client::NeedsEvenHeight(offered.pixels) ? kChromaStep : 1);
    caps = gst_caps_merge_structure(caps, s);
  }
  return caps;
}

}  // namespace

GstCaps* OfferedCaps(const BITMAPINFOHEADER* current) {
  GstCaps* caps = gst_caps_new_empty();
  if (current != nullptr) caps = AddSize(caps, current->biWidth, current->biHeight);
  for (const CaptureMode& mode : client::CaptureModeTable) {
    caps = AddSize(caps, static_cast<int>(mode.Width), static_cast<int>(mode.Height));
  }
  return AddAnySize(caps);
}

std::optional<client::PixelFormat> PixelFormatOf(GstVideoFormat format) {
  for (const Offered& offered : kOffered) {
    if (offered.video == format) return offered.pixels;
  }
  return std::nullopt;
}

}  // namespace orvcap_gst
