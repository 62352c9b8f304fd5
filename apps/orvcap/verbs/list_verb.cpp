// orvcap list: what the card offers, as the driver answers it.
#include <algorithm>
#include <array>
#include <iomanip>
#include <memory>
#include <ostream>

#include "card_listing.h"
#include "client/capture_session.h"
#include "command_line.h"
#include "frame_rate.h"
#include "json_output.h"
#include "tool.h"

namespace tool {
namespace {

// Both the accepted section names and the order of the text output. PrintSection and SectionJson
// compare against the same words and treat whatever is left over as options, so a new name here
// needs a branch of its own in both.
constexpr std::array<const char*, 5> kSections = {"inputs", "standards", "modes", "controls", "options"};
// Width of the name column in characters. setw pads but does not cut: a name of 9 letters gets 5
// spaces, one of 14 or more runs straight into the next column.
constexpr int kNameWidth = 14;

// What the parser fills in for one run; args holds the section name, if one was given.
struct ListText {
  std::vector<std::string> args;
  bool json = false;
};

// Tells three cases apart: an empty optional means the decoder gave no status, present false means
// it answered but sees nothing, and otherwise line count and lock are told. With lines625 set and
// locked clear the text is "signal, 625 lines (PAL), not locked".
std::string SignalText(const std::optional<client::DecoderSignal>& signal) {
  if (!signal) return "the decoder does not answer";
  if (!signal->present) return "no signal";
  std::string lines = signal->lines625 ? "625 lines (PAL)" : "525 lines (NTSC)";
  return "signal, " + lines + (signal->locked ? ", locked" : ", not locked");
}

// The same cases as SignalText, for programs: null when the decoder does not answer, otherwise an
// object whose four members are there in either case, with lines and standard null when no signal
// is present. The explicit json wrappers give both arms of each conditional one type.
nlohmann::json SignalJson(const std::optional<client::DecoderSignal>& signal) {
  if (!signal) return nullptr;
  nlohmann::json out = {{"present", signal->present}, {"locked", signal->locked}};
  out["lines"] = signal->present ? nlohmann::json(signal->lines625 ? 625 : 525) : nlohmann::json(nullptr);
  out["standard"] = signal->present ? nlohmann::json(signal->lines625 ? "PAL" : "NTSC") : nlohmann::json(nullptr);
  return out;
}

// Both results are four characters wide, so the names line up whether marked or not.
std::string Mark(bool selected) { return selected ? "  * " : "    "; }
std::string OnOff(std::uint32_t value) { return value != 0 ? "on" : "off"; }

// setw holds for the next item only, but left and right stay set on the stream. The function
// therefore sets left at the start and puts right back at the end, so that a later writer to the
// same stream does not inherit left alignment.
void PrintSection(std::ostream& out, const std::string& section, const CardListing& listing) {
  out << std::left;
  if (section == "inputs") {
    out << "inputs (* selected; the signal each carries now):\n";
    for (const InputListing& i : listing.inputs) {
      out << Mark(i.selected) << std::setw(kNameWidth) << i.name << SignalText(i.signal) << "\n";
    }
  } else if (section == "standards") {
    out << "standards (* in use):\n";
    for (const StandardListing& s : listing.standards) out << Mark(s.selected) << s.name << "\n";
  } else if (section == "modes") {
    const FramesListing& f = listing.frames;
    // The source rate is a fraction. One with denominator 1, such as 25/1, is printed in its
    // decimal form alone; 30000/1001 gets the exact fraction added in parentheses. The PAL or NTSC
    // label is derived from this rate too, not from the standards list.
    out << "capture modes (--mode LINE, * current): " << f.pixelFormat << ", rows "
        << (f.bottomUp ? "bottom-up" : "top-down") << "\n"
        << "  rates (--rate): " << f.minRate << " to " << f.maxRate << " frames/s asked, at most "
        << DecimalText(f.sourceRate) << (f.sourceRate.den == 1 ? "" : " (" + FractionText(f.sourceRate) + ")")
        << " given with " << (IsPalRate(f.sourceRate) ? "PAL" : "NTSC") << " in use\n";
    for (const ModeListing& m : listing.modes) {
      out << (m.current ? "* " : "  ") << std::right << std::setw(2) << m.line << "  " << std::setw(4) << m.width
          << " x " << std::left << std::setw(4) << m.height << std::right << std::setw(8) << m.imageBytes << " bytes"
          << (m.name.empty() ? "" : "  " + m.name) << "\n"
          << std::left;
    }
  } else if (section == "controls") {
    out << "picture controls:\n";
    for (const ControlListing& c : listing.controls) {
      out << "    " << std::setw(kNameWidth) << c.name << c.low << ".." << c.high << "  default " << c.fallback
          << "  current " << c.current << "  (" << c.setting << ")\n";
    }
  } else {
    out << "image options:\n";
    for (const OptionListing& o : listing.options) {
      out << "    " << std::setw(kNameWidth) << o.name << OnOff(o.on) << "  default " << OnOff(o.fallback) << "  ("
          << o.setting << ")\n";
    }
  }
  out << std::right;
}

// Returns an array for each section, empty when the card offers nothing there, so a reader can
// loop over it without a special case.
nlohmann::json SectionJson(const std::string& section, const CardListing& listing) {
  nlohmann::json items = nlohmann::json::array();
  if (section == "inputs") {
    for (const InputListing& i : listing.inputs) {
      items.push_back({{"name", i.name}, {"selected", i.selected}, {"signal", SignalJson(i.signal)}});
    }
  } else if (section == "standards") {
    for (const StandardListing& s : listing.standards) items.push_back({{"name", s.name}, {"selected", s.selected}});
  } else if (section == "modes") {
    // Pixel format, row order and rates belong to the driver's frames as a whole. They are
    // repeated in each mode because the section is a bare array with no place for shared members.
    // The source rate goes out as fraction text, which loses nothing to rounding.
    const FramesListing& f = listing.frames;
    for (const ModeListing& m : listing.modes) {
      items.push_back({{"mode", m.line},
                       {"name", m.name},
                       {"width", m.width},
                       {"height", m.height},
                       {"image_bytes", m.imageBytes},
                       {"current", m.current},
                       {"pixel_format", f.pixelFormat},
                       {"bottom_up", f.bottomUp},
                       {"rates", {{"min", f.minRate}, {"max", f.maxRate}, {"source", FractionText(f.sourceRate)}}}});
    }
  } else if (section == "controls") {
    for (const ControlListing& c : listing.controls) {
      items.push_back({{"name", c.name},
                       {"setting", c.setting},
                       {"min", c.low},
                       {"max", c.high},
                       {"default", c.fallback},
                       {"current", c.current}});
    }
  } else {
    for (const OptionListing& o : listing.options) {
      // The default is stored as a number; the comparison turns it into a JSON true or false.
      items.push_back({{"name", o.name}, {"setting", o.setting}, {"on", o.on}, {"default", o.fallback != 0}});
    }
  }
  return items;
}

// Checks the arguments before any session is started, so a mistyped section costs no driver start.
// The whole listing is then read in one go, even for a single section, and printed from that copy.
int RunList(Context& context, const ListText& text) {
  if (text.args.size() > 1) return UsageError(context, "list takes at most one section");
  std::vector<std::string> sections(kSections.begin(), kSections.end());
  if (!text.args.empty()) {
    const std::string& asked = text.args.front();
    if (std::find(kSections.begin(), kSections.end(), asked) == kSections.end()) {
      return UsageError(context, "list takes inputs, standards, modes, controls or options, not " + asked);
    }
    // Replaces the five names with the one asked for; the output code below then needs no separate
    // case.
    sections = {asked};
  }
  client::CaptureSession session;
  client::CaptureOptions options;
  options.fast = true;           // the dialogs' timers and the decoder's waits on the virtual clock
  options.keepSettings = true;   // what the dialogs and their detection change is put back
  options.followSignal = false;  // the standard listed is the driver's own
  if (host::Status started = session.Start(context, options); !started) return Fail(context, started.error().Message());
  auto listing = ReadCardListing(session);
  if (!listing) return Fail(context, listing.error().Message());
  // The result is an object even for one section: "list inputs --json" gives an object with the
  // single member "inputs". nlohmann::json sorts members by key, so the order of kSections shows
  // only in the text form.
  if (text.json) {
    nlohmann::json out = nlohmann::json::object();
    for (const std::string& section : sections) out[section] = SectionJson(section, *listing);
    WriteJson(context.out, out);
  } else {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      // A blank line goes between sections, not before the first or after the last.
      if (i > 0) context.out << "\n";
      PrintSection(context.out, sections[i], *listing);
    }
  }
  // The listing is already written at this point, but a failure while closing still makes the exit
  // status a failure.
  if (host::Status finished = session.Finish(); !finished) return Fail(context, finished.error().Message());
  return kExitOk;
}

}  // namespace

