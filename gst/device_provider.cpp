// The device provider: a probe reads the card (card_probe.h) and makes one device of each input,
// with the caps of orvcapsrc's pad template and the card, its input, the driver module and the
// registry store as the device's properties.
#include "device_provider.h"

#include <string>

#include "card_probe.h"
#include "orvcapsrc.h"
#include "win16/host/printable.h"

GST_DEBUG_CATEGORY_STATIC(orvcapdeviceprovider_debug);
// The GST_*_OBJECT macros below log to this category, which the provider's class_init sets up
// before Probe can run.
#define GST_CAT_DEFAULT orvcapdeviceprovider_debug

namespace {

constexpr const char* kDeviceClass = "Video/Source";

}  // namespace

// The parent must stay the first member, because GObject casts one instance pointer between the
// two types. NewDevice sets `input` after construction and CreateElement reads it.
struct _GstOrvcapDevice {
  GstDevice parent;
  int input;  // the value of orvcapsrc's `input`
};

G_DEFINE_TYPE(GstOrvcapDevice, gst_orvcap_device, GST_TYPE_DEVICE)

struct _GstOrvcapDeviceProvider {
  GstDeviceProvider parent;
};

G_DEFINE_TYPE(GstOrvcapDeviceProvider, gst_orvcap_device_provider, GST_TYPE_DEVICE_PROVIDER)

namespace {

GstElement* CreateElement(GstDevice* device, const gchar* name) {
  // The factory gives null when orvcapsrc is not registered or cannot be made; that null goes back
  // to the caller.
  GstElement* element = gst_element_factory_make("orvcapsrc", name);
  if (element != nullptr) g_object_set(element, "input", GST_ORVCAP_DEVICE(device)->input, nullptr);
  return element;
}

// What an orvcapsrc offers before it starts: the caps of its source pad's template.
GstCaps* ElementCaps() {
  // Taking a reference on the class runs its class_init if no orvcapsrc exists yet; the pad
  // template is added there, so a mere peek could find nothing.
  auto* klass = static_cast<GstElementClass*>(g_type_class_ref(GST_TYPE_ORVCAP_SRC));
  GstPadTemplate* pad = gst_element_class_get_pad_template(klass, "src");
  // Both branches give a reference the caller owns, so Probe can release the caps the same way in
  // either case.
  GstCaps* caps = pad != nullptr ? gst_pad_template_get_caps(pad) : gst_caps_new_empty();
  g_type_class_unref(klass);
  return caps;
}

// The nick orvcapsrc's `input` gives the value ("composite"), as gst-launch-1.0 takes it.
std::string InputNick(int input) {
  auto* klass = static_cast<GObjectClass*>(g_type_class_ref(GST_TYPE_ORVCAP_SRC));
  GParamSpec* property = g_object_class_find_property(klass, "input");
  // The decimal number stands in when the property is missing, is no enum or does not know the
  // value.
  std::string nick = std::to_string(input);
  if (property != nullptr && G_IS_PARAM_SPEC_ENUM(property)) {
    if (const GEnumValue* value = g_enum_get_value(G_PARAM_SPEC_ENUM(property)->enum_class, input)) {
      // The nick is copied into the string before the class reference that keeps the enum's values
      // reachable is dropped.
      nick = value->value_nick;
    }
  }
  g_type_class_unref(klass);
  return nick;
}

GstDevice* NewDevice(const orvcap_gst::CardProbe& card, const orvcap_gst::CardInput& input, GstCaps* caps) {
  const std::string cardName = win16::Printable(card.card), inputName = win16::Printable(input.name);
  const std::string displayName = cardName + " (" + inputName + ")";
  // The temporary strings behind the c_str() calls live until this whole call ends, and the
  // structure copies them. Each field is a name, type and value triple, and the null ends the
  // list.
  GstStructure* properties = gst_structure_new(
      "orvcap-proplist", "device.api", G_TYPE_STRING, "orvcap", "orvcap.card", G_TYPE_STRING, cardName.c_str(),
      "orvcap.input", G_TYPE_STRING, InputNick(input.connector).c_str(), "orvcap.input.name", G_TYPE_STRING,
      inputName.c_str(), "orvcap.driver", G_TYPE_STRING, win16::Printable(card.driver).c_str(),
      "orvcap.driver.description", G_TYPE_STRING, win16::Printable(card.description).c_str(), nullptr);
  // A store in memory has no file, so the field is left out instead of being set to an empty
  // string.
  if (!card.registry.empty()) {
    gst_structure_set(properties, "orvcap.registry", G_TYPE_STRING, win16::Printable(card.registry).c_str(), nullptr);
  }
  // The device keeps its own reference to the caps and its own copy of the properties, so the
  // structure is freed here and the caps stay with Probe for the next device.
  auto* device = GST_ORVCAP_DEVICE(g_object_new(GST_TYPE_ORVCAP_DEVICE, "display-name", displayName.c_str(), "caps",
                                                caps, "device-class", kDeviceClass, "properties", properties, nullptr));
  device->input = input.connector;
  gst_structure_free(properties);
  return GST_DEVICE(device);
}

GList* Probe(GstDeviceProvider* provider) {
  auto card = orvcap_gst::ProbeCard();
  if (!card) {
    GST_WARNING_OBJECT(provider, "no card: %s", win16::Printable(card.error().Message()).c_str());
    // An empty GList is a null pointer, so a card that cannot be read shows as no devices, with
    // the reason only in the log.
    return nullptr;
  }
  GstCaps* caps = ElementCaps();
  GList* devices = nullptr;
  // Appending keeps the probe's input order. All devices share one caps object, and Probe's own
  // reference is dropped after the loop.
  for (const orvcap_gst::CardInput& input : card->inputs)
    devices = g_list_append(devices, NewDevice(*card, input, caps));
  gst_caps_unref(caps);
  return devices;
}

}  // namespace

static void gst_orvcap_device_class_init(GstOrvcapDeviceClass* klass) {
  GST_DEVICE_CLASS(klass)->create_element = CreateElement;
}

// Zero is itself a valid connector, S-Video, so it does not mark a device as unset; NewDevice
// overwrites it.
static void gst_orvcap_device_init(GstOrvcapDevice* self) { self->input = 0; }

static void gst_orvcap_device_provider_class_init(GstOrvcapDeviceProviderClass* klass) {
  GST_DEBUG_CATEGORY_INIT(orvcapdeviceprovider_debug, "orvcapdeviceprovider", 0, "ORVCAP capture device provider");
  auto* provider = GST_DEVICE_PROVIDER_CLASS(klass);
  // Only the probe hook is set, with no start or stop, so the provider lists devices when asked
  // and does not watch for changes.
  provider->probe = Probe;
  gst_device_provider_class_set_static_metadata(
      provider, "ORVCAP capture device provider", kDeviceClass,
      "Lists the inputs of the emulated graphics board's capture card, one device a connector, as the ORVCAP "
      "driver module names them; each device's element is an orvcapsrc set to its input",
      "orvcap developers <orvcap@localhost>");
}

static void gst_orvcap_device_provider_init(GstOrvcapDeviceProvider*) {}
