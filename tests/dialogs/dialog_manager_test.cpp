// The dialog manager on the module's own templates with a recording dialog procedure: building
// the dialog, the controls' standard behaviour, the dialog keys, timers, the modal loop and the
// entry lock, and the failures of DialogBox.
#include <cstring>
#include <set>

#include "dialogs/dialog_fixture.h"
#include "support/json.h"
#include "support/trace_capture.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/platform_state.h"

namespace orvcap_test {
namespace {

// One call of the recording procedure without its dialog handle. The defaulted comparison lets a
// test compare whole vectors, so order and count are checked too.
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  friend bool operator==(const Message&, const Message&) = default;
};
// Used by gtest in failure texts: message and lParam in hex, where the two halves of lParam can be
// told apart, and wParam in decimal, as it is often a control id.
std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << "{" << std::hex << m.message << ", " << std::dec << m.wParam << ", " << std::hex << m.lParam << "}";
}

// What the recording procedure saw, and whether it held the entry lock each time.
std::vector<Message> seen;
// Once false it stays false until the next SetUp, so a single call without the lock is enough to
// fail a test that checks it.
bool lockHeldEveryTime = true;
// The answer to WM_INITDIALOG. A test sets 0 before Run to keep the dialog manager from setting
// the focus.
BOOL handleInit = 1;

// Stands in for a real dialog procedure. OK and Cancel end the dialog with their own id, so that
// id is what Run returns. WM_CLOSE is answered with 0, which leaves it to the dialog manager to
// turn it into a Cancel command.
BOOL RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  lockHeldEveryTime = lockHeldEveryTime && win16::HoldsModuleLock();
  // WM_DESTROY arrives while the dialog is going away. Leaving it out keeps the last input message
  // at seen.back(), but the lock check above still covers it.
  if (message != WM_DESTROY) seen.push_back({message, wParam, lParam});
  if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(dialog, static_cast<INT16>(wParam));
  if (message == WM_INITDIALOG) return handleInit;
  return message == WM_COMMAND || message == WM_HSCROLL || message == WM_TIMER;
}

// Runs dialogs with RecordingProc. Script actions execute while the dialog is open, so a test can
// call Take between two inputs and see just what the later one caused.
class DialogManagerTest : public DialogTest {
 protected:
  // The recordings are file-level variables that outlive a test, so they are reset for each one.
  void SetUp() override {
    DialogTest::SetUp();
    seen.clear();
    lockHeldEveryTime = true;
    handleInit = 1;
  }
  INT16 Run(WORD id, std::vector<ScriptAction> actions) { return Show(id, RecordingProc, std::move(actions)); }
  // The messages seen since the last call, WM_INITDIALOG left out.
  static std::vector<Message> Take() {
    // Empties the record completely: a WM_INITDIALOG that is left out of the result is gone from
    // `seen` as well.
    std::vector<Message> out;
    for (const Message& m : seen) {
      if (m.message != WM_INITDIALOG) out.push_back(m);
    }
    seen.clear();
    return out;
  }
  // Packs the first argument into the low word and the second into the high word. WM_COMMAND has
  // the control handle low and the notification code high; for WM_HSCROLL the tests pass the
  // position first and the bar's handle second.
  static LPARAM Command(HWND control, WORD code) { return static_cast<LPARAM>(MakeLong(control, code)); }
  // An id the dialog does not have is reported as a test failure by Control.
  static HWND Handle(HWND dialog, int id) { return Control(dialog, id).handle; }
};

TEST_F(DialogManagerTest, TheResetForgetsTheResourcesTheStartUpRegistered) {
  const auto dialog = win16::ResourceId::Number(win16::RT_DIALOG);
  const auto source = win16::ResourceId::Number(IDD_VIDEO_SOURCE);
  // Finding the template first proves that the key is right, so the null after the reset can only
  // come from the reset.
  ASSERT_NE(win16::FindModuleResource(instance_, dialog, source), nullptr);
  win16::ResetPlatform();
  EXPECT_EQ(win16::FindModuleResource(instance_, dialog, source), nullptr);
}

