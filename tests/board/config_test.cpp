// The board configuration from words and files, and its description.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "board/board_config.h"

namespace {

using board::BoardConfig;
using board::Input;
using board::Picture;
using board::Standard;

// Index 0 of sources is composite and index 1 is S-Video, an order the later tests rely on too.
TEST(BoardConfig, TheDefaultBoardHasNtscBarsOnCompositeAndAPalPatternOnSVideo) {
  BoardConfig c;
  EXPECT_EQ(c.sources[0], (board::SourceConfig{Picture::Bars, Standard::Ntsc}));
  EXPECT_EQ(c.sources[1], (board::SourceConfig{Picture::Pattern, Standard::Pal}));
  EXPECT_EQ(board::DescribeBoard(c), "input composite: bars, ntsc\ninput svideo: pattern, pal\nfaults: none\n");
}

// The words are applied in turn to one configuration, so each builds on what the earlier ones
// left. Kinds are given both with and without the leading dashes, and both spellings must work.
TEST(BoardConfig, WordsSetSourcesAndFaults) {
  BoardConfig c;
  for (auto [kind, value] :
       std::vector<std::pair<const char*, const char*>>{{"--source", "composite=bars:pal"},
                                                        {"source", "svideo=none"},
                                                        {"--source", "s-video=pattern"},
                                                        {"--fault", "no-decoder"},
                                                        {"fault", "no-signal=svideo"},
                                                        {"fault", "wrong-standard=composite"},
                                                        {"--fault", "escape=10040:cmd=4:fail=3"},
                                                        {"--fault", "escape=10004:op=1:after=5:answer=-2"},
                                                        {"--fault", "unit-refused"},
                                                        {"--fault", "no-display-info"}}) {
    host::Status applied = board::ApplyBoardWord(kind, value, c);
    ASSERT_TRUE(applied) << value << ": " << applied.error().Message();
  }
  EXPECT_EQ(c.sources[0], (board::SourceConfig{Picture::Bars, Standard::Pal}));
  // Two words reached this input, svideo=none and then s-video=pattern. Neither names a standard,
  // so the default PAL has to survive both, even the step through no picture.
  EXPECT_EQ(c.sources[1], (board::SourceConfig{Picture::Pattern, Standard::Pal}));  // standard kept
  EXPECT_TRUE(c.faults.noDecoder && c.faults.unitRefused && c.faults.noDisplayInfo);
  EXPECT_TRUE(c.faults.noSignal[1] && !c.faults.noSignal[0] && c.faults.wrongStandard[0]);
  ASSERT_EQ(c.faults.escapes.size(), 2u);
  // Both cmd= and op= fill the second field. The fourth is the number of failures: fail=3 stores
  // 3, while the next word has no fail= and stores no number, which the description prints as
  // fail=always.
  EXPECT_EQ(c.faults.escapes[0], (board::EscapeFault{10040, 4, 0, 3, 0}));
  EXPECT_EQ(c.faults.escapes[1], (board::EscapeFault{10004, 1, 5, std::nullopt, -2}));
  // The description has its own order for the plain faults: no-display-info was applied last but
  // is printed second. The escape faults keep the order in which they were added.
  EXPECT_EQ(board::DescribeBoard(c),
            "input composite: bars, pal\ninput svideo: pattern, pal\n"
            "faults: no-decoder no-display-info unit-refused wrong-standard=composite no-signal=svideo "
            "escape=10040:cmd=4:fail=3 escape=10004:op=1:fail=always:after=5:answer=-2\n");
  // The word none empties the whole fault set, the list of escapes included.
  ASSERT_TRUE(board::ApplyBoardWord("fault", "none", c));
  EXPECT_EQ(c.faults, board::FaultConfig{});
}

TEST(BoardConfig, ABadWordIsRefusedWithAMessageNamingIt) {
  struct Case {
    const char* kind;
    const char* value;
    const char* named;  // the part the message must name
  };
  // A message must quote the faulty piece, not just the whole word: composite=barz:ntsc has to
  // name 'barz'. The near misses mark the limits: fail=0 is refused where fail=3 passed, and
  // answer=3 where answer=-2 passed.
  const Case cases[] = {
      {"source", "composite=barz:ntsc", "'barz'"},   {"source", "tuner=bars", "'tuner'"},
      {"source", "composite=bars:secam", "'secam'"}, {"source", "composite", "'composite'"},
      {"source", "svideo=none:pal", "'none'"},       {"fault", "no-decodr", "'no-decodr'"},
      {"fault", "no-signal=aux", "'aux'"},           {"fault", "escape=10041", "'10041'"},
      {"fault", "escape=10040:cmd=x", "'x'"},        {"fault", "escape=10040:fail=0", "'0'"},
      {"fault", "escape=10040:answer=3", "'3'"},     {"fault", "escape=10040:often", "'often'"},
      {"fault", "no-decoder=1", "'no-decoder'"},     {"device", "x", "'device'"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh configuration, so the comparison with the default at the end
    // shows that a refused word changed nothing, even when part of it was valid.
    BoardConfig config;
    host::Status applied = board::ApplyBoardWord(c.kind, c.value, config);
    ASSERT_FALSE(applied) << c.value;
    EXPECT_NE(applied.error().Message().find(c.named), std::string::npos)
        << c.value << ": " << applied.error().Message();
    EXPECT_EQ(config, BoardConfig{}) << c.value;
  }
}

TEST(BoardConfig, AFileHoldsTheSameWordsOnePerLine) {
  std::string path = ::testing::TempDir() + "board_config_test.conf";
  {
    // The inner block closes the stream, which writes the text out before the loader opens the
    // file.
    std::ofstream out(path);
    // Covers a comment line, an empty line, a kind with dashes and a comment after a word.
    out << "# the test bench\n\nsource composite=none\n--source svideo=bars:ntsc   # S-Video in\n"
        << "fault escape=10006:fail=once\n";
  }
  BoardConfig c;
  host::Status loaded = board::LoadBoardFile(path, c);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(c.sources[0].picture, Picture::None);
  EXPECT_EQ(c.sources[1], (board::SourceConfig{Picture::Bars, Standard::Ntsc}));
  ASSERT_EQ(c.faults.escapes.size(), 1u);
  // fail=once is stored as a count of 1.
  EXPECT_EQ(c.faults.escapes[0].times, 1u);

  {
    // Opening the stream again truncates the file, so only these three lines remain.
    std::ofstream out(path);
    out << "source composite=bars\nfault\nsource svideo=grid\n";
  }
  loaded = board::LoadBoardFile(path, c);
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().Message().find(path + ":2:"), std::string::npos) << loaded.error().Message();
  // Text from memory takes a caller's label, here inline, where a file's messages carry its path.
  // The kind is reported with dashes though the text has none.
  host::Status fromText = board::ApplyBoardText("source svideo=grid\n", "inline", c);
  ASSERT_FALSE(fromText);
  EXPECT_EQ(fromText.error().Message(),
            "inline:1: bad --source 'svideo=grid': unknown picture 'grid' (bars, pattern, none or file:PATH)");
  // A file that does not exist is an error, not an empty configuration.
  loaded = board::LoadBoardFile(path + ".missing", c);
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().Message().find("cannot read"), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
