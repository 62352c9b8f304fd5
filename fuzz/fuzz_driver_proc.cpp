// DRIVERPROC with arbitrary messages and parameters, against the emulated board on the virtual
// clock, with frame events between the messages. The module's start-up runs in-process for every
// input; client blocks hold bytes from the input, and parameters are numbers, far pointers into
// those blocks or into the module's data segment at any offset, and identifiers earlier opens
// gave. Nothing may crash and no byte outside a live block may be touched (AddressSanitizer).
//
// No desktop is installed, so DVM_DIALOG without VIDEO_DLG_QUERY reaches DialogBox, which fails.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "capture/stream.h"
#include "driver/driver_proc.h"
#include "driver/startup.h"
#include "win16/mmsystem/clock.h"
#include "win16/gdi/display_driver.h"
#include "win16/kernel/far_proc.h"
#include "win16/mmsystem/frame_events.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/memory.h"
#include "win16/registry/registry_host.h"

namespace {

// SendMessage takes fifteen of sixteen message numbers from this list, so a message missing here
// is reached only by the rare arbitrary 16-bit number.
constexpr UINT kMessages[] = {DRV_LOAD,
                              DRV_ENABLE,
                              DRV_OPEN,
                              DRV_CLOSE,
                              DRV_DISABLE,
                              DRV_FREE,
                              DRV_CONFIGURE,
                              DRV_QUERYCONFIGURE,
                              DRV_INSTALL,
                              DRV_REMOVE,
                              DRV_EXITSESSION,
                              DVM_GETERRORTEXT,
                              DVM_GETVIDEOAPIVER,
                              DVM_DIALOG,
                              DVM_CONFIGURESTORAGE,
                              DVM_GET_CHANNEL_CAPS,
                              DVM_UPDATE,
                              DVM_FRAME,
                              DVM_STREAM_ADDBUFFER,
                              DVM_STREAM_FINI,
                              DVM_STREAM_GETERROR,
                              DVM_STREAM_GETPOSITION,
                              DVM_STREAM_INIT,
                              DVM_STREAM_PREPAREHEADER,
                              DVM_STREAM_RESET,
                              DVM_STREAM_START,
                              DVM_STREAM_STOP,
                              DVM_STREAM_UNPREPAREHEADER,
                              DVM_PALETTE,
                              DVM_FORMAT,
                              DVM_PALETTERGB555,
                              DVM_SRC_RECT,
                              DVM_DST_RECT};
constexpr DWORD kChannelTypes[] = {VIDEO_IN, VIDEO_EXTERNALIN, VIDEO_EXTERNALOUT, VIDEO_OUT};
constexpr DWORD kFlags[] = {VIDEO_CONFIGURE_QUERYSIZE, VIDEO_CONFIGURE_CURRENT, VIDEO_CONFIGURE_NOMINAL,
                            VIDEO_CONFIGURE_MIN,       VIDEO_CONFIGURE_MAX,     VIDEO_CONFIGURE_SET,
                            VIDEO_CONFIGURE_GET,       VIDEO_CONFIGURE_QUERY,   VIDEO_DLG_QUERY,
                            CALLBACK_FUNCTION,         CALLBACK_WINDOW};
// kMaxBlocks limits the blocks a step allocates through NewBlock; OpenParms adds its own without
// counting them. kMaxSteps bounds the time one input can take.
constexpr int kMaxBlocks = 6, kMaxSteps = 96;

// The callback does nothing and never enters the driver again. Its registered address is one of
// the values Parameter can hand over.
void ClientCallback(HDRVR, UINT, DWORD, DWORD, DWORD) {}

// What one input has built up. Identifiers stay in ids after a close, so later messages also reach
// channels that are no longer open.
struct Session {
  HINSTANCE instance = 0;
  FARPTR callback = 0;
  std::vector<win16::Block> blocks;
  std::vector<DWORD> ids;  // what opens answered
};

// One board serves the whole process, because the display driver and the frame event source are
// given its address once. Every input therefore configures it and powers it on again.
board::Board& TheBoard() {
  static board::Board b;
  return b;
}

board::BoardConfig ConfigFrom(FuzzedDataProvider& in) {
  board::BoardConfig c;
  for (auto& s : c.sources) {
    s.picture = static_cast<board::Picture>(in.ConsumeIntegralInRange(0, 2));
    s.standard = in.ConsumeBool() ? board::Standard::Pal : board::Standard::Ntsc;
  }
  auto bits = in.ConsumeIntegral<std::uint8_t>();
  // The low bit works only together with 0x80: 0x81 sets noDecoder, while 0x01 sets nothing. The
  // signal and standard faults below need no second bit, so 0x08 alone sets the first noSignal
  // entry.
  c.faults.noDecoder = (bits & 0x01) && (bits & 0x80);  // rarely: most inputs should get past bring-up
  c.faults.noDisplayInfo = (bits & 0x02) && (bits & 0x80);
  c.faults.unitRefused = (bits & 0x04) && (bits & 0x80);
  c.faults.noSignal = {(bits & 0x08) != 0, (bits & 0x10) != 0};
  c.faults.wrongStandard = {(bits & 0x20) != 0, (bits & 0x40) != 0};
  // One value in four adds an escape fault. Where the coin flips skip operation or times, the
  // field keeps the default of EscapeFault.
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    constexpr std::int16_t kCodes[] = {10004, 10006, 10010, 10040};
    board::EscapeFault f;
    f.code = in.PickValueInArray(kCodes);
    if (in.ConsumeBool()) f.operation = in.ConsumeIntegralInRange<std::uint32_t>(0, 12);
    f.after = in.ConsumeIntegralInRange<std::uint32_t>(0, 20);
    if (in.ConsumeBool()) f.times = in.ConsumeIntegralInRange<std::uint32_t>(1, 3);
    f.answer = in.ConsumeBool() ? 0 : -1;
    c.faults.escapes.push_back(f);
  }
  return c;
}

