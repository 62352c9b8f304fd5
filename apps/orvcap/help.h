// The tool's help texts: the tool's own, a verb's, and the board options', described once and
// referred to from each verb's help.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "tool.h"

namespace tool {

void PrintToolHelp(std::ostream& out, std::span<const Verb> verbs);
void PrintVerbHelp(std::ostream& out, const Verb& verb);
// `orvcap help board`: the board options and their words.
std::string BoardOptionsHelp();

}  // namespace tool
