// orvcapsrc: a GStreamer source of the driver's stream, through the capture runtime as any
// capture application reaches the driver.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ORVCAP_SRC (gst_orvcap_src_get_type())
G_DECLARE_FINAL_TYPE(GstOrvcapSrc, gst_orvcap_src, GST, ORVCAP_SRC, GstPushSrc)

G_END_DECLS
