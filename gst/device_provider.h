// orvcapdeviceprovider: the card's inputs as GStreamer devices, one a connector, for
// GstDeviceMonitor and gst-device-monitor-1.0 (class Video/Source). Each device's element is an
// orvcapsrc set to its input. The provider reads what the card offers without running the driver
// (card_probe.h).
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ORVCAP_DEVICE_PROVIDER (gst_orvcap_device_provider_get_type())
G_DECLARE_FINAL_TYPE(GstOrvcapDeviceProvider, gst_orvcap_device_provider, GST, ORVCAP_DEVICE_PROVIDER,
                     GstDeviceProvider)

#define GST_TYPE_ORVCAP_DEVICE (gst_orvcap_device_get_type())
G_DECLARE_FINAL_TYPE(GstOrvcapDevice, gst_orvcap_device, GST, ORVCAP_DEVICE, GstDevice)

G_END_DECLS
