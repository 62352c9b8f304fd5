#include "nearest_word.h"

#include <algorithm>
#include <vector>

namespace tool {
namespace {

// The most edits a misspelling of a short word, and of a longer one, is taken to have.
constexpr std::size_t kShortWord = 4;
constexpr std::size_t kShortWordEdits = 1;
constexpr std::size_t kLongWordEdits = 2;

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the edits between a's first i letters and b's first j.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replaced = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replaced});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::optional<std::string> NearestWord(std::string_view word, std::span<const std::string> known) {
  const std::size_t bound = word.size() <= kShortWord ? kShortWordEdits : kLongWordEdits;
  std::optional<std::string> nearest;
  std::size_t fewest = bound + 1;
  for (const std::string& candidate : known) {
    const std::size_t edits = EditDistance(word, candidate);
    if (edits == 0) return std::nullopt;
    if (edits < fewest) {
      fewest = edits;
      nearest = candidate;
    }
  }
  return nearest;
}

}  // namespace tool