win16::Block NewBlock(FuzzedDataProvider& in) {
  // One size in sixteen is 64 KB or more, to reach the arithmetic that steps from selector to
  // selector; the others stay at 2048 bytes or fewer.
  DWORD size = in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegralInRange<DWORD>(0x10000, 0x30000)
                                                     : in.ConsumeIntegralInRange<DWORD>(1, 2048);
  win16::Block b = win16::AllocBlock(size);
  if (!b) return b;
  // ConsumeBytes returns fewer bytes than asked for when the input runs out, so the copy goes by
  // bytes.size() and not by the length drawn.
  std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<DWORD>(0, size));
  if (!bytes.empty()) std::memcpy(b.host, bytes.data(), bytes.size());
  return b;
}

// A far pointer into a live block (or a freed one's selector, or past its end), or into the
// module's data segment.
FARPTR PointerInto(FuzzedDataProvider& in, const Session& s) {
  // The test for no blocks has to come first: with an empty list, size() - 1 below would wrap to a
  // huge index.
  if (s.blocks.empty() || in.ConsumeIntegralInRange(0, 7) == 0) {
    return MakeFarPtr(s.instance, in.ConsumeIntegral<WORD>());
  }
  const win16::Block& b = s.blocks[in.ConsumeIntegralInRange<std::size_t>(0, s.blocks.size() - 1)];
  // A block larger than one segment is reached through several selectors. A size of 0x28000 gives
  // tiles 0 to 2, and each tile adds kSelectorIncrement to the base selector; a size of exactly
  // 0x20000 can also give tile 2, which begins at the block's end.
  WORD tile = b.size > win16::kSegmentSize ? in.ConsumeIntegralInRange<WORD>(0, static_cast<WORD>(b.size >> 16)) : 0;
  // Half of the offsets fall in the first 65 bytes, where a structure's fields lie; the rest may
  // be anywhere in the segment, also past the block's end.
  WORD offset = in.ConsumeBool() ? in.ConsumeIntegralInRange<WORD>(0, 64) : in.ConsumeIntegral<WORD>();
  return MakeFarPtr(static_cast<WORD>(SelectorOf(b.base) + tile * win16::kSelectorIncrement), offset);
}

// Draws one message parameter. Values 6 and 7 both lead to a far pointer, which makes pointers the
// most frequent kind.
DWORD Parameter(FuzzedDataProvider& in, const Session& s) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return 0;
    case 1:
      return in.ConsumeIntegral<DWORD>();
    case 2:
      return in.ConsumeIntegralInRange<DWORD>(0, 1024);
    case 3:
      return in.PickValueInArray(kFlags) | (in.ConsumeBool() ? in.PickValueInArray(kFlags) : 0);
    case 4:
      return s.ids.empty() ? in.ConsumeIntegral<WORD>()
                           : s.ids[in.ConsumeIntegralInRange<std::size_t>(0, s.ids.size() - 1)];
    case 5:
      return s.callback;
    default:
      return PointerInto(in, s);
  }
}

// A VIDEO_OPEN_PARMS block for one of the channel types, so that opens succeed often.
FARPTR OpenParms(FuzzedDataProvider& in, Session& s) {
  // The block joins the session's others, so later steps can overwrite or free it while the driver
  // may still know its address, and the end of the run frees it if no step did.
  win16::Block b = win16::AllocBlock(sizeof(VIDEO_OPEN_PARMS));
  if (!b) return 0;
  auto* p = reinterpret_cast<VIDEO_OPEN_PARMS*>(b.host);
  p->dwSize = sizeof(VIDEO_OPEN_PARMS);
  p->fccType = FOURCC_VCAP;
  p->dwFlags = in.PickValueInArray(kChannelTypes);
  s.blocks.push_back(b);
  return b.base;
}

