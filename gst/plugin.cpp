// The orvcap GStreamer plugin: the orvcapsrc element and the device provider of the card's inputs.
#define PACKAGE "orvcap"
#include "device_provider.h"
#include "orvcapsrc.h"

namespace {

// Marginal: autovideosrc takes the card where it finds no other camera, and GstDeviceMonitor, which
// asks the providers of at least that rank, lists its inputs.
constexpr GstRank kRank = GST_RANK_MARGINAL;

gboolean PluginInit(GstPlugin* plugin) {
  return gst_element_register(plugin, "orvcapsrc", kRank, GST_TYPE_ORVCAP_SRC) &&
         gst_device_provider_register(plugin, "orvcapdeviceprovider", kRank, GST_TYPE_ORVCAP_DEVICE_PROVIDER);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvcap,
                  "Video capture from the emulated graphics board through the ORVCAP capture driver", PluginInit,
                  ORVCAP_VERSION, "unknown", "orvcap", "orvcap")
