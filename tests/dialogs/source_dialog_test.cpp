// The Video Source dialog on the headless desktop: what each message and command does to the
// settings, the controls and the hardware, and the detection timing on the virtual clock.
#include <future>
#include <thread>

#include "capture/stream.h"
#include "dialogs/call_sequence.h"
#include "dialogs/dialog_fixture.h"
#include "dialogs/dialog_messages.h"
#include "support/trace_capture.h"

namespace orvcap_test {
namespace {

using Ops = std::vector<std::string>;

// Tests hand ShowSource a list of actions that play in order while the dialog is open, and it
// returns the value the dialog ended with. Checks on controls therefore sit inside Run actions,
// which receive the live window; checks placed after ShowSource see what closing left behind in
// DriverState and the operation log.
class SourceDialogTest : public DialogTest {
 protected:
  // An action that checks the caption of the Auto Detect box and whether a detection is pending.
  ScriptAction ExpectDetecting(bool pending) {
    // The flag is captured by value because the action runs later, inside ShowSource, when this
    // function has already returned. Flag and caption are checked as a pair, so the helper does
    // not fit the moment when a refresh has reset the caption while a detection is still pending.
    return ScriptAction::Run([pending](HWND dialog) {
      EXPECT_EQ(DriverState.DetectInProgress, pending ? 1 : 0);
      EXPECT_EQ(Control(dialog, IDC_AUTODETECT).text, pending ? "Detecting..." : "Auto Detect");
    });
  }
};

// Connector 1 is Composite and 0 is S-Video; standard 0 is PAL and 1 is NTSC.
struct RefreshCase {
  INT16 connector, standard, autoDetect;
};

TEST_F(SourceDialogTest, OpeningShowsTheSettingsAndTouchesNoHardware) {
  // Both values of each setting occur, and {1, 0, 0} and {0, 1, 1} split connector from standard,
  // so a button pair wired to the wrong setting cannot pass.
  const RefreshCase cases[] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
  for (const RefreshCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "connector " << c.connector << " standard " << c.standard << " auto "
                                    << c.autoDetect);
    // Contrast, brightness and colour get three different values, 30, 200 and 5, so that two
    // swapped scroll bars would show up below.
    DriverState.Source = {c.connector, c.standard, 30, 200, 5, c.autoDetect};
    INT16 result = ShowSource({ScriptAction::Run([&](HWND dialog) {
                                 EXPECT_EQ(Control(dialog, IDC_COMPOSITE).check, c.connector == 1 ? 1 : 0);
                                 EXPECT_EQ(Control(dialog, IDC_SVIDEO).check, c.connector == 1 ? 0 : 1);
                                 EXPECT_EQ(Control(dialog, IDC_PAL).check, c.standard == 0 ? 1 : 0);
                                 EXPECT_EQ(Control(dialog, IDC_NTSC).check, c.standard == 0 ? 0 : 1);
                                 EXPECT_EQ(Control(dialog, IDC_AUTODETECT).check, c.autoDetect);
                                 // The standard buttons can be used only while Auto Detect is off,
                                 // since the detection otherwise picks the standard.
                                 EXPECT_EQ(Control(dialog, IDC_PAL).enabled, c.autoDetect == 0);
                                 EXPECT_EQ(Control(dialog, IDC_NTSC).enabled, c.autoDetect == 0);
                                 EXPECT_EQ(Control(dialog, IDC_AUTODETECT).text, "Auto Detect");
                                 for (int id : {IDC_CONTRAST, IDC_BRIGHTNESS, IDC_COLOR}) {
                                   EXPECT_EQ(Control(dialog, id).scrollMin, 0);
                                   EXPECT_EQ(Control(dialog, id).scrollMax, 255);
                                 }
                                 EXPECT_EQ(Control(dialog, IDC_CONTRAST).scrollPos, 30);
                                 EXPECT_EQ(Control(dialog, IDC_BRIGHTNESS).scrollPos, 200);
                                 EXPECT_EQ(Control(dialog, IDC_COLOR).scrollPos, 5);
                               }),
                               ScriptAction::Click("Cancel")});
    EXPECT_EQ(result, IDCANCEL);
    // With nothing changed, Cancel has nothing to restore: no input is selected again and no
    // detection runs, even in the rows with Auto Detect on.
    EXPECT_EQ(TakeOperations(), Ops{}) << "Cancel without a change";
    // Opening must have copied the settings into the backup, because that copy is what Cancel goes
    // back to.
    EXPECT_EQ(DriverState.SourceDialogBackup.Contrast, 30);
  }
}

// Opening takes the scroll ranges, then reloads every control: caption, the three positions,
// the connector, Auto Detect with the standard buttons' state, the standard.
TEST_F(SourceDialogTest, OpeningSetsTheControlsInTheirOrder) {
  DriverState.Source = {kConnectorSVideo, kStandardPal, 30, 200, 5, 0};
  // The trace starts after the settings are in place and before the dialog opens, so it holds the
  // opening calls from the first one on.
  orvcap_test::TraceCapture trace;
  ShowSource({ScriptAction::Run([&](HWND dialog) {
                // The calls are read inside the action because the window is needed to pick out
                // its own calls, and because the click on OK would add more. Id 1007 is brightness
                // and gets 200, 1006 is contrast and gets 30. Message 0x401 is the 16-bit
                // BM_SETCHECK, so 1004 (Composite) is cleared and 1005 (S-Video) checked.
                EXPECT_EQ(DialogCalls(trace.Lines(), dialog),
                          (Ops{"SetScrollRange 1007 0 255", "SetScrollRange 1006 0 255", "SetScrollRange 1008 0 255",
                               "SetWindowText 1010 Auto Detect", "SetScrollPos 1007 200", "SetScrollPos 1006 30",
                               "SetScrollPos 1008 5", "SendMessage 1004 0x401 0", "SendMessage 1005 0x401 1",
                               "SendMessage 1010 0x401 0", "EnableWindow 1000 1", "EnableWindow 1001 1",
                               "SendMessage 1000 0x401 1", "SendMessage 1001 0x401 0"}));
              }),
              ScriptAction::Click("OK")});
}

// The actions in before bring the dialog to the starting point and their calls are thrown away;
// only the calls made by traced are compared.
struct CallOrderCase {
  const char* what;
  INT16 autoDetect;
  std::vector<ScriptAction> before, traced;
  Ops calls;  // the refresh, hardware, timer, caption and end calls, in order
};

TEST_F(SourceDialogTest, CommandsRefreshReachTheHardwareAndStartTheTimerInTheirOrder) {
  const char* kDetecting = "SetWindowText 1010 Detecting...";
  // A refresh resets the caption to "Auto Detect", so "Detecting..." has to be set after it or it
  // would be lost. When the timer fires, KillTimer comes first: a Windows timer repeats until it
  // is killed, and this one must complete a single detection.
  const CallOrderCase cases[] = {
      {"Default, Auto Detect on", 1, {}, {ScriptAction::Click("Default")}, {"Refresh", "Escape"}},
      {"Default, Auto Detect off",
       0,
       {},
       {ScriptAction::Click("Default")},
       {"Refresh", "Escape", "SetTimer 1 2500", kDetecting}},
      {"Auto Detect turned on",
       0,
       {},
       {ScriptAction::Click("Auto Detect")},
       {"Refresh", "SetTimer 1 2500", kDetecting}},
      {"Auto Detect turned off", 1, {}, {ScriptAction::Click("Auto Detect")}, {"Refresh"}},
      {"S-Video, Auto Detect on", 1, {}, {ScriptAction::Click("S-Video")}, {"Escape", "SetTimer 1 2500", kDetecting}},
      {"the timer fires",
       1,
       {ScriptAction::Click("S-Video")},
       {ScriptAction::Wait(2500)},
       {"KillTimer 1", "Escape", "Refresh"}},
  };
  for (const CallOrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Only Auto Detect is set for each row. The other settings carry over from the row before,
    // which does no harm because the compared calls do not include the connector or the picture
    // values.
    DriverState.Source.AutoDetect = c.autoDetect;
    orvcap_test::TraceCapture trace;
    std::vector<ScriptAction> actions = c.before;
    // Clearing at this point drops the opening calls and those of the before actions. The lambda
    // refers to the trace of this iteration, which outlives the ShowSource call below.
    actions.push_back(ScriptAction::Run([&](HWND) { trace.Clear(); }));
    actions.insert(actions.end(), c.traced.begin(), c.traced.end());
    actions.push_back(ScriptAction::Run([&](HWND dialog) {
      Ops coarse;
      // A refresh makes many control calls that another test pins down one by one. Here the list
      // is thinned to the milestones, so that a row reads as the order of the large steps.
      for (const std::string& call : DialogCalls(trace.Lines(), dialog)) {
        if (call == "Refresh" || call == "Escape" || call == kDetecting || call.starts_with("SetTimer") ||
            call.starts_with("KillTimer") || call.starts_with("EndDialog")) {
          coarse.push_back(call);
        }
      }
      EXPECT_EQ(coarse, c.calls);
    }));
    // OK comes after the comparison, so the calls made while closing, including a closing wait for
    // a pending detection, do not count against the row.
    actions.push_back(ScriptAction::Click("OK"));
    ShowSource(actions);
  }
}

TEST_F(SourceDialogTest, OkKeepsTheSettingsAsTheyAre) {
  // A control can be named by its id or by its caption. The click on S-Video starts a detection
  // and the click on 1010 then turns Auto Detect off, so OK is pressed with a detection pending
  // and must still keep the three changes.
  INT16 result = ShowSource({ScriptAction::Scroll("1006", SB_THUMBTRACK, 90), ScriptAction::Click("S-Video"),
                             ScriptAction::Click("1010"), ScriptAction::Click("OK")});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(DriverState.Source.Contrast, 90);
  EXPECT_EQ(DriverState.Source.InputConnector, kConnectorSVideo);
  EXPECT_EQ(DriverState.Source.AutoDetect, 0);
}

struct ConnectorCase {
  const char* button;
  INT16 autoDetect;
  INT16 connectorBefore;
  Ops expected;
};

// A click selects the input even when that connector is already chosen. Auto Detect decides only
// whether a detection follows.
TEST_F(SourceDialogTest, ConnectorButtonsSelectTheInputAndDetectWhenAutomatic) {
  const ConnectorCase cases[] = {
      {"S-Video", 0, 1, {"SelectInput(S-Video)"}},     {"Composite", 0, 0, {"SelectInput(Composite)"}},
      {"Composite", 0, 1, {"SelectInput(Composite)"}},  // already selected: selected again
      {"S-Video", 1, 1, {"SelectInput(S-Video)"}},     {"Composite", 1, 1, {"SelectInput(Composite)"}},
  };
  for (const ConnectorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " auto " << c.autoDetect);
    DriverState.Source.AutoDetect = c.autoDetect;
    DriverState.Source.InputConnector = c.connectorBefore;
    // With Auto Detect off both ExpectDetecting checks expect false, so the wait shows that no
    // late detection starts. With it on, the first finds the detection pending and the second,
    // 2500 ms later, finds it finished.
    ShowSource({ScriptAction::Click(c.button), ExpectOperations(c.expected, "the click"),
                ExpectDetecting(c.autoDetect != 0), ScriptAction::Wait(2500), ExpectDetecting(false),
                ScriptAction::Click("OK")});
    EXPECT_EQ(DriverState.Source.InputConnector, std::string(c.button) == "Composite" ? 1 : 0);
  }
}

