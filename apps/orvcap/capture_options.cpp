/*
 * Takes the source and format options of the capture verbs from the command line to checked values
 * in two steps. DefineCaptureOptions has the parser store each value as plain text, and
 * ReadCaptureOptions, called after the parse, turns that text into the session's options or gives
 * the first error as a usage message. An option that was not given stays unset all the way
 * through, which keeps it apart from one given as 0. The help text is built from the same limits
 * that the checks use.
 */
#include "capture_options.h"

#include "client/dib_stride.h"
#include "client/driver_tables.h"
#include "command_line.h"
#include "numbers.h"
#include "tool.h"
#include "win16/kernel/memory.h"

namespace tool {
namespace {

constexpr int kModeCount = kCaptureModeCount;
constexpr int kMaxLevel = 255;  // the picture controls take 0 to this
constexpr std::size_t kBytesPerMegabyte = 1 << 20;

// "WxH" with each part a decimal number within its limit.
std::optional<std::pair<int, int>> ReadSize(const std::string& text) {
  // "352x288" splits at index 3 into "352" and "288". A failure in either part gives the same
  // empty result, because ReadFormat answers with one message that names both limits.
  auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto width = ParseNumber(text.substr(0, x), NumberRule<std::int64_t>{"width", 1, client::kMaxWidth});
  auto height = ParseNumber(text.substr(x + 1), NumberRule<std::int64_t>{"height", 1, client::kMaxHeight});
  if (!width || !height) return std::nullopt;
  return std::pair<int, int>{static_cast<int>(*width), static_cast<int>(*height)};
}

// A frame buffer is one block of the client's segmented memory, which holds at most this.
std::string FrameLimitText() { return std::to_string(win16::kMaxBlockSize / kBytesPerMegabyte) + " MB"; }

}  // namespace

// The parser keeps references into `text` and fills them during the parse, so `text` must outlive
// the parser's use of these options. Nothing is checked here.
void DefineCaptureOptions(CLI::App& app, CaptureOptionsText& text) {
  AddOptionalValue(app, "--input", text.input);
  AddOptionalValue(app, "--standard", text.standard);
  AddOptionalValue(app, "--brightness", text.brightness);
  AddOptionalValue(app, "--contrast", text.contrast);
  // Two spellings of one option, stored in the same value.
  AddOptionalValue(app, "--color,--colour", text.color);
  AddOptionalValue(app, "--mode", text.mode);
  AddOptionalValue(app, "--size", text.size);
  AddFlag(app, "--fast", text.fast);
  AddFlag(app, "--keep-settings", text.keepSettings);
}

namespace {

// Writes only the fields whose options were given. It can fail after filling some of them;
// ReadCaptureOptions then returns the error and drops the whole set.
host::Status ReadSource(const CaptureOptionsText& text, client::SourceOptions& source) {
  if (text.input) {
    if (*text.input == "composite") {
      // The driver's connector numbers: 1 for composite, 0 for S-Video. Since 0 is a real choice,
      // "not given" has to be an unset value.
      source.connector = 1;
    } else if (*text.input == "svideo" || *text.input == "s-video") {
      source.connector = 0;
    } else {
      return host::Error{"--input takes composite or svideo, not " + *text.input};
    }
  }
  if (text.standard) {
    if (*text.standard != "pal" && *text.standard != "ntsc" && *text.standard != "auto") {
      return host::Error{"--standard takes pal, ntsc or auto, not " + *text.standard};
    }
    source.standard = *text.standard;
  }
  // One row for each picture control, so that the three share one check. The members refer to the
  // text given and to the field it fills: "--contrast 200" puts 200 into source.contrast.
  struct Level {
    const char* name;
    const std::optional<std::string>& given;
    std::optional<int>& into;
  };
  for (const Level& l :
       {Level{"--brightness", text.brightness, source.brightness}, Level{"--contrast", text.contrast, source.contrast},
        Level{"--color", text.color, source.color}}) {
    // Skipping leaves the control's field unset instead of giving it a default.
    if (!l.given) continue;
    auto level = ParseNumber(*l.given, NumberRule<std::int64_t>{l.name, 0, kMaxLevel});
    if (!level) return level.error();
    l.into = static_cast<int>(*level);
  }
  return {};
}

host::Status ReadFormat(const CaptureOptionsText& text, client::FormatOptions& format) {
  if (text.mode) {
    // The lines count from 0, so the highest one accepted is one less than the number of modes.
    auto mode =
        ParseNumber(*text.mode, NumberRule<std::int64_t>{"--mode", 0, kModeCount - 1, "a line of the capture table"});
    if (!mode) return mode.error();
    format.mode = static_cast<int>(*mode);
  }
  if (text.size) {
    auto size = ReadSize(*text.size);
    if (!size) {
      return host::Error{"--size takes WIDTHxHEIGHT (width 1 to " + std::to_string(client::kMaxWidth) +
                         ", height 1 to " + std::to_string(client::kMaxHeight) + "), not " + *text.size};
    }
    // Width and height can each be within their limits and still make too large a frame together,
    // so the bytes are checked as well. Rows are padded to 4 bytes: 175 pixels take 350 bytes,
    // padded to 352.
    if (client::FrameBytes(size->first, size->second) > win16::kMaxBlockSize) {
      return host::Error{"--size " + *text.size + " makes frames of " +
                         std::to_string(client::FrameBytes(size->first, size->second)) + " bytes, more than the " +
                         FrameLimitText() + " a frame buffer of segmented client memory holds"};
    }
    format.size = size;
  }
  // Both options choose the frame size. The test comes last, so a malformed value is reported
  // before the conflict.
  if (format.mode && format.size) return host::Error{"--mode and --size cannot be given together"};
  return {};
}

}  // namespace

// The source is read before the format, so with errors in both the source's is the one reported.
// The two flags need no check and are copied as they are.
host::Expected<client::CaptureOptions> ReadCaptureOptions(const CaptureOptionsText& text) {
  client::CaptureOptions options;
  if (host::Status source = ReadSource(text, options.source); !source) return source.error();
  if (host::Status format = ReadFormat(text, options.format); !format) return format.error();
  options.fast = text.fast;
  options.keepSettings = text.keepSettings;
  return options;
}

// The limits in the text are computed, so they follow the constants. The height shown for the
// greatest width is the block size divided by the bytes of one such row, rounded down to whole
// rows.
std::string CaptureOptionsHelp() {
  return "\nsource and format (applied through the driver's Video Source and Video Format dialogs;\n"
         "the driver keeps them as its settings; with Auto Detect on and no --standard, a stored\n"
         "standard the input does not carry is detected again at the start):\n"
         "  --input composite|svideo   the input connector\n"
         "  --standard pal|ntsc|auto   the video standard, or its automatic detection\n"
         "  --brightness N, --contrast N, --color N   picture controls, 0 to 255\n"
         "  --mode N                   a line of the capture table (0: 40x30 ... 4: 176x144 QCIF ...\n"
         "                             9: 352x288 CIF ... 17: 640x480)\n"
         "  --size WxH                 any capture size, set with DVM_FORMAT: width 1 to " +
         std::to_string(client::kMaxWidth) +
         ",\n"
         "                             height 1 to " +
         std::to_string(client::kMaxHeight) +
         ", and a frame (2 bytes a pixel, rows padded\n"
         "                             to 4 bytes) of at most " +
         FrameLimitText() +
         ", one block of segmented client memory\n"
         "                             (" +
         std::to_string(client::kMaxWidth) + "x" +
         std::to_string(win16::kMaxBlockSize / client::DibStride(client::kMaxWidth)) +
         " at the most width)\n"
         "  --fast                     run on the virtual clock, as fast as the machine allows\n"
         "  --keep-settings            the options apply to this run only: the driver's settings are\n"
         "                             put back as they were once it has closed (without it, a run\n"
         "                             whose driver stores other settings says so)\n" +
         BoardOptionsReference();
}

}  // namespace tool
