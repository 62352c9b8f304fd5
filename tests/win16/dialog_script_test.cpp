// The headless desktop's script: what each line means, and the lines it refuses.
#include <gtest/gtest.h>

#include "win16/user/dialog_template.h"
#include "win16/host/headless.h"

namespace {

using win16::ScriptAction;

// Checks how script text becomes a list of actions, how controls get the names a script can use,
// and how errors are worded. ParseDialogScript returns false with a message that starts with the
// line number when it refuses a line. ScriptNames derives names from captions and label positions,
// ListScriptNames prints them, and ScriptErrorInFile joins an error to its file. LabelledBars
// supplies the same dialog to both naming tests.
TEST(DialogScript, EachLineIsOneAction) {
  std::vector<ScriptAction> actions;
  std::string error;
  ASSERT_TRUE(
      win16::ParseDialogScript("# a comment\n"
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
  // Fourteen lines give twelve actions, since the comment line and the blank one produce none.
  ASSERT_EQ(actions.size(), 12u);
  EXPECT_EQ(actions[0].kind, ScriptAction::Kind::Click);
  EXPECT_EQ(actions[0].control, "Auto Detect");
  EXPECT_EQ(actions[0].sourceLine, 2);
  EXPECT_EQ(actions[1].code, SB_PAGEUP);
  EXPECT_EQ(actions[2].code, SB_THUMBTRACK);
  EXPECT_EQ(actions[2].position, 200);
  // The script gives the bare number 3, which is accepted as the scroll code itself.
  EXPECT_EQ(actions[3].code, SB_PAGEDOWN);
  // Here line is the list entry to choose, unlike sourceLine, which is the place in the script.
  EXPECT_EQ(actions[4].line, 4);
  EXPECT_FALSE(actions[4].doubleClick);
  EXPECT_TRUE(actions[5].doubleClick);
  EXPECT_TRUE(actions[6].shift);
  EXPECT_EQ(actions[6].key, win16::VK_TAB);
  EXPECT_TRUE(actions[7].alt);
  // The script's lower-case c comes back in upper case, the form virtual key codes use for
  // letters.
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
    // rfind from position 0 matches only at the start, so the message must begin with the reason
    // but may go on after it.
    EXPECT_EQ(error.rfind(reason, 0), 0u) << text << " gave " << error;
  }
}

// A control of a template, as the resource compiler lays it out.
win16::DialogItemTemplate Item(WORD atom, DWORD style, INT16 id, const char* text, INT16 x, INT16 y, INT16 cx,
                               INT16 cy) {
  win16::DialogItemTemplate item;
  item.style = WS_CHILD | WS_VISIBLE | style;
  // Labels pass -1, which is stored as 0xFFFF; the naming test casts back to INT16 before
  // comparing.
  item.id = static_cast<WORD>(id);
  item.windowClass = win16::ResourceId::Number(atom);
  item.text = win16::ResourceId::Text(text);
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

// Two rows of a horizontal bar with a label on each side at different distances, a label on
// another row close above, a vertical bar labelled above it, a bar with no label, and buttons.
win16::DialogTemplate LabelledBars() {
  using win16::kButtonAtom, win16::kScrollBarAtom, win16::kStaticAtom;
  win16::DialogTemplate t;
  // The order matters, as expected names are matched by index. Bar 200 spans x 40 to 140: "&Gain"
  // at 145 is 5 units away, while "Far left" ends at 20 and is 20 away. Their y values, 20 and 21,
  // still count as one row. For bar 201, "Hue" ends 5 units before it and "Far right" begins 30
  // after it.
  t.items = {
      Item(kButtonAtom, BS_DEFPUSHBUTTON, 1, "&OK", 100, 150, 50, 14),
      Item(kStaticAtom, SS_LEFT, -1, "Far left", 0, 20, 20, 8),
      Item(kScrollBarAtom, SBS_HORZ, 200, "", 40, 20, 100, 10),
      Item(kStaticAtom, SS_LEFT, -1, "&Gain", 145, 21, 30, 8),
      Item(kStaticAtom, SS_LEFT, -1, "Above", 40, 8, 30, 8),  // close, but on another row
      Item(kStaticAtom, SS_LEFT, -1, "Hue", 10, 40, 25, 8),   // to the left, nearest
      Item(kScrollBarAtom, SBS_HORZ, 201, "", 40, 40, 100, 10),
      Item(kStaticAtom, SS_LEFT, -1, "Far right", 170, 40, 30, 8),
      Item(kStaticAtom, SS_LEFT, -1, "Level", 180, 55, 30, 8),
      Item(kScrollBarAtom, SBS_VERT, 202, "", 185, 65, 10, 60),
      Item(kScrollBarAtom, SBS_HORZ, 203, "", 40, 130, 100, 10),
      Item(kButtonAtom, BS_AUTOCHECKBOX, 300, "Auto &Detect", 10, 150, 70, 10),
  };
  return t;
}

TEST(DialogScriptNames, ControlsGoByTheirCaptionAndBarsByTheTextBesideThem) {
  std::vector<win16::ScriptName> names = win16::ScriptNames(LabelledBars());
  // A label used for a bar loses its own name, as at indexes 3, 5 and 8, while unused labels keep
  // theirs. The ampersand of a caption is dropped, so "&OK" becomes "OK".
  const std::pair<INT16, const char*> expected[] = {
      {1, "OK"},    {-1, "Far left"},  {200, "Gain"}, {-1, ""},       {-1, "Above"}, {-1, ""},
      {201, "Hue"}, {-1, "Far right"}, {-1, ""},      {202, "Level"}, {203, ""},     {300, "Auto Detect"},
  };
  // The loop indexes expected by the position in names, so a size mismatch has to end the test
  // here.
  ASSERT_EQ(names.size(), std::size(expected));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(static_cast<INT16>(names[i].id), expected[i].first) << "control " << i;
    EXPECT_EQ(names[i].name, expected[i].second) << "control " << i;
  }
  EXPECT_EQ(names[2].kindName, "scroll bar");
  EXPECT_EQ(names[11].kindName, "check box");
}

TEST(DialogScriptNames, TheListNamesWhatAScriptCanName) {
  std::string list = win16::ListScriptNames(LabelledBars());
  // A single word is listed bare, while a name with a space is quoted, as in the click line of a
  // script.
  EXPECT_NE(list.find("  200    scroll bar           Gain\n"), std::string::npos) << list;
  EXPECT_NE(list.find("  300    check box            \"Auto Detect\"\n"), std::string::npos) << list;
  // Bar 203 has no label near it, so its line ends right after the kind, without padding.
  EXPECT_NE(list.find("  203    scroll bar\n"), std::string::npos) << "named by its id alone\n" << list;
  EXPECT_NE(list.find("\"Far left\""), std::string::npos) << list;
  // The labels given to bars have no name, nor an id of their own: they are not listed.
  EXPECT_EQ(list.find("static text\n"), std::string::npos) << list;
}

TEST(DialogScriptErrors, AreReadBesideTheFileAsFileColonLine) {
  EXPECT_EQ(win16::ScriptLineError(7, "the dialog has no control \"X\""), "line 7: the dialog has no control \"X\"");
  EXPECT_EQ(win16::ScriptErrorInFile("run.txt", win16::ScriptLineError(12, "why")), "run.txt:12: why");
  EXPECT_EQ(win16::ScriptErrorInFile("run.txt", "cannot read it"), "run.txt: cannot read it");
}

}  // namespace