// The signal byte is the status that the simulated hardware reports; standardAfter is the setting
// once the detection has read it.
struct DetectionCase {
  INT16 standardBefore;
  BYTE signal;
  INT16 standardAfter;
  Ops expected;
};

TEST_F(SourceDialogTest, DetectionRunsWhenTheTimerFiresAndAppliesOnlyAChange) {
  // The four rows pair each standard with each signal. ApplyVideoStandard is expected only where
  // they differ: NTSC set with a PAL signal applies PAL, while PAL with PAL stops after
  // DetectStandard.
  const DetectionCase cases[] = {
      {kStandardNtsc, kStatusNtsc, kStandardNtsc, {"DetectStandard"}},
      {kStandardNtsc, kStatusPal, kStandardPal, {"DetectStandard", "ApplyVideoStandard(PAL)"}},
      {kStandardPal, kStatusNtsc, kStandardNtsc, {"DetectStandard", "ApplyVideoStandard(NTSC)"}},
      {kStandardPal, kStatusPal, kStandardPal, {"DetectStandard"}},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << c.standardBefore << " signal " << int(c.signal));
    DriverState.Source.InputStandard = c.standardBefore;
    SignalIs(c.signal);
    // Waiting 2499 ms and then 1 ms pins the delay to exactly 2500 on the virtual clock: a timer
    // one millisecond early fails the first check, one that is late fails the second.
    ShowSource({ScriptAction::Click("S-Video"), ExpectOperations({"SelectInput(S-Video)"}, "the click"),
                ScriptAction::Wait(2499), ExpectOperations({}, "before 2500 ms"), ExpectDetecting(true),
                ScriptAction::Wait(1), ExpectOperations(c.expected, "at 2500 ms"), ExpectDetecting(false),
                ScriptAction::Run([&](HWND dialog) {
                  // The detected standard has to reach the buttons as well as the setting, through
                  // the refresh that follows the detection.
                  EXPECT_EQ(Control(dialog, IDC_PAL).check, c.standardAfter == kStandardPal ? 1 : 0);
                  EXPECT_TRUE(win16::Timers().empty()) << "the timer is killed";
                }),
                ScriptAction::Wait(10000), ExpectOperations({}, "the timer fires once"), ScriptAction::Click("OK")});
    EXPECT_EQ(DriverState.Source.InputStandard, c.standardAfter);
  }
}

