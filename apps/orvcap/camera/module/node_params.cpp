/*
 * Builds the SPA pods that describe a camera node and maps formats and controls to their SPA ids.
 * Each Add function writes pods through the caller's builder and appends pointers to them, so the
 * pointers hold only as long as the builder's memory does. Format pods come from one helper that
 * writes either a fixed size or a range. PropIdOf decides how a control travels: under its own
 * property id, or as a name and value inside the shared params property.
 */
#include "camera/module/node_params.h"

#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/props.h>
#include <spa/param/video/format-utils.h>

#include <algorithm>

namespace camera {
namespace {

// The buffer count is negotiated with the consumer within these bounds.
constexpr int kDefaultBuffers = 4, kMinBuffers = 2, kMaxBuffers = 16;

spa_fraction FractionOf(Rate rate) {
  return SPA_FRACTION(static_cast<std::uint32_t>(rate.num), static_cast<std::uint32_t>(rate.den));
}

// One EnumFormat of `format`: `size`, or any size up to `largest` (`size` preferred), at any of
// the description's rates.
void AddEnumFormat(spa_pod_builder& builder, const NodeDescription& description, std::vector<const spa_pod*>& params,
                   PixelFormat format, std::pair<int, int> size, const std::pair<int, int>* largest) {
  spa_pod_frame object;
  spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                      SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SpaFormatOf(format)), 0);
  // This writes only the property's key and flags; the rectangle or choice built next becomes its
  // value.
  spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_size, 0);
  if (largest == nullptr) {
    spa_pod_builder_rectangle(&builder, static_cast<std::uint32_t>(size.first),
                              static_cast<std::uint32_t>(size.second));
  } else {
    // The smallest size in the range is 2x2 for a format that needs an even width, else 1x1. The
    // range carries no step, so odd widths above that are still part of it.
    const std::uint32_t least = NeedsEvenWidth(format) ? 2 : 1;
    spa_pod_frame choice;
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
    // A range choice lists its default first, then the minimum and the maximum, so the order of
    // these three rectangles matters. The default is cut to the range one dimension at a time:
    // 768x576 with a largest of 720x480 becomes 720x480.
    spa_pod_builder_rectangle(&builder, static_cast<std::uint32_t>(std::min(size.first, largest->first)),
                              static_cast<std::uint32_t>(std::min(size.second, largest->second)));
    spa_pod_builder_rectangle(&builder, least, least);
    spa_pod_builder_rectangle(&builder, static_cast<std::uint32_t>(largest->first),
                              static_cast<std::uint32_t>(largest->second));
    spa_pod_builder_pop(&builder, &choice);
  }
  // The builder reads fractions through pointers, so they need to be named variables that live
  // until the call below.
  const spa_fraction rate = FractionOf(description.rate), minRate = FractionOf(description.minRate),
                     maxRate = FractionOf(description.maxRate);
  spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate),
                      0);
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object)));
}

}  // namespace

spa_video_format SpaFormatOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb15:
      return SPA_VIDEO_FORMAT_RGB15;
    case PixelFormat::Yuy2:
      return SPA_VIDEO_FORMAT_YUY2;
    case PixelFormat::Nv12:
      return SPA_VIDEO_FORMAT_NV12;
    case PixelFormat::I420:
      return SPA_VIDEO_FORMAT_I420;
  }
  return SPA_VIDEO_FORMAT_UNKNOWN;
}

// Searches through SpaFormatOf rather than a second table, so both directions agree. `format` is
// left untouched when nothing matches.
bool PixelFormatOf(spa_video_format spa, PixelFormat& format) {
  for (PixelFormat f : kPixelFormats) {
    if (SpaFormatOf(f) == spa) {
      format = f;
      return true;
    }
  }
  return false;
}

// The id of a picture control in Props; the input and the standard, which SPA names no id for,
// go in Props' params as name and value.
std::uint32_t PropIdOf(Control control) {
  // Several controls can share SPA_PROP_params, so that id alone does not identify a control;
  // callers then go by its name.
  switch (control) {
    case Control::Brightness:
      return SPA_PROP_brightness;
    case Control::Contrast:
      return SPA_PROP_contrast;
    case Control::Saturation:
      return SPA_PROP_saturation;
    case Control::Input:
    case Control::Standard:
      return SPA_PROP_params;
  }
  return SPA_ID_INVALID;
}