TEST_F(DialogManagerTest, TheDialogIsBuiltInDialogUnitsAndInitialisedBeforeItShows) {
  Run(IDD_VIDEO_SOURCE, {ScriptAction::Run([](HWND dialog) {
                           const win16::Window* d = win16::FindWindow(dialog);
                           ASSERT_NE(d, nullptr);
                           EXPECT_EQ(d->text, "Video Source Settings");
                           EXPECT_TRUE(d->shown);
                           // 6 x 13 pixels per 4 x 8 dialog units, rounded to the nearest pixel.
                           EXPECT_EQ(d->rect.width, 261);
                           EXPECT_EQ(d->rect.height, 262);
                           const win16::Window& ok = Control(dialog, IDOK);
                           // 115 units across are 115 * 6 / 4 = 172.5 pixels and 140 units down
                           // are 140 * 13 / 8 = 227.5, so both expected values show that halves
                           // round up.
                           EXPECT_EQ(ok.rect.x, 173);
                           EXPECT_EQ(ok.rect.y, 228);
                           // 50 units wide gives exactly 75; 14 units high gives 22.75, which
                           // becomes 23.
                           EXPECT_EQ(ok.rect.width, 75);
                           EXPECT_EQ(ok.rect.height, 23);
                           EXPECT_EQ(d->children.size(), 17u);
                           EXPECT_EQ(d->focus, ok.handle) << "the first tab stop";
                           ASSERT_FALSE(seen.empty());
                           // WM_INITDIALOG must be the first message recorded, and its wParam
                           // names the control that is about to get the focus.
                           EXPECT_EQ(seen.front(), (Message{WM_INITDIALOG, ok.handle, 0}));
                         }),
                         ScriptAction::Click("OK")});
  // Checked after Run so that it includes the messages sent while the dialog was closing.
  EXPECT_TRUE(lockHeldEveryTime);
  EXPECT_TRUE(win16::Dialogs().empty()) << "the dialog is destroyed";
}

TEST_F(DialogManagerTest, AnInitThatSetsNoFocusLeavesTheFocusAlone) {
  // Must come after SetUp, which puts it back to 1.
  handleInit = 0;
  Run(IDD_VIDEO_FORMAT, {ScriptAction::Run([](HWND dialog) { EXPECT_EQ(win16::FindWindow(dialog)->focus, 0); }),
                         ScriptAction::Click("OK")});
}

TEST_F(DialogManagerTest, AutoRadioButtonsCheckThemselvesWithinTheirGroupThenNotify) {
  Run(IDD_VIDEO_SOURCE,
      {ScriptAction::Run([](HWND dialog) {
         for (int id : {IDC_PAL, IDC_COMPOSITE}) {
           // BM_SETCHECK changes the state without a notification; the single WM_COMMAND expected
           // after the NTSC click depends on that. PAL and Composite are in different groups, so
           // both can be checked at once.
           SendMessage(Handle(dialog, id), BM_SETCHECK, 1, 0);
         }
       }),
       ScriptAction::Click("NTSC"), ScriptAction::Run([](HWND dialog) {
         EXPECT_EQ(Control(dialog, IDC_NTSC).check, 1);
         EXPECT_EQ(Control(dialog, IDC_PAL).check, 0);
         EXPECT_EQ(Control(dialog, IDC_COMPOSITE).check, 1) << "another group";
         EXPECT_EQ(Take(),
                   (std::vector<Message>{{WM_COMMAND, IDC_NTSC, Command(Handle(dialog, IDC_NTSC), BN_CLICKED)}}));
       }),
       ScriptAction::Click("S-Video"), ScriptAction::Click("S-Video"), ScriptAction::Run([](HWND dialog) {
         // The second click leaves the button checked: an auto radio button does not toggle.
         EXPECT_EQ(Control(dialog, IDC_SVIDEO).check, 1);
         EXPECT_EQ(Control(dialog, IDC_COMPOSITE).check, 0);
         EXPECT_EQ(Control(dialog, IDC_NTSC).check, 1);
         EXPECT_EQ(Take().size(), 2u) << "a click on the checked button notifies too";
       }),
       ScriptAction::Click("OK")});
}

