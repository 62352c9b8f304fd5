// The known word nearest a misspelt one, for the usage errors that suggest what was meant.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tool {

// The edits that turn `a` into `b`: letters inserted, deleted or replaced, and neighbours
// swapped, each one edit.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The word of `known` fewest edits from `word` where those are few enough for a misspelling: one
// for a word of up to four letters, two for a longer one. The first of the nearest where several
// are as near; none where `word` is one of them or none is near.
std::optional<std::string> NearestWord(std::string_view word, std::span<const std::string> known);

}  // namespace tool