// All planes of a frame share one data block, so the size is that of the whole layout while the
// stride is that of the first plane. The values depend on the format, so this can only be built
// once a format is chosen.
void AddBuffers(spa_pod_builder& builder, const FrameLayout& layout, std::vector<const spa_pod*>& params) {
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(kDefaultBuffers, kMinBuffers, kMaxBuffers), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int>(layout.bytes)), SPA_PARAM_BUFFERS_stride,
      SPA_POD_Int(layout.stride[0]))));
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header))))));
}

// The order of the pods is the order of preference. With a preferred 640x480, a table of 640x480
// and 320x240 and one range, each format adds three pods: 640x480, 320x240, then the range.
void AddEnumFormats(spa_pod_builder& builder, const NodeDescription& description, std::vector<const spa_pod*>& params) {
  const std::pair<int, int> preferred = description.size;
  for (PixelFormat format : kPixelFormats) {
    // One param a size of the capture table, the driver's size first (camera lists such as the
    // browsers' read only fixed sizes), then each range of any size.
    auto fits = [format](const std::pair<int, int>& size) {
      // Drops fixed sizes the format cannot hold, such as an odd width where pairs of pixels share
      // their colour.
      return !(NeedsEvenWidth(format) && size.first % 2 != 0) && !(NeedsEvenHeight(format) && size.second % 2 != 0);
    };
    if (fits(preferred)) AddEnumFormat(builder, description, params, format, preferred, nullptr);
    for (const auto& size : description.sizes) {
      // The preferred size was added above, so it is skipped here to avoid offering it twice.
      if (size != preferred && fits(size)) AddEnumFormat(builder, description, params, format, size, nullptr);
    }
    for (const auto& largest : description.sizeRanges)
      AddEnumFormat(builder, description, params, format, preferred, &largest);
  }
}

void AddPropInfo(spa_pod_builder& builder, const std::vector<ControlInfo>& controls,
                 std::vector<const spa_pod*>& params) {
  for (const ControlInfo& info : controls) {
    const std::uint32_t id = PropIdOf(info.control);
    spa_pod_frame object;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo);
    // The range takes the default first, then the minimum and the maximum. The final 0 ends the
    // argument list.
    spa_pod_builder_add(&builder, SPA_PROP_INFO_id, SPA_POD_Id(id), SPA_PROP_INFO_name,
                        SPA_POD_String(info.name.c_str()), SPA_PROP_INFO_description,
                        SPA_POD_String(info.description.c_str()), SPA_PROP_INFO_type,
                        SPA_POD_CHOICE_RANGE_Int(info.defaultValue, info.min, info.max), 0);
    // Tells clients to set this control by its name within the params property, since its id is
    // shared.
    if (id == SPA_PROP_params) spa_pod_builder_add(&builder, SPA_PROP_INFO_params, SPA_POD_Bool(true), 0);
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object)));
  }
}

// Works in two passes because a property's value must be written in one piece: first the controls
// with their own ids, then the others gathered in one struct. Brightness 100 and a control named
// "input" at 1 give brightness: 100, params: [ "input", 1 ].
void AddProps(spa_pod_builder& builder, const std::vector<ControlInfo>& controls, std::vector<const spa_pod*>& params) {
  spa_pod_frame props;
  spa_pod_builder_push_object(&builder, &props, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
  for (const ControlInfo& info : controls) {
    if (PropIdOf(info.control) != SPA_PROP_params) {
      spa_pod_builder_add(&builder, PropIdOf(info.control), SPA_POD_Int(info.current), 0);
    }
  }
  spa_pod_builder_prop(&builder, SPA_PROP_params, 0);
  spa_pod_frame list;
  spa_pod_builder_push_struct(&builder, &list);
  for (const ControlInfo& info : controls) {
    if (PropIdOf(info.control) != SPA_PROP_params) continue;
    spa_pod_builder_string(&builder, info.name.c_str());
    spa_pod_builder_int(&builder, info.current);
  }
  // Frames close innermost first: the struct, then the object around it.
  spa_pod_builder_pop(&builder, &list);
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &props)));
}

}  // namespace camera