TEST_F(DialogManagerTest, CheckBoxesToggleAndDisabledControlsIgnoreClicks) {
  Run(IDD_VIDEO_SOURCE, {ScriptAction::Click("Auto Detect"), ScriptAction::Key(win16::VK_SPACE),
                         ScriptAction::Key(win16::VK_SPACE), ScriptAction::Run([](HWND dialog) {
                           // The click checks the box and gives it the focus, so the two spaces
                           // reach it: 0 to 1, back to 0, then 1 again.
                           EXPECT_EQ(Control(dialog, IDC_AUTODETECT).check, 1) << "toggled three times";
                           EXPECT_EQ(Take().size(), 3u);
                           // Both controls are disabled from inside the dialog, after the earlier
                           // messages were taken, so whatever the next clicks cause stands alone.
                           EnableWindow(Handle(dialog, IDC_AUTODETECT), 0);
                           EnableWindow(Handle(dialog, IDC_PAL), 0);
                         }),
                         ScriptAction::Click("Auto Detect"), ScriptAction::Click("PAL"),
                         ScriptAction::Click("Video Format"), ScriptAction::Run([](HWND dialog) {
                           EXPECT_EQ(Control(dialog, IDC_AUTODETECT).check, 1);
                           EXPECT_EQ(Control(dialog, IDC_PAL).check, 0);
                           // None of the three clicks notifies, including the one on "Video
                           // Format", which this test did not disable.
                           EXPECT_EQ(Take(), std::vector<Message>{});
                           // EnableWindow returns whether the window was disabled before the call,
                           // so enabling it twice gives 1 and then 0.
                           EXPECT_EQ(EnableWindow(Handle(dialog, IDC_PAL), 1), 1) << "it was disabled";
                           EXPECT_EQ(EnableWindow(Handle(dialog, IDC_PAL), 1), 0);
                         }),
                         ScriptAction::Click("OK")});
}

TEST_F(DialogManagerTest, TabMovesBetweenTabStopsAndEnterPressesTheDefaultOrFocusedButton) {
  std::vector<int> order;
  // Notes the id of the focused control. The same action is put into the script after each Tab,
  // and the ids collect in `order`, which has to live until Run returns.
  auto noteFocus = ScriptAction::Run([&](HWND dialog) {
    order.push_back(static_cast<INT16>(win16::FindWindow(win16::FindWindow(dialog)->focus)->id));
  });
  std::vector<ScriptAction> actions = {noteFocus};
  // From OK, four Tabs visit Cancel, Default and Auto Detect and then wrap round to OK.
  for (int i = 0; i < 4; ++i) {
    actions.push_back(ScriptAction::Key(win16::VK_TAB));
    actions.push_back(noteFocus);
  }
  for (int i = 0; i < 2; ++i) {
    // The second argument holds Shift down, so the focus goes backwards: from OK round to Auto
    // Detect, then to Default. That leaves a push button focused for the first Enter.
    actions.push_back(ScriptAction::Key(win16::VK_TAB, true));
    actions.push_back(noteFocus);
  }
  // Drops what was recorded so far, leaving the Enter key's message as the only one to compare.
  actions.push_back(ScriptAction::Run([](HWND) { Take(); }));
  actions.push_back(ScriptAction::Key(win16::VK_RETURN));
  actions.push_back(ScriptAction::Run([](HWND dialog) {
    EXPECT_EQ(Take(),
              (std::vector<Message>{{WM_COMMAND, IDC_DEFAULT, Command(Handle(dialog, IDC_DEFAULT), BN_CLICKED)}}))
        << "the focused push button";
  }));
  // Moves on from Default to Auto Detect, a check box, so the next Enter has no focused push
  // button to press and goes to OK, which also ends the dialog.
  actions.push_back(ScriptAction::Key(win16::VK_TAB));
  actions.push_back(ScriptAction::Key(win16::VK_RETURN));
  Run(IDD_VIDEO_SOURCE, actions);
  EXPECT_EQ(order, (std::vector<int>{IDOK, IDCANCEL, IDC_DEFAULT, IDC_AUTODETECT, IDOK, IDC_AUTODETECT, IDC_DEFAULT}));
  EXPECT_EQ(seen.back().wParam, IDOK) << "from a check box, Enter presses the default button";
}

