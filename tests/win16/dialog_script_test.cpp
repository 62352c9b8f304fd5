// The headless desktop's script: what each line means, and the lines it refuses.
#include <gtest/gtest.h>

#include "win16/headless.h"

namespace {

using win16::ScriptAction;

TEST(DialogScript, EachLineIsOneAction) {
  std::vector<ScriptAction> actions;
  std::string error;
  ASSERT_TRUE(win16::ParseDialogScript("# a comment\n"
                                       "click \"Auto Detect\"\n"
                                       "\n"
                                       "scroll 1006 pageup   # trailing comment\n"
                                       "scroll 1007 thumbtrack 200\n"
                                       "scroll 1008 3\n"
                                       "choose 1011 4\n"
                                       "choose 1011 0 double\n"
                                       "key shift+tab\n"
                                       "key alt+c\n"
                                       "key ESC\n"
                                       "wait 2500\n"
                                       "close\n"
                                       "endsession\n",
                                       actions, error))
      << error;
  ASSERT_EQ(actions.size(), 12u);
  EXPECT_EQ(actions[0].kind, ScriptAction::Kind::Click);
  EXPECT_EQ(actions[0].control, "Auto Detect");
  EXPECT_EQ(actions[0].sourceLine, 2);
  EXPECT_EQ(actions[1].code, SB_PAGEUP);
  EXPECT_EQ(actions[2].code, SB_THUMBTRACK);
  EXPECT_EQ(actions[2].position, 200);
  EXPECT_EQ(actions[3].code, SB_PAGEDOWN);
  EXPECT_EQ(actions[4].line, 4);
  EXPECT_FALSE(actions[4].doubleClick);
  EXPECT_TRUE(actions[5].doubleClick);
  EXPECT_TRUE(actions[6].shift);
  EXPECT_EQ(actions[6].key, win16::VK_TAB);
  EXPECT_TRUE(actions[7].alt);
  EXPECT_EQ(actions[7].key, 'C');
  EXPECT_EQ(actions[8].key, win16::VK_ESCAPE);
  EXPECT_EQ(actions[9].millis, 2500u);
  EXPECT_EQ(actions[10].kind, ScriptAction::Kind::Close);
  EXPECT_EQ(actions[11].kind, ScriptAction::Kind::EndSession);
}

TEST(DialogScript, LinesThatAreNotUnderstoodNameTheirNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"jump 1", "line 1: not understood"},
      {"click", "line 1: not understood"},
      {"\nclick \"OK", "line 2: a quote is not closed"},
      {"scroll 1006 sideways", "line 1: unknown scroll code sideways"},
      {"scroll 1006 thumbtrack 70000", "line 1: the position must be a 16-bit number"},
      {"choose 1011 -1", "line 1: the line must be a number from 0"},
      {"choose 1011 2 triple", "line 1: not understood"},
      {"key hyper", "line 1: unknown key hyper"},
      {"wait soon", "line 1: the wait must be a number of milliseconds"},
      {"wait -5", "line 1: the wait must be a number of milliseconds"},
  };
  for (const auto& [text, reason] : cases) {
    std::vector<ScriptAction> actions;
    std::string error;
    EXPECT_FALSE(win16::ParseDialogScript(text, actions, error)) << text;
    EXPECT_EQ(error.rfind(reason, 0), 0u) << text << " gave " << error;
  }
}

}  // namespace
