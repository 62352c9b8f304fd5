// The params of the camera node as SPA pods: the formats it offers (EnumFormat), its controls
// (PropInfo, Props) and the buffers and metadata of the format chosen (Buffers, Meta); and the
// SPA names of the formats and the controls.
#pragma once

#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>

#include <cstdint>
#include <vector>

#include "camera/camera_node.h"

namespace camera {

spa_video_format SpaFormatOf(PixelFormat format);
// The format of `spa`; false for one the node does not offer.
bool PixelFormatOf(spa_video_format spa, PixelFormat& format);
// The id of a picture control in Props; the input and the standard, which SPA names no id for,
// go in Props' params (SPA_PROP_params) as name and value.
std::uint32_t PropIdOf(Control control);

// Each adds its params, built with `builder`, to `params`.
// For each format, one EnumFormat a size of the capture table, the driver's size first (camera
// lists such as the browsers' read only fixed sizes), then each range of any size.
void AddEnumFormats(spa_pod_builder& builder, const NodeDescription& description, std::vector<const spa_pod*>& params);
void AddPropInfo(spa_pod_builder& builder, const std::vector<ControlInfo>& controls,
                 std::vector<const spa_pod*>& params);
// The controls' current values.
void AddProps(spa_pod_builder& builder, const std::vector<ControlInfo>& controls, std::vector<const spa_pod*>& params);
// Buffers of one block of `layout` each, with a header (spa_meta_header) of their times.
void AddBuffers(spa_pod_builder& builder, const FrameLayout& layout, std::vector<const spa_pod*>& params);

}  // namespace camera