TEST_F(DialogManagerTest, EscapeAltF4AndTheCloseBoxSendCancel) {
  struct Case {
    ScriptAction action;
    std::vector<UINT> messages;
  };
  // Escape sends the Cancel command directly, while Alt+F4 and the close box send WM_CLOSE first
  // and the command follows from it. The third argument of Key is Alt.
  const Case cases[] = {{ScriptAction::Key(win16::VK_ESCAPE), {WM_COMMAND}},
                        {ScriptAction::Key(win16::VK_F4, false, true), {WM_CLOSE, WM_COMMAND}},
                        {ScriptAction::Close(), {WM_CLOSE, WM_COMMAND}}};
  for (const Case& c : cases) {
    seen.clear();
    // The script has one action and no click on OK, so the dialog must close by that action alone;
    // otherwise Show reports that the script ran out.
    EXPECT_EQ(Run(IDD_VIDEO_FORMAT, {c.action}), IDCANCEL);
    std::vector<UINT> messages;
    for (const Message& m : Take()) messages.push_back(m.message);
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(DialogManagerTest, AltSpaceLeavesTheFocusedControlAlone) {
  std::vector<Message> afterAltSpace;
  // -1 is no check state, so the comparison fails if the action that fills it in did not run.
  LRESULT checkBefore = -1;
  auto check = [](HWND dialog) { return SendMessage(Handle(dialog, IDC_AUTODETECT), BM_GETCHECK, 0, 0); };
  Run(IDD_VIDEO_SOURCE, {ScriptAction::Click("Auto Detect"), ScriptAction::Run([&](HWND dialog) {
                           // The opening click focuses the check box and leaves a notification,
                           // which is dropped here. Without that focus the test would prove
                           // nothing, since a plain space toggles only the control that has it.
                           Take();
                           checkBefore = check(dialog);
                         }),
                         ScriptAction::Key(win16::VK_SPACE, false, true), ScriptAction::Run([&](HWND dialog) {
                           afterAltSpace = Take();
                           EXPECT_EQ(check(dialog), checkBefore);
                         }),
                         ScriptAction::Key(win16::VK_ESCAPE)});
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(afterAltSpace.empty()) << afterAltSpace.front();
}

TEST_F(DialogManagerTest, MnemonicsPressTheirButtons) {
  EXPECT_EQ(Run(IDD_VIDEO_FORMAT, {ScriptAction::Key('C', false, true)}), IDCANCEL);
  // Clears the first dialog's messages, so that front() below belongs to the second.
  Take();
  // Alt+D presses Default, which leaves the dialog open; the O that follows presses OK without
  // Alt.
  EXPECT_EQ(Run(IDD_VIDEO_FORMAT, {ScriptAction::Key('D', false, true), ScriptAction::Key('O')}), IDOK);
  EXPECT_EQ(Take().front().wParam, IDC_DEFAULT);
}

TEST_F(DialogManagerTest, ArrowsMoveWithinARadioGroupAndCheckAsTheyGo) {
  Run(IDD_VIDEO_SOURCE,
      {ScriptAction::Click("Composite"), ScriptAction::Key(win16::VK_DOWN), ScriptAction::Run([](HWND dialog) {
         EXPECT_EQ(Control(dialog, IDC_SVIDEO).check, 1);
         EXPECT_EQ(Control(dialog, IDC_COMPOSITE).check, 0);
         EXPECT_EQ(win16::FindWindow(dialog)->focus, Handle(dialog, IDC_SVIDEO));
         // Looks at the last message because the click on Composite left one before it. Take also
         // clears the record for the scroll bar check below.
         EXPECT_EQ(Take().back().wParam, IDC_SVIDEO);
       }),
       ScriptAction::Key(win16::VK_DOWN), ScriptAction::Run([](HWND dialog) {
         // The group holds Composite, S-Video and the contrast bar: on to the bar.
         EXPECT_EQ(win16::FindWindow(dialog)->focus, Handle(dialog, IDC_CONTRAST));
       }),
       ScriptAction::Key(win16::VK_RIGHT), ScriptAction::Run([](HWND dialog) {
         HWND bar = Handle(dialog, IDC_CONTRAST);
         // These two messages are the whole record, so moving the focus on to the bar notified
         // nothing. The right arrow reports one line step and the end of scrolling, both with
         // position 0.
         EXPECT_EQ(Take(), (std::vector<Message>{{WM_HSCROLL, SB_LINEDOWN, Command(0, bar)},
                                                 {WM_HSCROLL, SB_ENDSCROLL, Command(0, bar)}}));
       }),
       ScriptAction::Click("OK")});
}

TEST_F(DialogManagerTest, ScrollBarsReportWithinTheirRangeAndNeverMoveThemselves) {
  Run(IDD_VIDEO_SOURCE,
      {ScriptAction::Run([](HWND dialog) {
         HWND bar = Handle(dialog, IDC_COLOR);
         EXPECT_EQ(Control(dialog, IDC_COLOR).scrollMax, 0) << "a new scroll bar control has no range";
         // The bar starts at position 0, which lies outside 10 to 20, so setting the range moves
         // it to 10. SetScrollPos returns the previous position, which is how the next line sees
         // that.
         SetScrollRange(bar, SB_CTL, 10, 20, 1);
         EXPECT_EQ(SetScrollPos(bar, SB_CTL, 50, 1), 10) << "the position moved into the range";
         // The requested 50 was cut to the upper end of the range.
         EXPECT_EQ(GetScrollPos(bar, SB_CTL), 20);
         EXPECT_EQ(SetScrollPos(bar, SB_CTL, 15, 1), 20);
         EXPECT_EQ(GetScrollPos(bar, SB_HORZ), 0) << "only SB_CTL addresses the control";
       }),
       ScriptAction::Scroll("1008", SB_THUMBTRACK, 99), ScriptAction::Scroll("1008", SB_THUMBTRACK, -5),
       ScriptAction::Scroll("1008", SB_PAGEDOWN, 7), ScriptAction::Run([](HWND dialog) {
         HWND bar = Handle(dialog, IDC_COLOR);
         // Thumb positions are limited to the range before they are sent: 99 arrives as 20 and -5
         // as 10. A page step carries 0, whatever position the script gave it.
         EXPECT_EQ(Take(), (std::vector<Message>{{WM_HSCROLL, SB_THUMBTRACK, Command(20, bar)},
                                                 {WM_HSCROLL, SB_THUMBTRACK, Command(10, bar)},
                                                 {WM_HSCROLL, SB_PAGEDOWN, Command(0, bar)}}));
         // Still the 15 set before the script scrolled. Moving the thumb is up to the dialog
         // procedure, and RecordingProc does not do it.
         EXPECT_EQ(GetScrollPos(bar, SB_CTL), 15);
       }),
       ScriptAction::Click("OK")});
}

TEST_F(DialogManagerTest, ListBoxesKeepLinesAndNotifyTheirSelection) {
  Run(IDD_VIDEO_FORMAT,
      {ScriptAction::Run([](HWND dialog) {
         HWND list = Handle(dialog, IDC_CAPTURE_SIZE);
         // List box texts are passed as module addresses in lParam, so they need a block: `host`
         // is where the test writes and `base` is what the message carries. Eight bytes hold the
         // longest text, "three", with its terminator.
         win16::Block text = win16::AllocBlock(8);
         for (const char* line : {"one", "two", "three"}) {
           std::strcpy(reinterpret_cast<char*>(text.host), line);
           SendMessage(list, LB_ADDSTRING, 0, static_cast<LPARAM>(text.base));
         }
         // Fills the whole block, so no terminator is left before its end.
         std::memset(text.host, 'x', 8);
         EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, static_cast<LPARAM>(text.base)), LB_ERR)
             << "a text without its terminator in the block";
         EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, 0), LB_ERR);
         // The two refused additions left no line behind.
         EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
         EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
         EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 3, 0), LB_ERR);
         EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1, 0), 1);
         // The result is the text's length without the terminator, and the text itself overwrites
         // the x bytes in the block.
         EXPECT_EQ(SendMessage(list, LB_GETTEXT, 1, static_cast<LPARAM>(text.base)), 3);
         EXPECT_STREQ(reinterpret_cast<char*>(text.host), "two");
         win16::FreeBlock(text.base);
         EXPECT_EQ(Take(), std::vector<Message>{}) << "setting the selection notifies nothing";
       }),
       ScriptAction::Choose("1011", 2, true), ScriptAction::Key(win16::VK_HOME), ScriptAction::Run([](HWND dialog) {
         HWND list = Handle(dialog, IDC_CAPTURE_SIZE);
         EXPECT_EQ(Take(), (std::vector<Message>{{WM_COMMAND, IDC_CAPTURE_SIZE, Command(list, LBN_SELCHANGE)},
                                                 {WM_COMMAND, IDC_CAPTURE_SIZE, Command(list, LBN_DBLCLK)},
                                                 {WM_COMMAND, IDC_CAPTURE_SIZE, Command(list, LBN_SELCHANGE)}}));
         EXPECT_EQ(Control(dialog, IDC_CAPTURE_SIZE).selection, 0);
         SendMessage(list, LB_RESETCONTENT, 0, 0);
         EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
       }),
       ScriptAction::Click("OK")});
}

