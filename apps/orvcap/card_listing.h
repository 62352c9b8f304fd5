// What the card offers, as the driver answers it: the inputs with the signal each carries now,
// the standards, the capture modes with the bytes of their images, the pixels and the rates of
// their frames, the picture controls and the image options. Read through the driver's own dialogs driven headless (each
// left as Cancel leaves it) and its format messages; the driver's settings are left as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/capture_session.h"
#include "host/expected.h"
#include "writers/video_format.h"

namespace tool {

struct InputListing {
  std::string name;                             // the caption of the input's button in the Video Source dialog
  bool selected = false;                        // the input the driver captures from
  std::optional<client::DecoderSignal> signal;  // as the decoder reports it with this input selected
};

struct StandardListing {
  std::string name;       // "PAL", "NTSC", or the automatic detection's caption
  bool selected = false;  // the standard the driver uses (detection: whether it is on)
};

struct ModeListing {
  int line = 0;      // the line of the Video Format dialog's list, as --mode takes it
  std::string text;  // the line as the list shows it
  std::string name;  // the name the line gives the size ("QCIF", "CIF"), or ""
  std::int32_t width = 0, height = 0;
  std::uint32_t imageBytes = 0;  // biSizeImage the driver answers for the size
  bool current = false;          // the size the driver captures now
};

// The frames of every mode: their pixels as the driver's format gives them, and the rates.
struct FramesListing {
  std::string pixelFormat;          // "RGB555" (16 bits a pixel, BI_RGB), or the bits and compression
  bool bottomUp = false;            // rows from the bottom up (a positive biHeight)
  double minRate = 0, maxRate = 0;  // the rates the driver is asked for (--rate), frames a second
  writers::FrameRate sourceRate;    // the most it gives: a frame a frame event of its standard
};

struct ControlListing {
  std::string name;     // the text beside the scroll bar
  std::string setting;  // "VFW.Contrast"
  int low = 0, high = 0;
  std::uint32_t fallback = 0, current = 0;  // default; value as the driver loads it
};

struct OptionListing {
  std::string name;  // the check box's caption
  std::string setting;
  bool on = false;
  std::uint32_t fallback = 0;
};

struct CardListing {
  std::vector<InputListing> inputs;
  std::vector<StandardListing> standards;
  std::vector<ModeListing> modes;
  FramesListing frames;
  std::vector<ControlListing> controls;
  std::vector<OptionListing> options;
};

// Reads the listing from the driver of a started session.
host::Expected<CardListing> ReadCardListing(client::CaptureSession& session);

}  // namespace tool