TEST_F(SourceDialogTest, ASecondStartRestartsTheDetectionTime) {
  // The second click comes at 1000 ms and sets the same timer id again, which replaces the running
  // timer. The old one would have fired at 2500 ms; at 1000 + 2499 = 3499 ms there is still no
  // detection, and it runs at 3500.
  ShowSource({ScriptAction::Click("Composite"), ScriptAction::Wait(1000), ScriptAction::Click("S-Video"),
              ExpectOperations({"SelectInput(Composite)", "SelectInput(S-Video)"}, "two clicks"),
              ScriptAction::Wait(2499), ExpectOperations({}, "2500 ms after the first click"), ExpectDetecting(true),
              ScriptAction::Wait(1), ExpectOperations({"DetectStandard"}, "2500 ms after the second"),
              ScriptAction::Click("OK")});
}

TEST_F(SourceDialogTest, AutoDetectTogglesAndATurnOffLetsThePendingDetectionComplete) {
  // Auto Detect starts off, so the first click turns it on and starts a detection, and the second
  // turns it off with that detection 1000 ms old.
  DriverState.Source.AutoDetect = 0;
  ShowSource({ScriptAction::Click("Auto Detect"), ExpectDetecting(true), ScriptAction::Run([](HWND dialog) {
                EXPECT_EQ(DriverState.Source.AutoDetect, 1);
                // The standard buttons follow the new setting at once and do not wait for the
                // detection to finish.
                EXPECT_FALSE(Control(dialog, IDC_PAL).enabled);
                EXPECT_FALSE(Control(dialog, IDC_NTSC).enabled);
              }),
              // Named by its template caption while it reads "Detecting...".
              ScriptAction::Wait(1000), ScriptAction::Click("Auto Detect"), ScriptAction::Run([](HWND dialog) {
                EXPECT_EQ(DriverState.Source.AutoDetect, 0);
                EXPECT_TRUE(Control(dialog, IDC_PAL).enabled);
                EXPECT_TRUE(Control(dialog, IDC_NTSC).enabled);
                EXPECT_EQ(Control(dialog, IDC_AUTODETECT).check, 0);
                // The refresh puts the caption back while the detection is still pending.
                EXPECT_EQ(Control(dialog, IDC_AUTODETECT).text, "Auto Detect");
                // Flag and caption disagree at this moment, which is why ExpectDetecting is not
                // used. The timer was set at the first click, so 1000 + 1500 = 2500 ms completes
                // it although Auto Detect is now off.
                EXPECT_EQ(DriverState.DetectInProgress, 1);
              }),
              ExpectOperations({}, "toggling calls no hardware"), ScriptAction::Wait(1500),
              ExpectOperations({"DetectStandard"}, "the timer still fires"), ExpectDetecting(false),
              ScriptAction::Click("OK")});
}