TEST_F(DialogManagerTest, TimersRepeatUntilKilledAndGoWithTheirDialog) {
  std::uint64_t start = 0;
  Run(IDD_VIDEO_FORMAT,
      {ScriptAction::Run([&](HWND dialog) {
         // Taken inside the dialog, so the waits below can be added up from here on the virtual
         // clock.
         start = NowMillis();
         EXPECT_EQ(SetTimer(dialog, 5, 300, 0), 5u);
         EXPECT_EQ(SetTimer(0x7777, 5, 300, 0), 0u) << "no such window";
         // 0 because the dialog has no timer 6; killing timer 5 later returns 1.
         EXPECT_EQ(KillTimer(dialog, 6), 0);
       }),
       ScriptAction::Wait(1000), ScriptAction::Run([&](HWND dialog) {
         // With a period of 300 ms the timer is due at 300, 600 and 900 within the first 1000 ms.
         EXPECT_EQ(Take(), (std::vector<Message>{{WM_TIMER, 5, 0}, {WM_TIMER, 5, 0}, {WM_TIMER, 5, 0}}));
         SetTimer(dialog, 5, 300, 0);  // restarted: due 300 ms from now
       }),
       ScriptAction::Wait(299), ScriptAction::Run([](HWND) { EXPECT_TRUE(Take().empty()); }), ScriptAction::Wait(1),
       ScriptAction::Run([](HWND dialog) {
         // The restart at 1000 moved the next message to 1300. Without it the timer would have
         // been due at 1200, inside the 299 ms wait that must stay silent.
         EXPECT_EQ(Take().size(), 1u);
         EXPECT_EQ(KillTimer(dialog, 5), 1);
         SetTimer(dialog, 9, 50, 0);
       }),
       ScriptAction::Wait(100), ScriptAction::Click("OK")});
  // 1000 + 299 + 1 + 100 ms: only the waits advance the clock, the clicks and checks take no time.
  EXPECT_EQ(NowMillis(), start + 1400);
  // At 50 ms, timer 9 is due twice in the last 100 ms.
  EXPECT_EQ(Take().size(), 2u + 1u) << "timer 9 twice, then OK";
  // Timer 9 was not killed, so it must have gone with its dialog.
  EXPECT_TRUE(win16::Timers().empty());
}

