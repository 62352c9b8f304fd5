// The raw video orvcapsrc offers: the driver's own RGB15 first, then the formats its frames are
// converted into (YUY2, NV12, I420, limited-range BT.601), at the driver's current size, the
// capture table's sizes and any size, each format at the sizes its chroma can hold.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <optional>

#include "client/pixel_formats.h"
#include "win16/kernel/types.h"

namespace orvcap_gst {

// The caps of the offer, the driver's current format first when there is one.
GstCaps* OfferedCaps(const BITMAPINFOHEADER* current);

// The pixel format of negotiated caps, nothing for a format the element does not offer.
std::optional<client::PixelFormat> PixelFormatOf(GstVideoFormat format);

}  // namespace orvcap_gst
