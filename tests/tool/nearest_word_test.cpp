// The edit distance behind the suggestions of misspelt verbs and options, and the bound on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nearest_word.h"

namespace {

TEST(NearestWord, CountsInsertionsDeletionsReplacementsAndSwapsAsOneEditEach) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t edits;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"frames", "frames", 0},
      {"frams", "frames", 1},
      {"framess", "frames", 1},
      {"frxmes", "frames", 1},
      {"frmaes", "frames", 1},
      {"kitten", "sitting", 3},
      {"ca", "abc", 3},
      {"abcd", "badc", 2},
      {"info", "fino", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool::EditDistance(c.a, c.b), c.edits) << c.a << " -> " << c.b;
    EXPECT_EQ(tool::EditDistance(c.b, c.a), c.edits) << c.b << " -> " << c.a;
  }
}

TEST(NearestWord, SuggestsOnlyWithinTheBoundAndTheFirstOfTheNearest) {
  const std::vector<std::string> known = {"source", "scale", "set", "sat", "setup", "list"};
  struct Case {
    const char* word;
    const char* nearest;  // "" for none
  };
  const Case cases[] = {
      {"sorce", "source"},  // one edit
      {"srcue", ""},        // three edits from source
      {"sx", ""},           // two letters: one edit allowed, set is two away
      {"sit", "set"},       // set and sat are one edit away: the first
      {"lsit", "list"},     // a swap
      {"list", ""},         // a known word is no misspelling
      {"scaled", "scale"},
  };
  for (const Case& c : cases) {
    auto nearest = tool::NearestWord(c.word, known);
    EXPECT_EQ(nearest.value_or(""), c.nearest) << c.word;
  }
}

}  // namespace