TEST_F(DialogManagerTest, TheEntryLockIsFreeWhileTheLoopWaits) {
  // Show enters the module before it calls DialogBox, so the lock is held at that point. The loop
  // has to give it up while it waits for input, which is when script actions run.
  Run(IDD_VIDEO_FORMAT,
      {ScriptAction::Run([](HWND) { EXPECT_FALSE(win16::HoldsModuleLock()); }), ScriptAction::Click("OK")});
  // The loop took the lock again before each call of the procedure.
  EXPECT_TRUE(lockHeldEveryTime);
}

TEST_F(DialogManagerTest, DialogBoxFailsWithoutATemplateADesktopOrAProcedure) {
  // An input driver is installed so that the first four failures cannot be blamed on a missing
  // desktop.
  win16::HeadlessDesktop idle;
  win16::InstallInputDriver(&idle);
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(102), 0, RecordingProc), -1);
  EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(101), 0, RecordingProc), -1);
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(101), 0, nullptr), -1);
  EXPECT_EQ(DialogBox(instance_, MakeFarPtr(0x2227, 0), 0, RecordingProc), -1) << "an unusable name";
  // With the driver removed, a call with a template, an instance and a procedure fails as well.
  win16::InstallInputDriver(nullptr);
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(101), 0, RecordingProc), -1);
  // The failures happen before the procedure gets its first WM_INITDIALOG, and no half-built
  // dialog stays registered.
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(win16::Dialogs().empty());
}

TEST_F(DialogManagerTest, AScriptThatRunsOutGivesTheDialogUp) {
  // Set up by hand because Show would count a script that runs out as a test failure.
  desktop = win16::HeadlessDesktop({ScriptAction::Click("Bob Video")});
  HWND open = 0;
  // Replaces the whole-desktop default set above, so it must follow the assignment to `desktop`.
  // The handle it stores shows that the dialog was still open when the script ended.
  desktop.onScriptEnd = [&](HWND dialog) { open = dialog; };
  win16::InstallInputDriver(&desktop);
  win16::InstallRenderer(&desktop);
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(103), 0, RecordingProc), -1);
  EXPECT_NE(open, 0);
  // The state is kept as text, so it can be read after the dialog is gone. It shows the click that
  // was carried out before the script ended.
  EXPECT_NE(desktop.LastDialogState().find("1013  check box \"Bob Video\": checked"), std::string::npos)
      << desktop.LastDialogState();
  EXPECT_TRUE(win16::Dialogs().empty());
}