// An empty expected list means that the button names the standard already in use and the hardware
// is left alone.
struct StandardCase {
  INT16 before;
  const char* button;
  INT16 after;
  Ops expected;
};

TEST_F(SourceDialogTest, StandardButtonsApplyOnlyAChange) {
  const StandardCase cases[] = {
      {kStandardNtsc, "PAL", kStandardPal, {"ApplyVideoStandard(PAL)"}},
      {kStandardPal, "NTSC", kStandardNtsc, {"ApplyVideoStandard(NTSC)"}},
      {kStandardPal, "PAL", kStandardPal, {}},
      {kStandardNtsc, "NTSC", kStandardNtsc, {}},
  };
  for (const StandardCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.button);
    // With Auto Detect on the two buttons are disabled and the click would have no effect, so it
    // is turned off first.
    DriverState.Source.AutoDetect = 0;
    DriverState.Source.InputStandard = c.before;
    ShowSource({ScriptAction::Click(c.button), ExpectOperations(c.expected, "the click"),
                ScriptAction::Run([&](HWND dialog) {
                  // Both buttons are checked to show that they stay exclusive, also after a click
                  // on the one that was already chosen.
                  EXPECT_EQ(Control(dialog, IDC_PAL).check, c.after == kStandardPal ? 1 : 0);
                  EXPECT_EQ(Control(dialog, IDC_NTSC).check, c.after == kStandardPal ? 0 : 1);
                }),
                ScriptAction::Click("OK")});
    EXPECT_EQ(DriverState.Source.InputStandard, c.after);
  }
}

