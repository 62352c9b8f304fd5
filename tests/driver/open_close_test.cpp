// Hardware bring-up and channel open and close, through DRIVERPROC, against the scripted display.
#include <algorithm>
#include <cstring>

#include "client/platform_setup.h"
#include "escape/registers.h"
#include "hardware_driver_fixture.h"
#include "hw/escape.h"
#include "support/packed.h"
#include "win16/registry/registry_host.h"
#include "win16/mmsystem/clock.h"
#include "win16/mmsystem/mmsystem.h"
#include "win16/registry/registry.h"

namespace {

namespace decoder = escape::decoder;
namespace unit = escape::capture_unit;
namespace engine = escape::engine;
namespace reg = escape::decoder::reg;

using orvcap_test::Step;

// Nonzero, because the tests read a zero CaptureUnitHandle as no unit held.
constexpr DWORD kUnitHandle = 0x55;
constexpr char kVendor[] = "Testboard";

using orvcap_test::Value;

// Compares the raw bytes of both rectangles. The tests wrap it in EXPECT_TRUE because the
// templates behind EXPECT_EQ would not find an operator declared in this unnamed namespace.
bool operator==(const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Opens and closes channels by driver message and reads the outcome from DriverState and from the
// steps the display recorded. Tests that need a failure override single answers given in SetUp.
class OpenCloseTest : public ScriptedDriverTest {
 protected:
  void SetUp() override {
    ScriptedDriverTest::SetUp();
    // A display driver that has everything: a decoder, an information block, a unit to grant.
    display.AnswerDecoder(decoder::kProbe, 1).Output(decoder::kReply, 1);
    auto& info = display.AnswerCode(escape::display_info::kCode, 1);
    for (unsigned i = 0; i < sizeof kVendor; i += 4) {
      DWORD word = 0;
      // The name goes out in four-byte words. With its terminator it has 10 bytes, so offsets 0
      // and 4 copy four bytes each and offset 8 copies the last two. The zeroed word fills the
      // rest, and min keeps the copy from reading past the array.
      std::memcpy(&word, kVendor + i, std::min<size_t>(4, sizeof kVendor - i));
      info.Output(escape::display_info::kVendorKey.offset + i, word);
    }
    display.AnswerUnit(unit::kAcquire, 1).Output(unit::kHandle, kUnitHandle);
  }
  // Sends DRV_OPEN for a channel type; gives the answer and leaves dwError in `error`.
  LRESULT Open(DWORD flags, DWORD* error = nullptr) {
    win16::Block b = Client(sizeof(VIDEO_OPEN_PARMS));
    auto* parms = As<VIDEO_OPEN_PARMS>(b);
    parms->dwSize = sizeof(VIDEO_OPEN_PARMS);
    parms->fccType = FOURCC_VCAP;
    parms->dwFlags = flags;
    // Filled in beforehand so that an open that never writes dwError is not mistaken for one that
    // reports zero, which is DV_ERR_OK.
    parms->dwError = 0xEEEE;
    LRESULT answer = Send(0, DRV_OPEN, 0, static_cast<LPARAM>(b.base));
    if (error != nullptr) *error = parms->dwError;
    return answer;
  }
  // Takes the identifier that Open answered. The driver answers 1 for a completed close and 0 for
  // a refused one.
  LRESULT Close(LRESULT id) { return Send(static_cast<DWORD>(id), DRV_CLOSE); }
};

TEST_F(OpenCloseTest, FirstOpenBringsUpTheHardwareWithDefaults) {
  DWORD error = 0;
  LRESULT id = Open(VIDEO_IN, &error);
  // A refused open answers 0. Asking for more than 1 also rules out a bare success value in place
  // of an identifier.
  ASSERT_GT(id, 1);
  EXPECT_EQ(error, DV_ERR_OK);
  EXPECT_EQ(DriverState.HardwareReady, 1);
  EXPECT_NE(DriverState.ScreenDC, 0);
  EXPECT_STREQ(VendorKeyName(), kVendor);
  // No settings key: the defaults, NTSC and mode 4.
  EXPECT_EQ(DriverState.Source.InputStandard, 1);
  EXPECT_EQ(DriverState.Format.ModeIndex, 4);
  EXPECT_EQ(DriverState.ExtInWidth, 320);
  EXPECT_EQ(DriverState.ExtInHeight, 240);
  EXPECT_TRUE(DriverState.ExtInDestRect == (RECT{0, 0, 320, 240}));
  EXPECT_EQ(Value(DriverState.CaptureFormat.biWidth), 176);
  // A row takes two bytes per pixel, so 176 pixels make 352 bytes and 144 rows make 50688. The
  // source format follows the same rule: 640 bytes times 240 rows.
  EXPECT_EQ(Value(DriverState.CaptureFormat.biSizeImage), 352u * 144);
  EXPECT_EQ(Value(DriverState.SourceFormat.biWidth), 320);
  EXPECT_EQ(Value(DriverState.SourceFormat.biSizeImage), 640u * 240);
  EXPECT_TRUE(DriverState.CaptureDestRect == (RECT{0, 0, 176, 144}));
  EXPECT_TRUE(DriverState.CaptureSourceRect == (RECT{0, 0, 320, 240}));
  // The video-in open only acquires the unit.
  EXPECT_EQ(DriverState.CaptureUnitHandle, kUnitHandle);
  // Acquiring and starting are separate steps: the handle is held, but the engine is started only
  // for an external-in channel.
  EXPECT_EQ(DriverState.CaptureUnitReady, 0);
  EXPECT_EQ(DriverState.VideoInOpenCount, 1);
  EXPECT_EQ(DriverState.OpenCount, 1);
  auto* record = InstanceFromId(static_cast<DWORD>(id));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Value(record->Tag), FOURCC_VCAP);
  EXPECT_EQ(Value(record->ChannelType), VIDEO_IN);
}

TEST_F(OpenCloseTest, ExternalInOpenRunsItsStepsInOrder) {
  win16::SetClockMode(win16::ClockMode::Virtual);
  // A virtual clock lets the time read here be compared exactly with the time the open stores in
  // OpenDetectTime.
  win16::SetVirtualClock(987'654'321);
  DWORD openedAt = timeGetTime();
  LRESULT id = Open(VIDEO_EXTERNALIN);
  // Set back before the first assertion, since a failing ASSERT leaves the test at once and would
  // leave the virtual clock to later tests.
  win16::SetClockMode(win16::ClockMode::Real);
  ASSERT_GT(id, 1);
  std::vector<Step> steps = display.Steps();
  // Gives the index of the first matching step at or after `from`, or steps.size() when there is
  // none.
  auto find = [&](Step s, std::size_t from = 0) {
    return std::find(steps.begin() + static_cast<std::ptrdiff_t>(from), steps.end(), s) - steps.begin();
  };
  std::size_t acquire = find({Step::Kind::UnitAcquire, 0, 0});
  std::size_t start = find(Step::Command(engine::kStartUnit));
  std::size_t input = find(Step::Decoder(reg::kIform, 0x58));       // DecoderSelectInput(composite)
  std::size_t standardOff = find(Step::Command(engine::kDisable));  // ApplyVideoStandard begins
  std::size_t standardOn = find(Step::Command(engine::kEnable));
  // The search starts at the enable command because the same brightness write may already have
  // happened earlier, and only the one after the standard switch counts here.
  std::size_t picture = find(Step::Decoder(reg::kBright, 0xFF), standardOn);  // DecoderSetPicture once more
  std::size_t size = find(Step::Command(engine::kSetCaptureSize));
  EXPECT_LT(acquire, start);
  EXPECT_LT(start, input);
  EXPECT_LT(input, standardOff);
  EXPECT_LT(standardOff, standardOn);
  EXPECT_LT(standardOn, picture);
  EXPECT_LT(picture, size);
  // A missing step has the index steps.size(). As each index must be below the next one, this last
  // bound proves that all of the steps were found, not just the final one.
  EXPECT_LT(size, steps.size());
  EXPECT_EQ(DriverState.CaptureUnitReady, 1);
  EXPECT_EQ(DriverState.OpenDetectPending, 1);
  EXPECT_EQ(DriverState.OpenDetectTime, openedAt);
  EXPECT_EQ(DriverState.ExtInOpenCount, 1);
}

TEST_F(OpenCloseTest, RefusalsAndTheirErrors) {
  DWORD error = 0;
  LRESULT extIn = Open(VIDEO_EXTERNALIN);
  LRESULT videoIn = Open(VIDEO_IN);
  ASSERT_GT(extIn, 1);
  ASSERT_GT(videoIn, 1);
  // With both served channels open, a second open of either is refused, and so are the output
  // types and type 0. All of them report the same error, and none may change the open count.
  for (DWORD flags : {VIDEO_EXTERNALIN, VIDEO_IN, VIDEO_EXTERNALOUT, VIDEO_OUT, DWORD{0}}) {
    EXPECT_EQ(Open(flags, &error), 0) << flags;
    EXPECT_EQ(error, DV_ERR_ALLOCATED) << flags;
  }
  EXPECT_EQ(DriverState.OpenCount, 2);
  // The channel type is the low four bits of the flags.
  EXPECT_EQ(Close(videoIn), 1);
  LRESULT again = Open(0x1000 | VIDEO_IN, &error);
  EXPECT_GT(again, 1);
  // The record keeps the whole flags word, so the 0x1000 bit survives although it plays no part in
  // choosing the channel.
  EXPECT_EQ(Value(InstanceFromId(static_cast<DWORD>(again))->OpenFlags), 0x1000u | VIDEO_IN);
}

// Each case spoils one step of getting the unit. The open must then leave no channel counted and
// no record allocated, while the hardware bring-up stays done.
TEST_F(OpenCloseTest, AnOpenRefusedForWantOfTheUnitCreatesNothing) {
  struct Case {
    const char* what;
    DWORD channel;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*fault)(orvcap_test::ScriptedDisplayDriver&);
    bool unitHeldAfter;
  };
  // In this order: the last case leaves the acquired handle held, as a refused open keeps it.
  const Case cases[] = {
      {"video-in, unit not granted", VIDEO_IN, [](auto& d) { d.AnswerUnit(unit::kAcquire, 0); }, false},
      {"external-in, unit not granted", VIDEO_EXTERNALIN, [](auto& d) { d.AnswerUnit(unit::kAcquire, 0); }, false},
      {"external-in, unit granted without a handle", VIDEO_EXTERNALIN,
       [](auto& d) { d.AnswerUnit(unit::kAcquire, 1).Output(unit::kHandle, 0); }, false},
      {"external-in, engine does not start", VIDEO_EXTERNALIN, [](auto& d) { d.AnswerCommand(engine::kStartUnit, 0); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The display is shared by all cases, so the good answers are restored before the next fault
    // goes in. Otherwise the refusal of one case would carry over into the next.
    display.AnswerUnit(unit::kAcquire, 1).Output(unit::kHandle, kUnitHandle);
    display.AnswerCommand(engine::kStartUnit, 1);
    c.fault(display);
    // Taken before the open and compared after it, so a record left behind by the refused open
    // would show up as an extra block.
    std::size_t blocks = win16::LocalBlockCount();
    DWORD error = 0;
    EXPECT_EQ(Open(c.channel, &error), 0);
    EXPECT_EQ(error, DV_ERR_ALLOCATED);
    EXPECT_EQ(DriverState.ExtInOpenCount, 0);
    EXPECT_EQ(DriverState.VideoInOpenCount, 0);
    EXPECT_EQ(DriverState.OpenCount, 0);
    EXPECT_EQ(DriverState.CaptureUnitReady, 0);
    // Only the last case gets past the acquire. There the engine refuses to start, so the handle
    // is held while CaptureUnitReady stays 0.
    EXPECT_EQ(DriverState.CaptureUnitHandle != 0, c.unitHeldAfter);
    EXPECT_EQ(DriverState.HardwareReady, 1);
    EXPECT_EQ(win16::LocalBlockCount(), blocks);
  }
}

TEST_F(OpenCloseTest, AnUnservedChannelTypeStillBringsUpTheHardwareFirst) {
  for (DWORD flags : {VIDEO_EXTERNALOUT, VIDEO_OUT}) {
    SCOPED_TRACE(flags);
    DriverState.HardwareReady = 0;  // as the last close leaves it
    std::size_t probesBefore = 0;
    // Steps accumulate over the whole test, so the probes are counted before and after the open. A
    // difference of one means exactly one new bring-up.
    for (const Step& s : display.Steps()) probesBefore += s.kind == Step::Kind::DecoderProbe;
    DWORD error = 0;
    EXPECT_EQ(Open(flags, &error), 0);
    EXPECT_EQ(error, DV_ERR_ALLOCATED);
    std::size_t probesAfter = 0;
    for (const Step& s : display.Steps()) probesAfter += s.kind == Step::Kind::DecoderProbe;
    EXPECT_EQ(probesAfter, probesBefore + 1);
    EXPECT_EQ(DriverState.HardwareReady, 1);
    EXPECT_NE(DriverState.ScreenDC, 0);
    // The channel type is turned down before any unit is acquired, so there is nothing to give
    // back.
    EXPECT_EQ(DriverState.CaptureUnitHandle, 0u);
    EXPECT_EQ(DriverState.OpenCount, 0);
  }
}

// A bring-up that fails part of the way must release the screen device context it took and leave
// HardwareReady at 0, or later opens could not start over.
TEST_F(OpenCloseTest, BringUpFailuresHoldNoDeviceContext) {
  struct Case {
    const char* what;
    void (*fault)(orvcap_test::ScriptedDisplayDriver&);
  };
  const Case cases[] = {
      {"probe fails", [](auto& d) { d.AnswerDecoder(decoder::kProbe, 0); }},
      {"no decoder answers", [](auto& d) { d.AnswerDecoder(decoder::kProbe, 1); }},
      {"no information block", [](auto& d) { d.AnswerCode(escape::display_info::kCode, -1); }},
  };
  for (const Case& c : cases) {
    // Each case gets its own display, without the answers from SetUp. The fixture's display is in
    // use again once this scope ends, and the final open of the test relies on that.
    orvcap_test::ScriptedDisplayDriver faulty;
    orvcap_test::ScopedDisplayDriver use(&faulty);
    faulty.AnswerUnit(unit::kAcquire, 1).Output(unit::kHandle, kUnitHandle);
    c.fault(faulty);
    DWORD error = 0;
    EXPECT_EQ(Open(VIDEO_IN, &error), 0) << c.what;
    EXPECT_EQ(error, DV_ERR_NOTDETECTED) << c.what;
    EXPECT_EQ(DriverState.ScreenDC, 0) << c.what;
    EXPECT_EQ(DriverState.HardwareReady, 0) << c.what;
    HDC dc = GetDC(0);  // the platform's one screen DC is free again
    EXPECT_NE(dc, 0) << c.what;
    ReleaseDC(0, dc);
  }
  // Without a DC at all.
  HDC taken = GetDC(0);
  DWORD error = 0;
  EXPECT_EQ(Open(VIDEO_IN, &error), 0);
  EXPECT_EQ(error, DV_ERR_NOTDETECTED);
  ReleaseDC(0, taken);
  // The next open tries again from the start and succeeds.
  EXPECT_GT(Open(VIDEO_IN), 1);
}

// The last close clears HardwareReady but keeps the device context. The second bring-up must
// therefore end with one context held, although the platform has no second one to give.
TEST_F(OpenCloseTest, OpenCloseAllOpenBringsUpTwiceWithOneDeviceContext) {
  LRESULT first = Open(VIDEO_IN);
  ASSERT_GT(first, 1);
  HDC firstDc = DriverState.ScreenDC;
  EXPECT_EQ(Close(first), 1);
  EXPECT_EQ(DriverState.HardwareReady, 0);
  EXPECT_EQ(DriverState.ScreenDC, firstDc);                  // kept after the last close
  EXPECT_EQ(Value(DriverState.CaptureFormat.biWidth), 176);  // formats keep their values
  std::size_t probes = 0;
  // Counts from zero over the whole step list, so the result is the total since the test began: 1
  // after the first open and 2 after the second.
  auto countProbes = [&] {
    probes = 0;
    for (const Step& s : display.Steps()) probes += s.kind == Step::Kind::DecoderProbe;
    return probes;
  };
  EXPECT_EQ(countProbes(), 1u);
  LRESULT second = Open(VIDEO_IN);
  ASSERT_GT(second, 1);
  EXPECT_EQ(countProbes(), 2u);
  EXPECT_NE(DriverState.ScreenDC, 0);
  EXPECT_EQ(GetDC(0), 0);  // exactly one screen DC is held: the module's
}

// The video-in open acquires the unit and the external-in open starts it. Closing external-in
// stops the engine and gives up the handle, even though the channel that first acquired it remains
// open.
TEST_F(OpenCloseTest, ClosingTheExternalInChannelReleasesTheUnitWhileVideoInStaysOpen) {
  LRESULT videoIn = Open(VIDEO_IN);
  LRESULT extIn = Open(VIDEO_EXTERNALIN);
  ASSERT_GT(extIn, 1);
  EXPECT_EQ(Close(extIn), 1);
  EXPECT_EQ(DriverState.CaptureUnitHandle, 0u);
  EXPECT_EQ(DriverState.CaptureUnitReady, 0);
  EXPECT_EQ(DriverState.OpenCount, 1);
  EXPECT_EQ(DriverState.HardwareReady, 1);
  auto release = display.LastCommand(engine::kStopUnit);
  EXPECT_TRUE(release.has_value());
  EXPECT_EQ(Close(videoIn), 1);
  EXPECT_EQ(DriverState.HardwareReady, 0);
}

TEST_F(OpenCloseTest, VideoInCloseIsRefusedWhileStreaming) {
  LRESULT videoIn = Open(VIDEO_IN);
  // Set by hand, because only the flag matters to the close. A refused close must leave the count
  // and the record alone, so the identifier still resolves.
  DriverState.Streaming = 1;
  EXPECT_EQ(Close(videoIn), 0);
  EXPECT_EQ(DriverState.OpenCount, 1);
  EXPECT_NE(InstanceFromId(static_cast<DWORD>(videoIn)), nullptr);
  DriverState.Streaming = 0;
  EXPECT_EQ(Close(videoIn), 1);
  EXPECT_EQ(Close(videoIn), 0);  // a second close of the same identifier is refused, not counted
  EXPECT_EQ(DriverState.OpenCount, 0);
  EXPECT_EQ(DriverState.VideoInOpenCount, 0);
}

TEST_F(OpenCloseTest, AUnitOnlyAVideoInOpenAcquiredIsGivenBackAtTheLastClose) {
  LRESULT videoIn = Open(VIDEO_IN);
  ASSERT_EQ(DriverState.CaptureUnitHandle, kUnitHandle);
  EXPECT_EQ(Close(videoIn), 1);
  EXPECT_EQ(DriverState.CaptureUnitHandle, 0u);
  bool released = false;
  // Looks through every record instead of the last one, since the release need not be the final
  // call. A match needs the unit code, the release selector and the very handle that was granted.
  for (const auto& r : display.Records()) {
    released =
        released || (r.code == unit::kCode && r.Selector() == unit::kRelease && r.In(unit::kHandle) == kUnitHandle);
  }
  EXPECT_TRUE(released);
}

// Here the unit is granted but the record cannot be allocated, so the open must undo its own work.
// It may give the unit back only if no other channel uses it.
TEST_F(OpenCloseTest, AFailedAllocationGivesBackWhatTheOpenTook) {
  struct Case {
    const char* what;
    DWORD openFirst;  // a channel opened before the heap is filled, or 0
    DWORD channel;
    bool unitHeldAfter;
  };
  // In this order: the last case leaves its first channel open.
  const Case cases[] = {
      {"external-in alone: the unit it acquired and started goes back", 0, VIDEO_EXTERNALIN, false},
      {"video-in alone: the unit it acquired goes back", 0, VIDEO_IN, false},
      {"video-in beside external-in: the unit stays with external-in", VIDEO_EXTERNALIN, VIDEO_IN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared with the count after the refusal. In the last case it is 0 and one channel is
    // opened first, so the count must be 1 afterwards.
    WORD openBefore = DriverState.OpenCount;
    // Opened before the heap is filled, since this channel needs a record of its own.
    if (c.openFirst != 0) {
      ASSERT_GT(Open(c.openFirst), 1);
    }
    // Fill the local heap so that no record fits.
    std::vector<HLOCAL> filler;
    // Takes four-byte blocks until the heap refuses one. Such small blocks also use up the gaps
    // between larger ones, so no room for a record remains.
    for (HLOCAL h; (h = LocalAlloc(LMEM_FIXED, 4)) != 0;) filler.push_back(h);
    DWORD error = 0;
    EXPECT_EQ(Open(c.channel, &error), 0);
    // Running out of memory has its own error, unlike the refusals for want of the unit, which
    // report DV_ERR_ALLOCATED.
    EXPECT_EQ(error, DV_ERR_NOMEM);
    EXPECT_EQ(c.channel == VIDEO_IN ? DriverState.VideoInOpenCount : DriverState.ExtInOpenCount, 0);
    EXPECT_EQ(DriverState.OpenCount, openBefore + (c.openFirst != 0 ? 1 : 0));
    EXPECT_EQ(DriverState.CaptureUnitHandle, c.unitHeldAfter ? kUnitHandle : 0u);
    EXPECT_EQ(DriverState.CaptureUnitReady, c.unitHeldAfter ? 1 : 0);
    // The blocks must go back before the retry below, which needs room for its record.
    for (HLOCAL h : filler) LocalFree(h);
    // The refused channel can be opened again once there is room.
    LRESULT again = Open(c.channel);
    EXPECT_GT(again, 1);
    EXPECT_EQ(Close(again), 1);
  }
}

// An external-in open that fails after the engine has started does not roll back: the hardware and
// the unit stay ready, and the next open builds on them.
TEST_F(OpenCloseTest, ARefusedExternalInOpenKeepsWhatItDid) {
  display.AnswerCommand(engine::kSetWindow, 0);  // the standard switch fails
  DWORD error = 0;
  EXPECT_EQ(Open(VIDEO_EXTERNALIN, &error), 0);
  EXPECT_EQ(error, DV_ERR_ALLOCATED);
  EXPECT_EQ(DriverState.HardwareReady, 1);
  EXPECT_EQ(DriverState.CaptureUnitReady, 1);
  EXPECT_EQ(DriverState.ExtInOpenCount, 0);
  display.AnswerCommand(engine::kSetWindow, 1);
  std::size_t acquiresBefore = 0;
  for (const Step& s : display.Steps()) acquiresBefore += s.kind == Step::Kind::UnitAcquire;
  EXPECT_GT(Open(VIDEO_EXTERNALIN), 1);
  std::size_t acquiresAfter = 0;
  for (const Step& s : display.Steps()) acquiresAfter += s.kind == Step::Kind::UnitAcquire;
  // Equal totals before and after show that the successful open sent no acquire of its own.
  EXPECT_EQ(acquiresAfter, acquiresBefore);  // the handle was already held
}

}  // namespace

namespace {

// Adds a settings key in the registry, so that bring-up has stored values to load and the
// external-in close has a place to save them.
class SettingsLifecycleTest : public OpenCloseTest {
 protected:
  void SetUp() override {
    OpenCloseTest::SetUp();
    ASSERT_TRUE(win16::RegistryCreateKey(kKey));
  }
  void Store(const char* name, const char* text) {
    std::string data(text);
    // REG_SZ data includes its terminating zero, so "200" is stored as four bytes. Stored depends
    // on this, as it reads the data up to the first zero.
    data.push_back('\0');
    ASSERT_TRUE(win16::RegistrySetValue(kKey, name, REG_SZ,
                                        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
  }
  std::string Stored(const char* name) {
    auto v = win16::RegistryGetValue(kKey, name);
    // A marker instead of an empty string, so a failed comparison tells an absent value from an
    // empty one.
    if (!v) return "<missing>";
    return std::string(reinterpret_cast<const char*>(v->data.data()));
  }
  // Built from the same vendor name that the scripted display reports, so the tests and the driver
  // meet at the same key.
  inline static const std::string kKey = client::SettingsKeyFor(kVendor);
};

TEST_F(SettingsLifecycleTest, TheLastExternalInCloseSavesAndTheNextBringUpLoads) {
  Store("VFW.Contrast", "200");
  Store("VFW.InputStandard", "0");
  LRESULT extIn = Open(VIDEO_EXTERNALIN);
  ASSERT_GT(extIn, 1);
  EXPECT_EQ(DriverState.Source.Contrast, 200);
  EXPECT_EQ(DriverState.ExtInWidth, 370);  // PAL from the registry
  // Changed only in memory. The external-in close has to write it out, which the stored "10" below
  // confirms.
  DriverState.Source.Brightness = 10;
  EXPECT_EQ(Close(extIn), 1);
  EXPECT_EQ(Stored("VFW.Brightness"), "10");
  EXPECT_EQ(Stored("VFW.ModeIndex"), "4");
  // A value edited in the store reaches the next bring-up.
  Store("VFW.Brightness", "42");
  LRESULT videoIn = Open(VIDEO_IN);
  EXPECT_EQ(DriverState.Source.Brightness, 42);
  // A change made while no external-in channel is open is lost at the next bring-up.
  DriverState.Format.ModeIndex = 17;
  EXPECT_EQ(Close(videoIn), 1);
  EXPECT_EQ(Stored("VFW.ModeIndex"), "4");
  ASSERT_GT(Open(VIDEO_IN), 1);
  EXPECT_EQ(DriverState.Format.ModeIndex, 4);
  EXPECT_EQ(Value(DriverState.CaptureFormat.biWidth), 176);
}

// The standard decides the source size and the mode decides the capture size, independently of
// each other. Standard 0 with mode 17 gives a 370 by 275 source and a 640 by 480 capture.
TEST_F(SettingsLifecycleTest, EachBringUpBuildsTheFormatsFromTheStoredStandardAndMode) {
  struct Case {
    const char* standard;
    const char* mode;
    LONG captureWidth, captureHeight;
    DWORD captureSizeImage;
    LONG sourceWidth, sourceHeight;
    DWORD sourceSizeImage;
  };
  const Case cases[] = {
      {"1", "4", 176, 144, 352u * 144, 320, 240, 640u * 240},
      {"0", "4", 176, 144, 352u * 144, 370, 275, 740u * 275},
      {"1", "1", 80, 60, 160u * 60, 320, 240, 640u * 240},
      {"0", "17", 640, 480, 1280u * 480, 370, 275, 740u * 275},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("standard ") + c.standard + ", mode " + c.mode);
    Store("VFW.InputStandard", c.standard);
    Store("VFW.ModeIndex", c.mode);
    // A nonzero value before each open, so the zero expected afterwards can only come from the
    // bring-up.
    DriverState.FadeLevel = 9;
    LRESULT id = Open(VIDEO_IN);
    ASSERT_GT(id, 1);
    EXPECT_EQ(DriverState.FadeLevel, 0u);
    EXPECT_EQ(DriverState.ExtInWidth, c.sourceWidth);
    EXPECT_EQ(DriverState.ExtInHeight, c.sourceHeight);
    // The casts are needed because brace initialization does not allow a LONG to be narrowed
    // silently to the 16-bit members.
    RECT source{0, 0, static_cast<INT16>(c.sourceWidth), static_cast<INT16>(c.sourceHeight)};
    RECT capture{0, 0, static_cast<INT16>(c.captureWidth), static_cast<INT16>(c.captureHeight)};
    EXPECT_TRUE(DriverState.ExtInDestRect == source);
    EXPECT_TRUE(DriverState.CaptureSourceRect == source);
    EXPECT_TRUE(DriverState.CaptureDestRect == capture);
    // Two bytes per pixel: mode 4 gives 352 for a width of 176, and mode 17 gives 1280 for 640.
    EXPECT_EQ(DriverState.CaptureStride, 2 * c.captureWidth);
    struct Expected {
      // A reference to the live structure in DriverState, so the loop checks the driver's own
      // headers and not copies.
      const BITMAPINFOHEADER& format;
      LONG width, height;
      DWORD sizeImage;
    };
    for (const Expected& e : {Expected{DriverState.CaptureFormat, c.captureWidth, c.captureHeight, c.captureSizeImage},
                              Expected{DriverState.SourceFormat, c.sourceWidth, c.sourceHeight, c.sourceSizeImage}}) {
      EXPECT_EQ(Value(e.format.biSize), 40u);
      EXPECT_EQ(Value(e.format.biWidth), e.width);
      EXPECT_EQ(Value(e.format.biHeight), e.height);
      EXPECT_EQ(Value(e.format.biPlanes), 1);
      EXPECT_EQ(Value(e.format.biBitCount), 16);
      EXPECT_EQ(Value(e.format.biCompression), BI_RGB);
      EXPECT_EQ(Value(e.format.biSizeImage), e.sizeImage);
      EXPECT_EQ(Value(e.format.biXPelsPerMeter), 0);
      EXPECT_EQ(Value(e.format.biYPelsPerMeter), 0);
      EXPECT_EQ(Value(e.format.biClrUsed), 0u);
      EXPECT_EQ(Value(e.format.biClrImportant), 0u);
    }
    // Closing the only channel clears HardwareReady. Without that, the next open would skip the
    // bring-up and never read the standard and mode stored for its case.
    EXPECT_EQ(Close(id), 1);
  }
}

}  // namespace