Verb ListVerb() {
  return {"list", "list the inputs, standards, capture modes, picture controls and image options",
          "[inputs | standards | modes | controls | options] [--json]\n\n"
          "Asks the driver what the card offers: the inputs of its Video Source dialog, each selected in\n"
          "turn there with the decoder's status read for it (signal, lines, lock), and the dialog then\n"
          "cancelled; the standards; the lines of its Video Format dialog's list of sizes, each set with\n"
          "DVM_FORMAT to read the bytes of its image, the current one marked, with the pixel format and\n"
          "row order of the driver's frames and the rates it takes (the most it gives is a frame a frame\n"
          "event of the standard in use); the picture controls' ranges, defaults and values as\n"
          "the driver loads them; and the image options. The driver's settings are left as they were.\n"
          "A section name lists that section alone.\n\n"
          "  --json   one JSON object with a member per section (see the README)\n" +
              BoardOptionsReference(),
          [](CLI::App& app) -> VerbRun {
            // Shared for the same reason as in the other verbs: parsing writes into it after this
            // function returns, and the run lambda holds it until then.
            auto text = std::make_shared<ListText>();
            AddArguments(app, text->args);
            AddFlag(app, "--json", text->json);
            return [text](Context& context) { return RunList(context, *text); };
          }};
}

}  // namespace tool