TEST_F(SourceDialogTest, StandardButtonsAreDisabledWhileDetectionIsAutomatic) {
  // Auto Detect is left on as the fixture set it. Neither the click nor the space key may change
  // the standard from NTSC or reach the hardware.
  ShowSource({ScriptAction::Click("PAL"), ScriptAction::Key(win16::VK_SPACE), ScriptAction::Click("OK")});
  EXPECT_EQ(TakeOperations(), Ops{});
  EXPECT_EQ(DriverState.Source.InputStandard, kStandardNtsc);
}

// The flag applies tells whether the picture goes to the hardware, which is separate from whether
// the position moved.
struct ScrollCase {
  INT16 start;
  WORD code;
  INT16 thumb;
  INT16 after;
  bool applies;
};

TEST_F(SourceDialogTest, ScrollCodesMoveWithinTheBoundsAndApplyThePicture) {
  // A page is 10 and is taken only from above 10 or below 245: 11 goes to 1 and 244 to 254, while
  // 10 and 245 stay put. A line is 1 and stops at 0 and 255. Page, line and thumb-track codes
  // apply the picture even when the value stays the same; the last four codes neither move nor
  // apply.
  const ScrollCase cases[] = {
      {10, SB_PAGEUP, 0, 10, true},
      {11, SB_PAGEUP, 0, 1, true},
      {245, SB_PAGEDOWN, 0, 245, true},
      {244, SB_PAGEDOWN, 0, 254, true},
      {0, SB_LINEUP, 0, 0, true},
      {1, SB_LINEUP, 0, 0, true},
      {255, SB_LINEDOWN, 0, 255, true},
      {254, SB_LINEDOWN, 0, 255, true},
      {50, SB_THUMBTRACK, 200, 200, true},
      {50, SB_THUMBTRACK, 0, 0, true},
      {50, SB_THUMBPOSITION, 200, 50, false},
      {50, SB_ENDSCROLL, 0, 50, false},
      {50, SB_TOP, 0, 50, false},
      {50, SB_BOTTOM, 0, 50, false},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start << " code " << c.code);
    // Contrast 1 and colour 2 stand on either side of brightness in SetPicture, so the expected
    // text also proves the argument order and that a brightness scroll leaves the other two alone.
    DriverState.Source.Contrast = 1;
    DriverState.Source.Brightness = static_cast<BYTE>(c.start);
    DriverState.Source.Color = 2;
    Ops expected;
    if (c.applies) expected.push_back("SetPicture(1," + std::to_string(c.after) + ",2)");
    ShowSource({ScriptAction::Scroll("1007", c.code, c.thumb), ExpectOperations(expected, "the scroll"),
                ScriptAction::Run([&](HWND dialog) { EXPECT_EQ(Control(dialog, IDC_BRIGHTNESS).scrollPos, c.after); }),
                ScriptAction::Click("OK")});
    EXPECT_EQ(DriverState.Source.Brightness, c.after);
  }
}

TEST_F(SourceDialogTest, DraggingTheThumbAppliesEveryPositionFromAllThreeBars) {
  DriverState.Source = {kConnectorComposite, kStandardNtsc, 10, 20, 30, 0};
  // SetPicture takes the whole picture, so each call repeats the latest values of the other bars:
  // the line step on contrast sends 11 together with the colour 40 dragged before it. The final
  // SB_THUMBPOSITION repeats a position that tracking has already applied and adds no fourth call.
  ShowSource({ScriptAction::Scroll("1008", SB_THUMBTRACK, 31), ScriptAction::Scroll("1008", SB_THUMBTRACK, 40),
              ScriptAction::Scroll("1006", SB_LINEDOWN), ScriptAction::Scroll("1008", SB_THUMBPOSITION, 40),
              ExpectOperations({"SetPicture(10,20,31)", "SetPicture(10,20,40)", "SetPicture(11,20,40)"}, "the drags"),
              ScriptAction::Click("OK")});
  EXPECT_EQ(DriverState.Source.Color, 40);
  EXPECT_EQ(DriverState.Source.Contrast, 11);
}

TEST_F(SourceDialogTest, DefaultWithAutoDetectOnSetsOnlyThePicture) {
  // Connector and standard differ from the defaults of the other tests, so a Default button that
  // reset them would be caught by the two checks at the end.
  DriverState.Source = {kConnectorSVideo, kStandardPal, 1, 2, 3, 1};
  ShowSource({ScriptAction::Click("Default"), ExpectOperations({"SetPicture(108,127,127)"}, "Default"),
              ExpectDetecting(false), ScriptAction::Run([](HWND dialog) {
                EXPECT_EQ(Control(dialog, IDC_CONTRAST).scrollPos, 108);
                EXPECT_EQ(Control(dialog, IDC_BRIGHTNESS).scrollPos, 127);
                EXPECT_EQ(Control(dialog, IDC_COLOR).scrollPos, 127);
              }),
              ScriptAction::Wait(5000), ExpectOperations({}, "no detection"), ScriptAction::Click("OK")});
  EXPECT_EQ(DriverState.Source.InputConnector, kConnectorSVideo);
  EXPECT_EQ(DriverState.Source.InputStandard, kStandardPal);
}