// Sends one message. Four draws in six use an identifier from an earlier open, or kNoInstance
// while there is none, so that most messages get past the lookup of the channel.
void SendMessage(FuzzedDataProvider& in, Session& s) {
  DWORD id;
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      id = kNoInstance;
      break;
    case 1:
      id = in.ConsumeIntegral<DWORD>();
      break;
    default:
      id = s.ids.empty() ? kNoInstance : s.ids[in.ConsumeIntegralInRange<std::size_t>(0, s.ids.size() - 1)];
  }
  UINT msg = in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegral<WORD>() : in.PickValueInArray(kMessages);
  // Both parameters are drawn in statements of their own. As arguments of the call their order
  // would be unspecified, and a saved input could replay differently with another compiler.
  LPARAM l1 = Parameter(in, s);
  LPARAM l2 = msg == DRV_OPEN && in.ConsumeBool() ? OpenParms(in, s) : Parameter(in, s);
  LRESULT r = DRIVERPROC(id, 0, msg, l1, l2);
  // Only answers above kParameterlessOpen are kept as identifiers; a failed open's 0 is not.
  if (msg == DRV_OPEN && r > static_cast<LRESULT>(kParameterlessOpen)) s.ids.push_back(static_cast<DWORD>(r));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Runs once per process, on the first input; later inputs reuse the registered callback and the
  // installed board.
  static const FARPTR callback = [] {
    win16::SetClockMode(win16::ClockMode::Virtual);
    win16::InstallDisplayDriver(&TheBoard());
    win16::InstallFrameEventSource(&TheBoard());
    return win16::RegisterFarProc(&ClientCallback);
  }();
  FuzzedDataProvider in(data, size);
  win16::UseMemoryRegistry();
  // The configuration is drawn first, so the leading bytes of an input choose the board and its
  // faults before the module starts.
  TheBoard().Configure(ConfigFrom(in));
  TheBoard().PowerOn();
  win16::AdvanceClock(10'000'000);

  Session s;
  s.callback = callback;
  s.instance = ModuleEntry();
  // Start-up must succeed whatever faults the board was given, so a zero instance counts as a
  // finding.
  if (s.instance == 0) __builtin_trap();
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
    if (win16::Block b = NewBlock(in)) s.blocks.push_back(b);
  }

  // An exhausted provider returns the lowest value of each range, which would repeat case 0 up to
  // the step limit; the loop ends with the input instead.
  for (int step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 0:
        INTERRUPTEVENT();
        break;
      case 1:  // time passes; the board's due frame events, then the frame event itself
        win16::AdvanceClock(in.ConsumeIntegralInRange<std::uint64_t>(0, 200'000));
        win16::DeliverDueFrameEvents();
        INTERRUPTEVENT();
        break;
      case 2: {  // the client writes a number, pointer or identifier into one of its blocks
        if (s.blocks.empty()) break;
        const win16::Block& b = s.blocks[in.ConsumeIntegralInRange<std::size_t>(0, s.blocks.size() - 1)];
        DWORD value = Parameter(in, s);
        DWORD at = in.ConsumeIntegralInRange<DWORD>(0, b.size - 1);
        // The copy is cut at the block's end: in a block of 10 bytes, a value written at 8 stores
        // only 2 of its 4 bytes.
        std::memcpy(b.host + at, &value, std::min<DWORD>(4, b.size - at));
        break;
      }
      case 3:  // the client frees a block, or allocates another
        if (!s.blocks.empty() && in.ConsumeBool()) {
          std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, s.blocks.size() - 1);
          // Pointers to this block that were already written into other blocks or passed to the
          // driver are left as they are, so later messages can meet a freed selector.
          win16::FreeBlock(s.blocks[i].base);
          s.blocks.erase(s.blocks.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (s.blocks.size() < kMaxBlocks) {
          if (win16::Block b = NewBlock(in)) s.blocks.push_back(b);
        }
        break;
      default:
        SendMessage(in, s);
        break;
    }
  }

  // Channels are closed before the module is freed, including identifiers closed earlier. The
  // client's blocks go last, since the driver may still reach buffers and headers in them while it
  // closes.
  for (DWORD id : s.ids) DRIVERPROC(id, 0, DRV_CLOSE, 0, 0);
  DRIVERPROC(kNoInstance, 0, DRV_FREE, 0, 0);
  win16::LocalRelease();
  for (const win16::Block& b : s.blocks) win16::FreeBlock(b.base);
  return 0;
}
