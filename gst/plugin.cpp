// The orvcap GStreamer plugin: the orvcapsrc element.
#define PACKAGE "orvcap"
#include "orvcapsrc.h"

namespace {

// Rank none keeps autopluggers from choosing the element, so a pipeline has to name it. A failed
// registration returns FALSE, which fails the plugin's load.
gboolean PluginInit(GstPlugin* plugin) {
  return gst_element_register(plugin, "orvcapsrc", GST_RANK_NONE, GST_TYPE_ORVCAP_SRC);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvcap,
                  "Video capture from the emulated graphics board through the ORVCAP capture driver", PluginInit,
                  ORVCAP_VERSION, "unknown", "orvcap", "orvcap")