TEST_F(SourceDialogTest, DefaultWithAutoDetectOffTurnsItOnSelectsTheInputAndDetects) {
  // The connector stays S-Video: Default selects the current input again and does not go back to
  // Composite. That selection and the detection come from Auto Detect being turned on.
  DriverState.Source = {kConnectorSVideo, kStandardPal, 1, 2, 3, 0};
  // The signal matches the PAL setting, so the detection ends after DetectStandard and applies
  // nothing.
  SignalIs(kStatusPal);
  ShowSource(
      {ScriptAction::Click("Default"), ExpectOperations({"SelectInput(S-Video)", "SetPicture(108,127,127)"}, "Default"),
       ExpectDetecting(true), ScriptAction::Run([](HWND dialog) {
         EXPECT_EQ(DriverState.Source.AutoDetect, 1);
         EXPECT_EQ(Control(dialog, IDC_AUTODETECT).check, 1);
         EXPECT_FALSE(Control(dialog, IDC_PAL).enabled);
         EXPECT_FALSE(Control(dialog, IDC_NTSC).enabled);
       }),
       ScriptAction::Wait(2500), ExpectOperations({"DetectStandard"}, "the detection"), ScriptAction::Click("OK")});
  EXPECT_EQ(DriverState.Source.InputStandard, kStandardPal);
}

TEST_F(SourceDialogTest, CancelAfterAScrollRestoresTheSettingsAndSelectsTheInputAgain) {
  // With Auto Detect off in the backup, Cancel closes without the wait and the detection. One page
  // moves contrast from 108 to 118.
  DriverState.Source.AutoDetect = 0;
  ShowSource({ScriptAction::Scroll("1006", SB_PAGEDOWN),
              ScriptAction::Run([](HWND) { EXPECT_EQ(DriverState.Source.Contrast, 118); }),
              ExpectOperations({"SetPicture(118,127,127)"}, "the scroll"), ScriptAction::Click("Cancel")});
  // The picture set live stays in the decoder; only the input is selected again.
  EXPECT_EQ(TakeOperations(), Ops{"SelectInput(Composite)"});
  EXPECT_EQ(DriverState.Source.Contrast, 108);
  EXPECT_EQ(DriverState.DetectInProgress, 0);
}

// The field atCancel holds the operations from the Cancel click on, without those the change
// itself made.
struct CancelCase {
  const char* what;
  INT16 autoDetect;
  ScriptAction change;
  Ops atCancel;
};

// Any one of the six settings changed makes Cancel restore them all and select the restored
// input again; with Auto Detect restored on, the close waits and detects.
TEST_F(SourceDialogTest, CancelRestoresWhicheverOfTheSixSettingsChanged) {
  const CancelCase cases[] = {
      {"connector", 0, ScriptAction::Click("S-Video"), {"SelectInput(Composite)"}},
      {"standard", 0, ScriptAction::Click("PAL"), {"SelectInput(Composite)"}},
      {"contrast", 0, ScriptAction::Scroll("1006", SB_LINEUP), {"SelectInput(Composite)"}},
      {"brightness", 0, ScriptAction::Scroll("1007", SB_LINEUP), {"SelectInput(Composite)"}},
      {"colour", 0, ScriptAction::Scroll("1008", SB_LINEUP), {"SelectInput(Composite)"}},
      {"auto detect", 1, ScriptAction::Click("Auto Detect"), {"SelectInput(Composite)", "DetectStandard"}},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row starts from the same settings, because an earlier row could otherwise hide that a
    // setting was not restored.
    SetDefaultSettings();
    DriverState.Source.AutoDetect = c.autoDetect;
    const SourceSettings before = DriverState.Source;
    std::uint64_t cancelAt = 0;
    EXPECT_EQ(ShowSource({c.change, ScriptAction::Run([&](HWND) {
                            // Operations made by the change are dropped here and the time is noted
                            // just before the click, so both later checks cover the cancel alone.
                            TakeOperations();
                            cancelAt = NowMillis();
                          }),
                          ScriptAction::Click("Cancel")}),
              IDCANCEL);
    EXPECT_EQ(TakeOperations(), c.atCancel);
    // The backup decides, not the setting at the moment of the click. In the last row Auto Detect
    // has just been turned off, yet the restored value is on, so the close takes 2500 ms; in the
    // other rows the clock does not move.
    EXPECT_EQ(NowMillis(), cancelAt + (c.autoDetect != 0 ? 2500 : 0));
    const SourceSettings& after = DriverState.Source;
    EXPECT_EQ(after.InputConnector, before.InputConnector);
    EXPECT_EQ(after.InputStandard, before.InputStandard);
    EXPECT_EQ(after.Contrast, before.Contrast);
    EXPECT_EQ(after.Brightness, before.Brightness);
    EXPECT_EQ(after.Color, before.Color);
    EXPECT_EQ(after.AutoDetect, before.AutoDetect);
    EXPECT_EQ(DriverState.DetectInProgress, 0);
  }
}

