// The tool's help texts: the tool's own, a verb's, and the board options', described once and
// referred to from each verb's help.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "tool.h"

namespace tool {

// `orvcap help` itself, as the tool's help lists it and `help help` describes it: its name,
// summary and usage (it defines no options of a verb; the command line reads its topic).
const Verb& HelpVerb();

void PrintToolHelp(std::ostream& out, std::span<const Verb> verbs);
void PrintVerbHelp(std::ostream& out, const Verb& verb);
// `orvcap help board`: the board options and their words.
std::string BoardOptionsHelp();

}  // namespace tool
