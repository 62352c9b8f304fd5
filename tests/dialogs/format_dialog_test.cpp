// The Video Format dialog on the headless desktop: the list of capture sizes, OK, Cancel and
// Default, the two options, and the hardware operations each causes.
#include "capture/formats.h"
#include "dialogs/call_sequence.h"
#include "dialogs/dialog_fixture.h"
#include "support/trace_capture.h"
#include "dialogs/dialog_messages.h"

namespace orvcap_test {
namespace {

using Ops = std::vector<std::string>;
using FormatDialogTest = DialogTest;

// The expected selection of 4, Filter Video on and Bob Video off are the state the fixture starts
// from. Later tests that change nothing before OK or Cancel rely on the same three values.
TEST_F(FormatDialogTest, OpeningListsTheEighteenSizesAndShowsTheSettings) {
  INT16 result = ShowFormat({ScriptAction::Run([](HWND dialog) {
                               const win16::Window& list = Control(dialog, IDC_CAPTURE_SIZE);
                               // ASSERT stops this lambda before the indexed reads below could run
                               // past a shorter list. It leaves only the lambda, so the script
                               // still goes on to Cancel and the dialog ends.
                               ASSERT_EQ(list.lines.size(), 18u);
                               // A line is width, height and a name, with a space before the name,
                               // so a size without a name ends in that space.
                               EXPECT_EQ(list.lines[0], "40 x 30 ");
                               EXPECT_EQ(list.lines[4], "176 x 144 QCIF");
                               EXPECT_EQ(list.lines[8], "320 x 240 ");
                               EXPECT_EQ(list.lines[9], "352 x 288 CIF");
                               EXPECT_EQ(list.lines[17], "640 x 480 ");
                               EXPECT_EQ(list.selection, 4);
                               EXPECT_EQ(Control(dialog, IDC_FILTER_VIDEO).check, 1);
                               EXPECT_EQ(Control(dialog, IDC_BOB_VIDEO).check, 0);
                             }),
                             ExpectOperations({}, "opening"), ScriptAction::Click("Cancel")});
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FormatDialogTest, TheRefreshFollowsTheSettings) {
  // The three values are FilterVideo, BobVideo and ModeIndex, in that order. Each differs from the
  // starting state, so a refresh that ignored the settings would fail all three checks.
  DriverState.Format = {0, 1, 17};
  ShowFormat({ScriptAction::Run([](HWND dialog) {
                EXPECT_EQ(Control(dialog, IDC_CAPTURE_SIZE).selection, 17);
                EXPECT_EQ(Control(dialog, IDC_FILTER_VIDEO).check, 0);
                EXPECT_EQ(Control(dialog, IDC_BOB_VIDEO).check, 1);
              }),
              ScriptAction::Click("Cancel")});
}

// The refresh empties the list, adds the eighteen lines, selects the mode's line, then sets
// Filter Video and Bob Video; Default refreshes the same way.
TEST_F(FormatDialogTest, TheRefreshSetsTheControlsInTheirOrder) {
  // Builds the 22 expected calls: one to empty the list, eighteen to add lines, one to select and
  // two to set the checks. Message 0x401 means different things by control: it adds a line to list
  // 1011 but sets the check of buttons 1012 and 1013.
  auto refresh = [](int line, int filter, int bob) {
    Ops calls{"SendMessage 1011 0x405 0"};
    calls.insert(calls.end(), kCaptureModeCount, "SendMessage 1011 0x401 0");
    calls.push_back("SendMessage 1011 0x407 " + std::to_string(line));
    calls.push_back("SendMessage 1012 0x401 " + std::to_string(filter));
    calls.push_back("SendMessage 1013 0x401 " + std::to_string(bob));
    return calls;
  };
  // Mode 12 with the options reversed keeps the opening refresh distinguishable from the one after
  // Default, which must show 4, 1, 0.
  DriverState.Format = {0, 1, 12};
  orvcap_test::TraceCapture trace;
  Ops defaultCalls = refresh(4, 1, 0);
  // Default's trace has one entry more than the opening's, "Refresh", ahead of the control
  // messages.
  defaultCalls.insert(defaultCalls.begin(), "Refresh");
  ShowFormat({ScriptAction::Run([&](HWND dialog) {
                EXPECT_EQ(DialogCalls(trace.Lines(), dialog), refresh(12, 0, 1)) << "opening";
                // Dropping the opening's calls leaves only those of the Default click for the
                // second comparison.
                trace.Clear();
              }),
              ScriptAction::Click("Default"),
              ScriptAction::Run([&](HWND dialog) { EXPECT_EQ(DialogCalls(trace.Lines(), dialog), defaultCalls); }),
              ScriptAction::Click("OK")});
}

struct AcceptCase {
  std::vector<ScriptAction> before;
  LONG width, height, modeIndex;
};

TEST_F(FormatDialogTest, OkSetsTheCaptureFormatOfTheChosenSize) {
  const AcceptCase cases[] = {
      {{}, 176, 144, 4},  // no change: the format is still set
      {{ScriptAction::Choose("1011", 0)}, 40, 30, 0},
      {{ScriptAction::Choose("1011", 17, true)}, 640, 480, 17},
      {{ScriptAction::Key(win16::VK_TAB), ScriptAction::Key(win16::VK_TAB), ScriptAction::Key(win16::VK_DOWN)},
       200,
       150,
       5},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.width << " x " << c.height);
    // DriverState outlives each dialog, so without this reset a case would start from the size the
    // previous OK stored.
    SetDefaultSettings();
    DriverState.CaptureFormat.biXPelsPerMeter = 2835;  // fields that OK leaves as they are
    DriverState.CaptureFormat.biYPelsPerMeter = 3780;
    std::vector<ScriptAction> actions = c.before;
    // Choosing a size must not reach the hardware; the single SetCaptureSize below has to come
    // from OK.
    actions.push_back(ExpectOperations({}, "choosing a size"));
    actions.push_back(ScriptAction::Click("OK"));
    EXPECT_EQ(ShowFormat(actions), IDOK);
    EXPECT_EQ(TakeOperations(),
              Ops{"SetCaptureSize(" + std::to_string(c.width) + "x" + std::to_string(c.height) + ")"});
    EXPECT_EQ(DriverState.Format.ModeIndex, c.modeIndex);
    EXPECT_EQ(DriverState.CaptureFormat.biWidth, c.width);
    EXPECT_EQ(DriverState.CaptureFormat.biHeight, c.height);
    // The image size is two bytes per pixel with a floor of 4800. For 40 x 30 the product is 2400,
    // so 4800 is expected; for 176 x 144 it is 50688 and the floor plays no part.
    EXPECT_EQ(DriverState.CaptureFormat.biSizeImage, static_cast<DWORD>(std::max<LONG>(c.width * 2 * c.height, 4800)));
    EXPECT_EQ(DriverState.CaptureFormat.biXPelsPerMeter, 2835);
    EXPECT_EQ(DriverState.CaptureFormat.biYPelsPerMeter, 3780);
    EXPECT_EQ(DriverState.CaptureFormat.biBitCount, 16);
  }
}

TEST_F(FormatDialogTest, TheListTakesTheLowWordOfTheSelectionOnEveryNotification) {
  DriverState.Format.ModeIndex = 0x00070004;  // a high word the dialog clears
  ShowFormat({ScriptAction::Choose("1011", 4), ScriptAction::Run([](HWND) {
                EXPECT_EQ(DriverState.Format.ModeIndex, 4) << "the same line chosen again";
              }),
              ScriptAction::Click("OK")});
}

TEST_F(FormatDialogTest, CancelRestoresTheBackupAndReappliesTheFiltersEveryTime) {
  struct Case {
    std::vector<ScriptAction> changes;
    // What the changes alone cause, before Cancel is pressed.
    Ops during;
  };
  const Case cases[] = {
      {{}, {}},
      {{ScriptAction::Choose("1011", 9), ScriptAction::Click("Filter Video")}, {}},
      {{ScriptAction::Click("Bob Video")}, {"SetFilters(bob)"}},
  };
  for (const Case& c : cases) {
    SetDefaultSettings();
    // Copied after the reset and before the dialog opens, so it holds the size that Cancel has to
    // bring back.
    BITMAPINFOHEADER before = DriverState.CaptureFormat;
    std::vector<ScriptAction> actions = c.changes;
    // This check also takes the operations it compares. That is why the third case finds only
    // "SetFilters(weave)" after Cancel, and not the earlier "SetFilters(bob)" as well.
    actions.push_back(ExpectOperations(c.during, "the changes"));
    actions.push_back(ScriptAction::Click("Cancel"));
    EXPECT_EQ(ShowFormat(actions), IDCANCEL);
    // The filters are set again even when nothing was changed, and the result is weave because the
    // restored BobVideo is 0. Cancel sets no capture size, since a chosen size never reached the
    // hardware.
    EXPECT_EQ(TakeOperations(), Ops{"SetFilters(weave)"});
    EXPECT_EQ(DriverState.Format.ModeIndex, 4);
    EXPECT_EQ(DriverState.Format.FilterVideo, 1);
    EXPECT_EQ(DriverState.Format.BobVideo, 0);
    EXPECT_EQ(DriverState.CaptureFormat.biWidth, before.biWidth);
    EXPECT_EQ(DriverState.CaptureFormat.biHeight, before.biHeight);
  }
}

TEST_F(FormatDialogTest, DefaultThenOkGivesQcifWithoutAFilterCall) {
  // Starts with Bob Video on, so that Default has to change both options as well as the size.
  DriverState.Format = {0, 1, 12};
  ShowFormat({ScriptAction::Click("Default"), ExpectOperations({}, "Default"), ScriptAction::Run([](HWND dialog) {
                EXPECT_EQ(Control(dialog, IDC_CAPTURE_SIZE).selection, 4);
                // A refresh that did not empty the list first would leave 36 lines here.
                EXPECT_EQ(Control(dialog, IDC_CAPTURE_SIZE).lines.size(), 18u) << "the list is filled anew";
                EXPECT_EQ(Control(dialog, IDC_FILTER_VIDEO).check, 1);
                EXPECT_EQ(Control(dialog, IDC_BOB_VIDEO).check, 0);
              }),
              ScriptAction::Click("OK")});
  // BobVideo goes from 1 to 0, yet neither Default nor OK is expected to record a filter
  // operation; OK records only the capture size.
  EXPECT_EQ(TakeOperations(), Ops{"SetCaptureSize(176x144)"});
  EXPECT_EQ(DriverState.Format.BobVideo, 0);
  EXPECT_EQ(DriverState.Format.FilterVideo, 1);
}

TEST_F(FormatDialogTest, FilterTogglesQuietlyAndBobReachesTheEngineEachTime) {
  // Each option is clicked twice and so ends where it began. Filter Video changes only its stored
  // flag, while each Bob Video click sets the filters at once, first to bob and then back to
  // weave.
  ShowFormat(
      {ScriptAction::Click("Filter Video"),
       ScriptAction::Run([](HWND) { EXPECT_EQ(DriverState.Format.FilterVideo, 0); }),
       ScriptAction::Click("Filter Video"), ExpectOperations({}, "Filter Video twice"),
       ScriptAction::Click("Bob Video"), ScriptAction::Run([](HWND) { EXPECT_EQ(DriverState.Format.BobVideo, 1); }),
       ScriptAction::Click("Bob Video"), ExpectOperations({"SetFilters(bob)", "SetFilters(weave)"}, "Bob Video twice"),
       ScriptAction::Click("OK")});
  EXPECT_EQ(DriverState.Format.FilterVideo, 1);
  EXPECT_EQ(DriverState.Format.BobVideo, 0);
}

TEST_F(FormatDialogTest, EndOfSessionEndsWithCancelAndRestoresNothing) {
  // The result is the same as for the Cancel button, but the path differs: the chosen mode 2 stays
  // in DriverState and no filters are reapplied.
  EXPECT_EQ(ShowFormat({ScriptAction::Choose("1011", 2), ScriptAction::EndSession()}), IDCANCEL);
  EXPECT_EQ(DriverState.Format.ModeIndex, 2);
  EXPECT_EQ(TakeOperations(), Ops{});
}

TEST_F(FormatDialogTest, EveryMessageRowGivesItsAnswer) {
  struct Case {
    UINT message;
    WPARAM wParam;
    BOOL answer;
  };
  // The first five rows are messages the procedure answers with 1, even a command from the unknown
  // control 4242. The last four get 0. WM_ENDSESSION has wParam 0, which means the session is not
  // ending after all.
  const Case cases[] = {
      {WM_DLG_REFRESH, 0, 1}, {WM_COMMAND, 4242, 1}, {WM_ENDSESSION, 0, 1}, {WM_HELP, 0, 1}, {WM_CONTEXTMENU, 0, 1},
      {WM_DESTROY, 0, 0},     {WM_TIMER, 1, 0},      {WM_HSCROLL, 0, 0},    {WM_USER, 0, 0},
  };
  ShowFormat({ScriptAction::Run([&](HWND dialog) {
                for (const Case& c : cases) {
                  win16::ModuleEntry entry;
                  // Called directly with the live dialog's handle, so the value compared is the
                  // procedure's own answer.
                  EXPECT_EQ(FormatDialogProc(dialog, c.message, c.wParam, 0), c.answer) << std::hex << c.message;
                }
                // None of the rows may close the dialog, or the OK click that follows would have
                // nothing to act on.
                EXPECT_FALSE(win16::FindWindow(dialog)->ended);
              }),
              ExpectOperations({}, "none of them touches the hardware"), ScriptAction::Click("OK")});
}

}  // namespace
}  // namespace orvcap_test