// Host code that appends actions while it runs (as the capture verbs do) moves the script's
// storage under the running action.
TEST_F(DialogManagerTest, ActionsAddedWhileAnActionRunsAreCarriedOut) {
  int runs = 0;
  desktop = win16::HeadlessDesktop({ScriptAction::Run([&](HWND) {
    // The script starts with one action, so 64 more make its storage grow while that action is
    // still running.
    for (int i = 0; i < 64; ++i) desktop.Then(ScriptAction::Run([&](HWND) { ++runs; }));
    desktop.Then(ScriptAction::Click("Bob Video"));
    desktop.Then(ScriptAction::Click("OK"));
  })});
  win16::InstallInputDriver(&desktop);
  win16::InstallRenderer(&desktop);
  win16::ModuleEntry entry;
  // Uses the module's own procedure, so the appended clicks on Bob Video and OK have to reach the
  // setting. IDOK shows that the last appended action ran too.
  EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(103), 0, FormatDialogProc), IDOK);
  EXPECT_EQ(runs, 64);
  EXPECT_EQ(DriverState.Format.BobVideo, 1);
}

TEST_F(DialogManagerTest, AScriptLineNamingNoSuchControlEndsTheDialogAsCancel) {
  // The first case names no control. The others name one that exists but cannot do what is asked:
  // a push button used as a scroll bar, a line beyond the end of the list, and OK, whose id is 1,
  // used as a list box.
  const std::pair<ScriptAction, const char*> cases[] = {
      {ScriptAction::Click("Nothing"), "no control \"Nothing\""},
      {ScriptAction::Scroll("OK", SB_LINEUP), "\"OK\" is not a scroll bar"},
      {ScriptAction::Choose("1011", 18), "\"1011\" has no line 18"},
      {ScriptAction::Choose("1", 0), "\"1\" has no line 0"},
  };
  for (const auto& [action, reason] : cases) {
    // Each case starts from the same settings, which are also the values expected after the
    // Cancel.
    DriverState.Format.ModeIndex = 4;
    DriverState.Format.BobVideo = 0;
    // What the lines before the failing one changed is put back by the dialog's Cancel.
    desktop = win16::HeadlessDesktop(
        {ScriptAction::Choose("1011", 9), ScriptAction::Click("Bob Video"), action, ScriptAction::Click("OK")});
    win16::InstallInputDriver(&desktop);
    win16::ModuleEntry entry;
    // The script still holds a click on OK after the failing action. IDCANCEL shows that it was
    // not carried out.
    EXPECT_EQ(DialogBox(instance_, MAKEINTRESOURCE(103), 0, FormatDialogProc), IDCANCEL);
    EXPECT_NE(desktop.Error().find(reason), std::string::npos) << desktop.Error();
    EXPECT_EQ(DriverState.Format.ModeIndex, 4);
    EXPECT_EQ(DriverState.Format.BobVideo, 0);
  }
}

TEST_F(DialogManagerTest, EveryDialogCallGoesIntoTheTraceAsJson) {
  // Created before the dialog opens, so the DialogBox call itself is captured.
  orvcap_test::TraceCapture trace;
  // The real procedure is needed here, because RecordingProc makes few of the calls listed below.
  // The radio button and the scroll bar make it change the hardware and its controls.
  ShowSource({ScriptAction::Click("S-Video"), ScriptAction::Scroll("1006", SB_LINEUP), ScriptAction::Click("OK")});
  // A set, because the test asks which calls appear, not in what order or how often.
  std::set<std::string> calls;
  for (const std::string& line : trace.Lines()) {
    auto value = orvcap_test::ParseJson(line);
    // Stops at the first line that is not JSON, since the next line reads the parsed value.
    ASSERT_TRUE(value.has_value()) << line;
    calls.insert(value->Find("call")->text);
  }
  for (const char* call :
       {"DialogBox", "DialogProc", "GetDlgItem", "SendMessage", "EnableWindow", "SetWindowText", "SetScrollRange",
        "SetScrollPos", "GetScrollPos", "SetTimer", "EndDialog", "LoadCursor", "SetCursor", "Escape"}) {
    EXPECT_TRUE(calls.contains(call)) << call;
  }
}

}  // namespace
}  // namespace orvcap_test
