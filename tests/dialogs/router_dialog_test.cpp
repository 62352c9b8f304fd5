// DVM_DIALOG through DRIVERPROC: each channel shows its own dialog, owned by the window the
// application passes, and answers 0 however the dialog ends; a query shows nothing.
#include "dialogs/dialog_fixture.h"
#include "state/channel_instance.h"
#include "driver/driver_proc.h"

namespace orvcap_test {
namespace {

class RouterDialogTest : public DialogTest {
 protected:
  // Builds a channel record by hand, so a dialog can be requested without opening the driver
  // first. Only the tag and channel type are filled and the rest stays zero; the local handle
  // doubles as the driver identifier.
  DWORD MakeInstance(DWORD channelType) {
    HLOCAL h = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(ChannelInstance));
    ChannelInstance* record = InstanceFromId(h);
    record->Tag = FOURCC_VCAP;
    record->ChannelType = channelType;
    return h;
  }
};

TEST_F(RouterDialogTest, EachChannelShowsItsDialogAndAnswersOk) {
  struct Case {
    DWORD channel;
    const char* caption;
    const char* ending;
  };
  const Case cases[] = {{VIDEO_EXTERNALIN, "Video Source Settings", "OK"},
                        {VIDEO_EXTERNALIN, "Video Source Settings", "Cancel"},
                        {VIDEO_IN, "Video Format Settings", "Cancel"},
                        {VIDEO_IN, "Video Format Settings", "OK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caption << " " << c.ending);
    DWORD id = MakeInstance(c.channel);
    std::string caption;
    HWND owner = 0;
    // The scripted step runs while the dialog is up and copies out its caption and parent, and the
    // click that follows ends it. The captured locals are declared before the call, so they
    // outlive it.
    desktop = win16::HeadlessDesktop({ScriptAction::Run([&](HWND dialog) {
                                        caption = win16::FindWindow(dialog)->text;
                                        owner = win16::FindWindow(dialog)->parent;
                                      }),
                                      ScriptAction::Click(c.ending)});
    win16::InstallInputDriver(&desktop);
    win16::InstallRenderer(&desktop);
    win16::ModuleEntry entry;
    // The owner travels in the low word, 0x0456; the high word holds 0x7FFF so that an owner taken
    // from the wrong half, or from the whole value, would show up in the comparison below.
    EXPECT_EQ(DRIVERPROC(id, 0, DVM_DIALOG, static_cast<LPARAM>(MakeLong(0x0456, 0x7FFF)), 0), 0);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(owner, 0x0456) << "the owner is the low word of lParam1";
    EXPECT_EQ(desktop.DialogsShown(), 1u);
  }
}

// Only the query bit of the flags keeps the dialog from showing; other bits, in the low byte or
// above it, do not.
TEST_F(RouterDialogTest, OnlyTheQueryBitKeepsTheDialogFromShowing) {
  struct Case {
    DWORD flags;
    std::size_t shown;
  };
  // The value 0xEF sets every bit of the low byte except 0x10, the query bit, and still has to
  // show a dialog, while the query bit combined with 0x21 has to suppress it.
  const Case cases[] = {{VIDEO_DLG_QUERY, 0}, {VIDEO_DLG_QUERY | 0x21, 0}, {0x0001, 1}, {0x0020, 1}, {0x00EF, 1},
                        {0x0100, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "flags " << c.flags);
    for (DWORD channel : {VIDEO_EXTERNALIN, VIDEO_IN}) {
      DWORD id = MakeInstance(channel);
      // The click is needed only where a dialog appears; in the query cases the script is left
      // unused.
      desktop = win16::HeadlessDesktop({ScriptAction::Click("Cancel")});
      win16::InstallInputDriver(&desktop);
      win16::InstallRenderer(&desktop);
      win16::ModuleEntry entry;
      EXPECT_EQ(DRIVERPROC(id, 0, DVM_DIALOG, 0, static_cast<LPARAM>(c.flags)), 0);
      EXPECT_EQ(desktop.DialogsShown(), c.shown) << "channel " << channel;
    }
  }
}

TEST_F(RouterDialogTest, AQueryShowsNothingAndOtherChannelsHaveNoDialog) {
  win16::InstallInputDriver(&desktop);
  win16::InstallRenderer(&desktop);
  win16::ModuleEntry entry;
  for (DWORD channel : {VIDEO_EXTERNALIN, VIDEO_IN}) {
    EXPECT_EQ(DRIVERPROC(MakeInstance(channel), 0, DVM_DIALOG, 0, static_cast<LPARAM>(VIDEO_DLG_QUERY)), 0);
  }
  DWORD other = MakeInstance(VIDEO_EXTERNALOUT);
  EXPECT_EQ(DRIVERPROC(other, 0, DVM_DIALOG, 0, 0), static_cast<LRESULT>(DV_ERR_NOTSUPPORTED));
  // The query gets the same refusal as the real request, so an application can learn from it
  // whether a channel has a dialog at all.
  EXPECT_EQ(DRIVERPROC(other, 0, DVM_DIALOG, 0, static_cast<LPARAM>(VIDEO_DLG_QUERY)),
            static_cast<LRESULT>(DV_ERR_NOTSUPPORTED));
  // One count covers all the calls above, the refused ones included.
  EXPECT_EQ(desktop.DialogsShown(), 0u);
}

}  // namespace
}  // namespace orvcap_test
