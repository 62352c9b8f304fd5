// What the device provider knows of the card without running the driver: the driver module the
// element would load (found as the element finds it), its description, the card's inputs named as
// the driver's Video Source dialog names them (read from the dialog template the module carries)
// and the registry store the element keeps the driver's settings in. Nothing here loads the module
// or touches the platform, so a probe captures nothing, leaves the stored settings as they are and
// never disturbs a capture running in the process.
#pragma once

#include <string>
#include <vector>

#include "host/expected.h"

namespace orvcap_gst {

struct CardInput {
  int connector = 0;  // the element's `input` value: 1 composite, 0 S-Video
  std::string name;   // the caption of the input's button in the Video Source dialog ("S-Video")
};

struct CardProbe {
  std::string card;               // the board's name, as its display driver reports it
  std::string driver;             // the driver module file
  std::string description;        // the module's description
  std::string registry;           // the registry store file; empty for a store in memory
  std::vector<CardInput> inputs;  // in the dialog's order of the connector buttons
};

// The card of the driver module DefaultDriverPath finds; an error when the module cannot be read or
// its Video Source dialog names no button for an input.
host::Expected<CardProbe> ProbeCard();

}  // namespace orvcap_gst
