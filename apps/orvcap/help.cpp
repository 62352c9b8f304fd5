/*
 * Holds the help texts and writes them to a stream the caller chooses. The tool's help is
 * assembled from the verbs handed in plus HelpVerb, while a verb's help is its own usage text
 * behind the program's name. The board options come in two forms for verbs to append to their
 * usage: a short reference, and the full description. The texts carry their own line breaks and
 * alignment, so they are printed as they stand.
 */
#include "help.h"

#include <ostream>

namespace tool {
namespace {

constexpr const char* kProgram = "orvcap";
// The width a verb's name is padded to: "info" gets 8 blanks after its 4 letters, so the summaries
// line up.
constexpr std::size_t kVerbColumn = 12;

void PrintVerbLine(std::ostream& out, const std::string& name, const std::string& summary) {
  // The size is compared before the subtraction because both are unsigned: a name longer than the
  // column would wrap round to a huge count. Such a name gets one blank instead.
  out << "  " << name << std::string(name.size() < kVerbColumn ? kVerbColumn - name.size() : 1, ' ') << summary << "\n";
}

}  // namespace

const Verb& HelpVerb() {
  // Built on the first call and kept until the program ends, so the reference returned stays good.
  // kProgram is a plain character pointer and cannot be added to a literal; the std::string made
  // of it turns the whole chain into string concatenation.
  static const Verb help{"help",
                         "help VERB: what VERB --help tells; help board: the board options",
                         "[VERB | board]\n\n"
                         "Without a topic, what " +
                             std::string(kProgram) +
                             " --help tells. help VERB tells what VERB --help tells,\n"
                             "for every verb " +
                             kProgram +
                             " --help lists, help itself among them; help board describes the\n"
                             "board options (--board, --source, --fault).\n",
                         {},
                         {}};
  return help;
}

// The options below are written out by hand and not taken from the parser, so a change to a global
// option has to be made here as well. The second usage line is indented by the 14 characters of
// "usage: orvcap ", and needs adjusting if the program's name changes.
void PrintToolHelp(std::ostream& out, std::span<const Verb> verbs) {
  out << "usage: " << kProgram << " [--trace FILE] [--registry FILE] [--fresh-registry] [--driver FILE]\n"
      << "              [--board FILE] [--source ...] [--fault ...] VERB [ARGS]\n"
      << "       " << kProgram << " --version\n\n"
      << "Video capture from the emulated graphics board through the ORVCAP capture driver.\n\n"
      << "verbs:\n";
  for (const Verb& verb : verbs) PrintVerbLine(out, verb.name, verb.summary);
  // HelpVerb is added after the others, so `verbs` must not contain it, or it would be listed
  // twice.
  PrintVerbLine(out, HelpVerb().name, HelpVerb().summary);
  out << "\nglobal options (before or after the verb; --opt VALUE or --opt=VALUE):\n"
      << "  --trace FILE     write every call the driver makes to its platform, one JSON object a line;\n"
      << "                   the trace takes FILE's place when the run ends (after a failed run only\n"
      << "                   where there is no file), a device or FIFO is written as it goes; FILE\n"
      << "                   may be none of the files the run reads or writes\n"
      << "  --registry FILE  the registry store (default: ORVCAP_REGISTRY, or orvcap/registry.reg\n"
      << "                   under the XDG config directory)\n"
      << "  --fresh-registry start the registry store afresh when its file cannot be read\n"
      << "  --driver FILE    the driver module to load (default: ORVCAP_DRIVER, or orvcap.drv beside\n"
      << "                   this program, or in the module folder of its installed tree)\n"
      << "  --board FILE, --source INPUT=PICTURE[:STANDARD], --fault FAULT\n"
      << "                   the emulated board: see " << kProgram << " help board\n"
      << "  --version        the version of this program and of the driver module's version resource\n"
      << "  --help           this text; VERB --help tells about one verb\n\n"
      << "Numbers are decimal. The exit status is 0 on success, 1 on an error, 2 on a wrong command line.\n";
}

// The usage text starts with the verb's arguments and runs on into the description. No line break
// is added, so the text has to end with its own; a verb without arguments starts it with a blank
// line, as InfoVerb does.
void PrintVerbHelp(std::ostream& out, const Verb& verb) {
  out << "usage: " << kProgram << " " << verb.name << " " << verb.usage;
}

// The text opens with a line break, which leaves a blank line when the usage before it ends its
// last line. The leading std::string makes the additions after it work on strings, kProgram
// included.
std::string BoardOptionsReference() {
  return std::string(
             "\nboard options (global): --board FILE, --source INPUT=PICTURE[:STANDARD],\n"
             "--source INPUT=file:PATH[:...], --fault FAULT;\n") +
         "see " + kProgram + " help board\n";
}

// Returned as a string rather than printed, so that a verb can append it to its usage, as
// PreviewVerb does. The last rule matters with the faults: since the command line's words apply
// after the file's, `--fault none` there also clears the faults a board file gave.
std::string BoardOptionsHelp() {
  return "board options (global, before or after the verb):\n"
         "  --board FILE                      a board configuration file: the words below, one a line\n"
         "  --source INPUT=PICTURE[:STANDARD]  INPUT composite or svideo; PICTURE bars, pattern or none;\n"
         "                                    STANDARD pal or ntsc. Default: composite=bars:ntsc,\n"
         "                                    svideo=pattern:pal\n"
         "  --source INPUT=file:PATH[:pal|ntsc][:loop][:fit=stretch]\n"
         "                                    a video file or still image on the input, played as a deck\n"
         "                                    plays it (any regular file FFmpeg reads, its picture at\n"
         "                                    most 8192 x 8192; PATH may hold colons). Without a\n"
         "                                    standard, PAL when the file's rate is nearer 25 or 50\n"
         "                                    frames/s, else NTSC. The picture keeps its shape inside\n"
         "                                    4:3 (black bars) unless fit=stretch; at its end the input\n"
         "                                    loses its signal, or with loop starts again\n"
         "  --fault FAULT                     no-decoder, no-display-info, unit-refused,\n"
         "                                    no-signal=INPUT, wrong-standard=INPUT,\n"
         "                                    escape=CODE[:op=N|:cmd=N][:fail=once|always|N][:after=N]\n"
         "                                    [:answer=N], none (clears the faults given before)\n"
         "A board file holds one word a line, as 'source VALUE' or 'fault VALUE'; '#' starts a comment.\n"
         "The words given on the command line apply after the file, in their order.\n";
}

}  // namespace tool