TEST_F(SourceDialogTest, CancelAfterChangesWithAutoDetectClosesThroughTheWaitAndADetection) {
  // The settings go back to NTSC first and the detection then finds PAL, so the standard after
  // this Cancel is the detected one and not the one from the backup.
  SignalIs(kStatusPal);
  std::uint64_t cancelAt = 0;
  orvcap_test::TraceCapture trace;
  INT16 result =
      ShowSource({ScriptAction::Scroll("1007", SB_LINEUP), ScriptAction::Wait(300),
                  ExpectOperations({"SetPicture(108,126,127)"}, "the scroll"),
                  ScriptAction::Run([&](HWND) { cancelAt = NowMillis(); }), ScriptAction::Key(win16::VK_ESCAPE)});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(NowMillis(), cancelAt + 2500);
  EXPECT_EQ(TakeOperations(), (Ops{"SelectInput(Composite)", "DetectStandard", "ApplyVideoStandard(PAL)"}));
  // One line up had made it 126; the restore brings back 127.
  EXPECT_EQ(DriverState.Source.Brightness, 127);
  EXPECT_EQ(DriverState.Source.InputStandard, kStandardPal);
  EXPECT_EQ(DriverState.DetectInProgress, 0);
  EXPECT_TRUE(win16::Timers().empty());
}

// Closing while a detection is pending takes 2500 ms from the close under the hourglass, then
// detects; the timer that was running goes with the dialog.
TEST_F(SourceDialogTest, OkDuringADetectionWaitsUnderTheHourglassThenDetects) {
  SignalIs(kStatusPal);
  orvcap_test::TraceCapture trace;
  std::uint64_t okAt = 0;
  INT16 result = ShowSource({ScriptAction::Click("Composite"), ScriptAction::Wait(1000), ScriptAction::Run([&](HWND) {
                               // Taken 1000 ms into the detection. Clearing the trace and the
                               // operations leaves only what the close does.
                               okAt = NowMillis();
                               trace.Clear();
                               TakeOperations();
                             }),
                             ScriptAction::Key(win16::VK_RETURN)});
  EXPECT_EQ(result, IDOK);
  // The time already waited is not credited: the detection ends at 3500 ms after the click, not at
  // 2500.
  EXPECT_EQ(NowMillis(), okAt + 2500);
  EXPECT_EQ(TakeOperations(), (Ops{"DetectStandard", "ApplyVideoStandard(PAL)"}));
  EXPECT_EQ(DriverState.DetectInProgress, 0);
  EXPECT_TRUE(win16::Timers().empty());
  std::vector<std::pair<std::string, std::uint64_t>> cursors;
  // Each SetCursor line tells whether the cursor is the hourglass and when it was set, which gives
  // both ends of the wait.
  for (const std::string& line : trace.Lines()) {
    if (orvcap_test::TraceField(line, "call") == "SetCursor") {
      cursors.emplace_back(orvcap_test::TraceField(line, "wait"), std::stoull(orvcap_test::TraceField(line, "time")));
    }
  }
  // An assertion, because the next lines index both entries.
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(cursors[0], std::make_pair(std::string("1"), okAt));
  EXPECT_EQ(cursors[1], std::make_pair(std::string("0"), okAt + 2500));
  EXPECT_FALSE(win16::IsWaitCursor(win16::CurrentCursor()));
}

TEST_F(SourceDialogTest, TheCloseWaitEndsWhenTheMillisecondCountWraps) {
  constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
  // The clock is set in microseconds, hence the factor 1000. It starts 1000 ms before a 32-bit
  // millisecond count returns to 0, so the wrap falls inside the 2500 ms wait, where a plain
  // comparison with a precomputed end time would go wrong. NowMillis is wider and runs on past the
  // wrap.
  win16::SetVirtualClock((kWrap - 1000) * 1000);
  ShowSource({ScriptAction::Click("S-Video"), ScriptAction::Click("OK")});
  EXPECT_EQ(NowMillis(), kWrap - 1000 + 2500);
  EXPECT_EQ(TakeOperations(), (Ops{"SelectInput(S-Video)", "DetectStandard"}));
}

TEST_F(SourceDialogTest, EndOfSessionEndsWithCancelAndRestoresNothing) {
  // The result equals that of Cancel but the path differs: the scrolled contrast of 3 stays, and
  // neither a new input selection nor a detection follows, although Auto Detect is on.
  INT16 result = ShowSource({ScriptAction::Scroll("1006", SB_THUMBTRACK, 3), ScriptAction::EndSession()});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(DriverState.Source.Contrast, 3);
  EXPECT_EQ(TakeOperations(), Ops{"SetPicture(3,127,127)"});
}

// A dialog procedure answers nonzero for a message it has handled and 0 to leave it to the default
// handling.
struct MessageCase {
  UINT message;
  WPARAM wParam;
  BOOL answer;
};

TEST_F(SourceDialogTest, EveryMessageRowGivesItsAnswer) {
  const MessageCase cases[] = {
      {WM_DLG_REFRESH, 0, 1}, {WM_COMMAND, 4242, 1}, {WM_HSCROLL, SB_ENDSCROLL, 1},
      {WM_ENDSESSION, 0, 1},  {WM_HELP, 0, 1},       {WM_CONTEXTMENU, 0, 1},
      {WM_DESTROY, 0, 0},     {WM_USER, 0, 0},       {WM_CLOSE, 0, 0},
      {0x0200, 0, 0},
  };
  ShowSource({ScriptAction::Run([&](HWND dialog) {
                for (const MessageCase& c : cases) {
                  // Script actions run outside the module, so a direct call to the dialog
                  // procedure has to enter it first. The entry ends with each pass of the loop.
                  win16::ModuleEntry entry;
                  EXPECT_EQ(SourceDialogProc(dialog, c.message, c.wParam, 0), c.answer) << std::hex << c.message;
                }
                // In WM_ENDSESSION wParam tells whether the session really ends, so 0 must leave
                // the dialog open.
                EXPECT_FALSE(win16::FindWindow(dialog)->ended) << "WM_ENDSESSION with wParam 0 ends nothing";
              }),
              ExpectOperations({}, "none of them touches the hardware"), ScriptAction::Click("OK")});
}

TEST_F(SourceDialogTest, TheTimerMessageKillsTheTimerItNames) {
  ShowSource({ScriptAction::Run([](HWND dialog) {
                // Id 7 is not the dialog's own timer id, 1, which shows that the id is taken from
                // wParam. The virtual clock stands still here, so the timer cannot fire by itself
                // before the direct call.
                SetTimer(dialog, 7, 100, 0);
                win16::ModuleEntry entry;
                EXPECT_EQ(SourceDialogProc(dialog, WM_TIMER, 7, 0), 1);
                EXPECT_TRUE(win16::Timers().empty());
              }),
              ExpectOperations({"DetectStandard"}, "a timer message completes a detection"),
              ScriptAction::Click("OK")});
}

TEST_F(SourceDialogTest, AFrameEventEntersTheModuleWhileTheDialogWaits) {
  ShowSource({ScriptAction::Click("S-Video"), ScriptAction::Run([](HWND dialog) {
                // The companion thread reports through the promise, so the checks stay on the
                // test's own thread. The click before this action leaves a detection pending,
                // which is the state the event must find.
                std::promise<bool> entered;
                std::future<bool> done = entered.get_future();
                std::thread companion([&] {
                  win16::ModuleEntry entry;
                  INTERRUPTEVENT();
                  entered.set_value(win16::FindWindow(dialog) != nullptr && DriverState.DetectInProgress == 1);
                });
                // This limit runs on real time, not on the virtual clock: entering the module
                // depends on the other thread being scheduled.
                bool inTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                EXPECT_TRUE(inTime) << "the frame event could not enter the module";
                // The thread uses locals of this lambda by reference and a joinable std::thread
                // must not be destroyed, so it is joined before they go out of scope.
                companion.join();
                if (inTime) {
                  EXPECT_TRUE(done.get()) << "the event found the dialog open";
                }
              }),
              ScriptAction::Wait(2500), ExpectDetecting(false), ScriptAction::Click("OK")});
}

}  // namespace
}  // namespace orvcap_test
