// Formats, capture modes and rectangles, through the routing of DRIVERPROC.
#include <cstring>

#include "support/packed.h"
#include "capture/formats.h"
#include "capture/rectangles.h"
#include "hardware_driver_fixture.h"
#include "hw/escape.h"
#include "hw/ext_in_rect.h"

namespace {

namespace engine = escape::engine;

// Builds a header that passes the format checks when the size is in range: 40 bytes, one plane,
// uncompressed, 16 bits. The remaining fields are zero, so a test can spoil one field at a time
// and know what caused the refusal.
BITMAPINFOHEADER Header(LONG width, LONG height, WORD bitCount = 16) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  return h;
}

using orvcap_test::Value;

// Sends format and rectangle messages the way a client would, with arguments in client memory. The
// helpers fill those blocks and go through DRIVERPROC, while the tests look at DriverState
// directly to see what was stored.
class FormatsTest : public ScriptedDriverTest {
 protected:
  void SetUp() override {
    ScriptedDriverTest::SetUp();
    extIn_ = MakeInstance(VIDEO_EXTERNALIN);
    videoIn_ = MakeInstance(VIDEO_IN);
    parms_ = Client(sizeof(VIDEOCONFIGPARMS));
    data_ = Client(sizeof(BITMAPINFOHEADER));
    ret_ = Client(sizeof(DWORD));
    rect_ = Client(sizeof(RECT));
    auto* p = As<VIDEOCONFIGPARMS>(parms_);
    // The parameter block holds far pointers into client memory, not host pointers. Tests may
    // redirect them, as each test gets a fixture of its own.
    p->lpdwReturn = ret_.base;
    p->lpData1 = data_.base;
    p->dwSize1 = 40;
  }
  // Sends the parameter block as it stands, so pointers and sizes that a test changed beforehand
  // take effect. The flags travel in the first parameter and the block in the second.
  DWORD Format(DWORD id, DWORD flags, UINT msg = DVM_FORMAT) {
    return static_cast<DWORD>(Send(id, msg, static_cast<LPARAM>(flags), static_cast<LPARAM>(parms_.base)));
  }
  // Copies the full header into the data block whatever size is claimed, and overwrites the size
  // field on each call. The data pointer is left alone.
  DWORD SetFormat(const BITMAPINFOHEADER& h, DWORD size = 40) {
    std::memcpy(data_.host, &h, sizeof h);
    As<VIDEOCONFIGPARMS>(parms_)->dwSize1 = size;
    return Format(videoIn_, VIDEO_CONFIGURE_SET);
  }
  // The reverse of Format: here the rectangle is the first parameter and the flags are the second.
  // The rectangle is written to client memory even for a get, so it serves as a marker that a
  // refused get has to leave in place.
  DWORD Rect(DWORD id, UINT msg, DWORD flags, RECT r = {}) {
    std::memcpy(rect_.host, &r, sizeof r);
    return static_cast<DWORD>(Send(id, msg, static_cast<LPARAM>(rect_.base), static_cast<LPARAM>(flags)));
  }
  RECT RectOut() {
    RECT r;
    std::memcpy(&r, rect_.host, sizeof r);
    return r;
  }
  DWORD extIn_ = 0, videoIn_ = 0;
  win16::Block parms_, data_, ret_, rect_;
};

// A byte comparison is enough because a RECT is four coordinates of one type with no padding
// between them.
bool operator==(const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(FormatsTest, SizeImageAndStrideFollowTheFormat) {
  struct Case {
    LONG width, height;
    WORD stride;
    DWORD sizeImage;
  };
  // At 16 bits a pixel, 41 pixels need 82 bytes, padded to 84; 30 such lines make 2520, which is
  // still raised to 4800. A negative height wraps: 704 * 144 is 101376, so the size becomes
  // 4294865920, and such a large unsigned value is not raised.
  const Case cases[] = {
      {40, 30, 80, 4800},  // 2400 is raised to the minimum
      {41, 30, 84, 4800},  // lines padded to 4 bytes
      {80, 60, 160, 160 * 60},
      {176, 144, 352, 352 * 144},
      {640, 480, 1280, 1280 * 480},
      {352, -144, 704, static_cast<DWORD>(0x100000000ull - 704 * 144)},  // kept modulo 2^32
      {4094, 2, 8188, 8188 * 2},                                         // the widest format
      {40, 32767, 80, 80 * 32767},                                       // the tallest format
      {40, -32768, 80, static_cast<DWORD>(0x100000000ull - 80 * 32768)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetFormat(Header(c.width, c.height)), DV_ERR_OK) << c.width;
    EXPECT_EQ(DriverState.CaptureStride, c.stride) << c.width;
    EXPECT_EQ(Value(DriverState.CaptureFormat.biSizeImage), c.sizeImage) << c.width;
    // Setting a format also resets the destination rectangle to span it. Heights up to 32767 and
    // down to -32768 fit its 16-bit bottom, and a negative height gives a negative bottom.
    EXPECT_TRUE(DriverState.CaptureDestRect == (RECT{0, 0, static_cast<INT16>(c.width), static_cast<INT16>(c.height)}));
    ASSERT_EQ(Rect(videoIn_, DVM_DST_RECT, VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_CURRENT), DV_ERR_OK);
    EXPECT_TRUE(RectOut() == DriverState.CaptureDestRect);
  }
  // 176 pixels of 24 bits are 528 bytes, already a multiple of four, so nothing is added.
  EXPECT_EQ(LineSize(176, 24), 528);
}

TEST_F(FormatsTest, RefusedFormatsChangeNothingAndAnswerInTheOrderOfTheChecks) {
  ASSERT_EQ(SetFormat(Header(176, 144)), DV_ERR_OK);
  // Taken after a valid format is in place, so a refused call that cleared or partly wrote the
  // record would show up. The bytes include the padding.
  const std::vector<BYTE> before = StateBytes();
  struct Case {
    BITMAPINFOHEADER header;
    DWORD size;
    DWORD answer;
    const char* what;
  };
  BITMAPINFOHEADER badSize = Header(320, 240);
  badSize.biSize = 41;
  BITMAPINFOHEADER planes = Header(320, 240);
  planes.biPlanes = 2;
  BITMAPINFOHEADER compressed = Header(320, 240);
  compressed.biCompression = 1;
  // Breaks two rules at once, so the answer reveals which check runs first: the claimed size, then
  // biSize, then the planes.
  BITMAPINFOHEADER everything = badSize;
  everything.biPlanes = 0;
  BITMAPINFOHEADER sizeHighWord = Header(320, 240);
  // The low word is 0x28, which is 40, so a comparison of 16 bits would wrongly pass. The
  // compression value below does the same with a low word of zero.
  sizeHighWord.biSize = 0x10028;
  BITMAPINFOHEADER compressionHighWord = Header(320, 240);
  compressionHighWord.biCompression = 0x10000;
  // Width 4095 is the first one refused: 4095 * 16 bits plus the usual 31 for rounding up to 32
  // bits is 65551, past 65535, while 4094 gives exactly 65535. Heights 32768 and -32769 likewise
  // lie one step beyond the 16-bit range.
  const Case cases[] = {
      {Header(320, 240), 39, DV_ERR_SIZEFIELD, "size 39"},
      {everything, 39, DV_ERR_SIZEFIELD, "size checked first"},
      {badSize, 40, DV_ERR_PARAM2, "biSize 41"},
      {everything, 40, DV_ERR_PARAM2, "biSize before planes"},
      {sizeHighWord, 40, DV_ERR_PARAM2, "biSize counts in all 32 bits"},
      {planes, 40, DV_ERR_BADFORMAT, "two planes"},
      {compressed, 40, DV_ERR_BADFORMAT, "compressed"},
      {compressionHighWord, 40, DV_ERR_BADFORMAT, "biCompression counts in all 32 bits"},
      {Header(320, 240, 24), 40, DV_ERR_BADFORMAT, "24 bits"},
      {Header(320, 240, 8), 40, DV_ERR_BADFORMAT, "8 bits"},
      {Header(4095, 2), 40, DV_ERR_BADFORMAT, "line size past 16 bits"},
      {Header(-320, 240), 40, DV_ERR_BADFORMAT, "negative width"},
      // 80 x 53693984 and 80 x -214741472 wrap to 551424 bytes, while the rectangle's 16-bit
      // bottom asks the engine for 20000 lines of 80 bytes.
      {Header(40, 53693984), 40, DV_ERR_BADFORMAT, "image size wraps below the rectangle"},
      {Header(40, -214741472), 40, DV_ERR_BADFORMAT, "negative height whose image size wraps"},
      {Header(40, 32768), 40, DV_ERR_BADFORMAT, "height past the rectangle's bottom"},
      {Header(40, -32769), 40, DV_ERR_BADFORMAT, "depth past the rectangle's bottom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetFormat(c.header, c.size), c.answer) << c.what;
    // Checked after each case and not once at the end, so a failure names the header that caused
    // the change.
    EXPECT_EQ(StateBytes(), before) << c.what;
  }
  // Only the low 16 bits of the size count.
  EXPECT_EQ(SetFormat(Header(320, 240), 0x10028), DV_ERR_OK);
  // As a full value this exceeds 40, but its low word is 39, and that is one byte short.
  EXPECT_EQ(SetFormat(Header(320, 240), 0x10027), DV_ERR_SIZEFIELD);
}

TEST_F(FormatsTest, TheEngineHearsOfTheSizeOnlyWhileTheUnitIsReady) {
  ASSERT_EQ(SetFormat(Header(320, 240)), DV_ERR_OK);
  EXPECT_TRUE(display.EngineCommands().empty());
  // The readiness flag and the screen device context are set by hand, without bringing up the
  // capture unit; the context is released at the end of the test.
  DriverState.ScreenDC = GetDC(0);
  DriverState.CaptureUnitReady = 1;
  ASSERT_EQ(SetFormat(Header(160, 120)), DV_ERR_OK);
  auto command = display.LastCommand(engine::kSetCaptureSize);
  // Fatal when no command was recorded, because the optional is dereferenced right below.
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->In(engine::kWidth), 160u);
  EXPECT_EQ(command->In(engine::kHeight), 120u);
  display.AnswerCommand(engine::kSetCaptureSize, 0);  // a refusal is not reported
  EXPECT_EQ(SetFormat(Header(640, 480)), DV_ERR_OK);
  // The new width is stored even though the scripted engine answered 0 to the size command.
  EXPECT_EQ(Value(DriverState.CaptureFormat.biWidth), 640);
  ReleaseDC(0, DriverState.ScreenDC);
}

TEST_F(FormatsTest, FormatMessageFlags) {
  ASSERT_EQ(SetFormat(Header(176, 144)), DV_ERR_OK);
  struct Case {
    DWORD flags;
    DWORD answer;
  };
  // The size query takes precedence when it is combined with a get, as 0x2001 shows. A query of
  // 0x8000 needs a set or get bit beside it, and 0x12000 is refused for the bit above the low
  // word, although its low word is a plain get.
  const Case cases[] = {
      {VIDEO_CONFIGURE_QUERYSIZE, DV_ERR_OK},
      {0x2001, DV_ERR_OK},
      {0x2000, DV_ERR_OK},
      {0x2010, DV_ERR_OK},
      {0x9000, DV_ERR_OK},
      {0xA000, DV_ERR_OK},
      {0x8000, DV_ERR_NOTSUPPORTED},
      {0x2040, DV_ERR_NOTSUPPORTED},
      {0x12000, DV_ERR_NOTSUPPORTED},
      {0, DV_ERR_NOTSUPPORTED},
  };
  for (const Case& c : cases) {
    *As<DWORD>(ret_) = 0;
    // Both outputs are cleared before each call, so what they hold afterwards comes from that
    // call.
    std::memset(data_.host, 0, 40);
    EXPECT_EQ(Format(videoIn_, c.flags), c.answer) << std::hex << c.flags;
    // The expected side effects are derived from the flags: a size query writes 40 to the return
    // pointer and leaves the data alone.
    bool querySize = (c.flags & VIDEO_CONFIGURE_QUERYSIZE) != 0;
    EXPECT_EQ(*As<DWORD>(ret_), querySize ? 40u : 0u) << std::hex << c.flags;
    // Only a plain get copies the header out. For 0xA000 the masked value is 0xA000 and not
    // 0x2000, so the answer is success but the data block has to stay zero.
    bool get = c.answer == DV_ERR_OK && !querySize && (c.flags & 0xF000) == VIDEO_CONFIGURE_GET;
    EXPECT_EQ(std::memcmp(data_.host, &DriverState.CaptureFormat, 40) == 0, get) << std::hex << c.flags;
  }
  // The external-in channel has no format; palettes are not served.
  for (DWORD flags : {DWORD{0x0001}, DWORD{0x2000}, DWORD{0x1000}}) {
    EXPECT_EQ(Format(extIn_, flags), DV_ERR_NOTSUPPORTED);
    EXPECT_EQ(Format(videoIn_, flags, DVM_PALETTE), DV_ERR_NOTSUPPORTED);
    EXPECT_EQ(Format(videoIn_, flags, DVM_PALETTERGB555), DV_ERR_NOTSUPPORTED);
  }
  As<VIDEOCONFIGPARMS>(parms_)->dwSize1 = 39;
  // The size rule holds for a get as well: a buffer declared as 39 bytes is refused.
  EXPECT_EQ(Format(videoIn_, VIDEO_CONFIGURE_GET), DV_ERR_SIZEFIELD);
  // Both set forms store the caller's header.
  for (DWORD flags : {VIDEO_CONFIGURE_SET, VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_CURRENT}) {
    // Goes back to another width before each form, so the value 320 below cannot be left over from
    // the previous pass.
    ASSERT_EQ(SetFormat(Header(176, 144)), DV_ERR_OK);
    BITMAPINFOHEADER h = Header(320, 240);
    std::memcpy(data_.host, &h, sizeof h);
    // Sent directly, since SetFormat uses only the plain set flag.
    EXPECT_EQ(Format(videoIn_, flags), DV_ERR_OK) << std::hex << flags;
    EXPECT_EQ(Value(DriverState.CaptureFormat.biWidth), 320) << std::hex << flags;
  }
}

// The parameter block is spoiled step by step and never restored, so each later call also meets
// the earlier damage. That shows which fields a request looks at and in what order.
TEST_F(FormatsTest, FormatMessageRefusesPointersItCannotUse) {
  auto* p = As<VIDEOCONFIGPARMS>(parms_);
  EXPECT_EQ(Send(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_QUERYSIZE, 0), static_cast<LRESULT>(DV_ERR_PARAM1));
  EXPECT_EQ(Send(videoIn_, DVM_FORMAT, VIDEO_CONFIGURE_SET, 0), static_cast<LRESULT>(DV_ERR_PARAM1));
  p->lpdwReturn = kNullFarPtr;
  EXPECT_EQ(Format(videoIn_, VIDEO_CONFIGURE_QUERYSIZE), DV_ERR_PARAM1);
  // A selector that names no block, as opposed to the null pointer above; both have to give the
  // same answer.
  p->lpdwReturn = MakeFarPtr(0x7FFF, 0);
  EXPECT_EQ(Format(videoIn_, VIDEO_CONFIGURE_QUERYSIZE), DV_ERR_PARAM1);
  p->lpData1 = kNullFarPtr;
  // The return pointer is still unusable here, yet the complaint is about the data: a set or get
  // does not look at the return pointer.
  EXPECT_EQ(Format(videoIn_, VIDEO_CONFIGURE_SET), DV_ERR_PARAM2);
  EXPECT_EQ(Format(videoIn_, VIDEO_CONFIGURE_GET), DV_ERR_PARAM2);
  win16::Block shortData = Client(39);
  p->lpData1 = shortData.base;
  EXPECT_EQ(Format(videoIn_, VIDEO_CONFIGURE_GET), DV_ERR_PARAM2);  // 40 bytes asked, 39 there
  p->dwSize1 = 39;
  // Now the 39-byte block is as long as claimed, but the claimed size is itself too small, so the
  // answer changes from a bad pointer to a bad size.
  EXPECT_EQ(Format(videoIn_, VIDEO_CONFIGURE_GET), DV_ERR_SIZEFIELD);
  EXPECT_EQ(Format(videoIn_, 0x9000), DV_ERR_OK);  // a query reads nothing
}

TEST_F(FormatsTest, SourceFormatChecksAndSourceRectangle) {
  BITMAPINFOHEADER planes = Header(320, 240);
  planes.biPlanes = 2;
  BITMAPINFOHEADER compressed = Header(320, 240);
  compressed.biCompression = 3;
  // The source format answers a wrong plane count or compression with DV_ERR_PARAM2, where the
  // capture format gives DV_ERR_BADFORMAT. The call with size 39 shows that the size is checked
  // first here too.
  EXPECT_EQ(SetSourceFormat(&planes, 40), DV_ERR_PARAM2);
  EXPECT_EQ(SetSourceFormat(&compressed, 40), DV_ERR_PARAM2);
  EXPECT_EQ(SetSourceFormat(&planes, 39), DV_ERR_SIZEFIELD);
  BITMAPINFOHEADER good = Header(370, 275);
  // Non-zero values late in the header make the byte comparison below catch a copy that stops
  // short or skips fields.
  good.biXPelsPerMeter = 3;
  good.biClrImportant = 5;  // the last field of the header
  ASSERT_EQ(SetSourceFormat(&good, 40), DV_ERR_OK);
  EXPECT_EQ(std::memcmp(&DriverState.SourceFormat, &good, sizeof good), 0);
  ASSERT_EQ(Rect(videoIn_, DVM_SRC_RECT, VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_CURRENT), DV_ERR_OK);
  // Nobody set this rectangle explicitly; it follows from the 370 by 275 source format stored just
  // before.
  EXPECT_TRUE(RectOut() == (RECT{0, 0, 370, 275}));
  EXPECT_EQ(Rect(videoIn_, DVM_SRC_RECT, VIDEO_CONFIGURE_SET, RECT{0, 0, 370, 275}), DV_ERR_OK);
  EXPECT_EQ(Rect(videoIn_, DVM_SRC_RECT, VIDEO_CONFIGURE_SET, RECT{0, 0, 320, 240}), DV_ERR_PARAM1);
}

TEST_F(FormatsTest, ExternalInDestinationFollowsTheStandard) {
  struct Case {
    LONG width, height;
    RECT rect;
    DWORD answer;
  };
  // The same rectangle can be right or wrong depending on the stored size: 320 by 240 is accepted
  // for one standard and refused when the state holds 370 by 275. A shifted rectangle of the
  // correct extent is refused as well.
  const Case cases[] = {
      {320, 240, {0, 0, 320, 240}, DV_ERR_OK},      {370, 275, {0, 0, 320, 240}, DV_ERR_PARAM1},
      {370, 275, {0, 0, 370, 275}, DV_ERR_OK},      {320, 240, {10, 0, 330, 240}, DV_ERR_PARAM1},
      {370, 275, {10, 0, 380, 275}, DV_ERR_PARAM1}, {320, 240, {0, 1, 320, 241}, DV_ERR_PARAM1},
  };
  for (const Case& c : cases) {
    DriverState.ExtInWidth = c.width;
    DriverState.ExtInHeight = c.height;
    // Emptied before each case, so a refused rectangle that was stored anyway would differ from
    // the expected empty one.
    DriverState.ExtInDestRect = RECT{};
    EXPECT_EQ(Rect(extIn_, DVM_DST_RECT, VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_CURRENT, c.rect), c.answer);
    EXPECT_TRUE(DriverState.ExtInDestRect == (c.answer == DV_ERR_OK ? c.rect : RECT{}));
  }
}

TEST_F(FormatsTest, RectangleFlagsAndChannels) {
  ASSERT_EQ(SetFormat(Header(176, 144)), DV_ERR_OK);
  struct Case {
    DWORD flags;
    DWORD answer;
    RECT out;
  };
  // Rect writes this into client memory before each call, so finding it there afterwards proves
  // that a refused get wrote nothing.
  const RECT unchanged = {1, 2, 3, 4};
  // A get has to say which rectangle it wants: 0x2010 gives the current one, 0x2040 gives 32 by 32
  // and 0x2080 gives 1024 by 768. A bare 0x2000 is refused, although the format message accepts
  // it, and so are the query forms.
  const Case cases[] = {
      {0x2010, DV_ERR_OK, {0, 0, 176, 144}},     {0x2040, DV_ERR_OK, {0, 0, 32, 32}},
      {0x2080, DV_ERR_OK, {0, 0, 1024, 768}},    {0x2000, DV_ERR_NOTSUPPORTED, unchanged},
      {0x8000, DV_ERR_NOTSUPPORTED, unchanged},  {0xA010, DV_ERR_NOTSUPPORTED, unchanged},
      {0x12010, DV_ERR_NOTSUPPORTED, unchanged}, {0x9000, DV_ERR_NOTSUPPORTED, unchanged},
      {0xA000, DV_ERR_NOTSUPPORTED, unchanged},  {0x9010, DV_ERR_NOTSUPPORTED, unchanged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rect(videoIn_, DVM_DST_RECT, c.flags, unchanged), c.answer) << std::hex << c.flags;
    EXPECT_TRUE(RectOut() == c.out) << std::hex << c.flags;
  }
  // The external-in channel has no source rectangle, whatever the flags; a null one is 11 first.
  for (DWORD flags : {DWORD{0x1000}, DWORD{0x2010}, DWORD{0x2040}, DWORD{0}}) {
    EXPECT_EQ(Rect(extIn_, DVM_SRC_RECT, flags), DV_ERR_NOTSUPPORTED);
  }
  EXPECT_EQ(Send(extIn_, DVM_SRC_RECT, 0, 0x2010), static_cast<LRESULT>(DV_ERR_PARAM1));
  // Channels of other types have no rectangles.
  for (DWORD type : {VIDEO_EXTERNALOUT, VIDEO_OUT}) {
    DWORD other = MakeInstance(type);
    // Both messages are tried on each type, so neither the source nor the destination branch may
    // let such a channel through.
    for (UINT msg : {DVM_SRC_RECT, DVM_DST_RECT}) {
      EXPECT_EQ(Rect(other, msg, VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_CURRENT, unchanged), DV_ERR_NOTSUPPORTED)
          << type << " " << msg;
      EXPECT_TRUE(RectOut() == unchanged);
    }
  }
  // The selector names no block, so the address has to be refused before anything is written to
  // it.
  EXPECT_EQ(Send(videoIn_, DVM_DST_RECT, static_cast<LPARAM>(MakeFarPtr(0x7FFF, 0)), 0x2010),
            static_cast<LRESULT>(DV_ERR_PARAM1));
  // The destination must span the capture format.
  EXPECT_EQ(Rect(videoIn_, DVM_DST_RECT, VIDEO_CONFIGURE_SET, RECT{0, 0, 160, 120}), DV_ERR_PARAM1);
  // The counterpart to the refusal above: the exact span of the 176 by 144 format is accepted.
  EXPECT_EQ(Rect(videoIn_, DVM_DST_RECT, VIDEO_CONFIGURE_SET, RECT{0, 0, 176, 144}), DV_ERR_OK);
}

TEST_F(FormatsTest, VideoInRectanglesSpanTheirFormatFromTheOrigin) {
  ASSERT_EQ(SetFormat(Header(176, 144)), DV_ERR_OK);
  BITMAPINFOHEADER source = Header(370, 275);
  ASSERT_EQ(SetSourceFormat(&source, 40), DV_ERR_OK);
  // One direction of the test: the message, the extent its format prescribes, and a pointer to the
  // live field in DriverState, so that reading through it after a call shows what was stored.
  struct Side {
    UINT msg;
    INT16 width, height;
    const RECT* field;
  };
  const Side sides[] = {{DVM_SRC_RECT, 370, 275, &DriverState.CaptureSourceRect},
                        {DVM_DST_RECT, 176, 144, &DriverState.CaptureDestRect}};
  for (const Side& side : sides) {
    const INT16 w = side.width, h = side.height;
    struct Case {
      RECT rect;
      DWORD answer;
    };
    // Each refused rectangle is one unit off: a moved edge, a shift of the whole, or an extent too
    // small or too large. The casts are needed because w + 1 is an int, which braces will not
    // narrow to a 16-bit field.
    const Case cases[] = {
        {{1, 0, w, h}, DV_ERR_PARAM1},
        {{0, 1, w, h}, DV_ERR_PARAM1},
        {{1, 1, static_cast<INT16>(w + 1), static_cast<INT16>(h + 1)}, DV_ERR_PARAM1},
        {{0, 0, static_cast<INT16>(w - 1), h}, DV_ERR_PARAM1},
        {{0, 0, w, static_cast<INT16>(h - 1)}, DV_ERR_PARAM1},
        {{0, 0, static_cast<INT16>(w + 1), h}, DV_ERR_PARAM1},
        {{0, 0, w, static_cast<INT16>(h + 1)}, DV_ERR_PARAM1},
        {{0, 0, w, h}, DV_ERR_OK},
    };
    for (const Case& c : cases) {
      // A copy and not a reference, because the pointer leads to state that the next call may
      // change.
      const RECT before = *side.field;
      EXPECT_EQ(Rect(videoIn_, side.msg, VIDEO_CONFIGURE_SET, c.rect), c.answer)
          << side.msg << ": " << c.rect.left << " " << c.rect.top << " " << c.rect.right << " " << c.rect.bottom;
      EXPECT_TRUE(*side.field == (c.answer == DV_ERR_OK ? c.rect : before));
    }
  }
  // The getters give the stored rectangles.
  DriverState.CaptureSourceRect = RECT{1, 2, 3, 4};
  DriverState.ExtInDestRect = RECT{5, 6, 7, 8};
  RECT r{};
  EXPECT_EQ(GetCaptureSourceRect(&r), DV_ERR_OK);
  EXPECT_TRUE(r == DriverState.CaptureSourceRect);
  EXPECT_EQ(GetExtInDestRect(&r), DV_ERR_OK);
  EXPECT_TRUE(r == DriverState.ExtInDestRect);
}

TEST_F(FormatsTest, ModeTable) {
  EXPECT_EQ(CaptureModeTable[0].Width, 40u);
  EXPECT_STREQ(CaptureModeTable[4].Suffix, "QCIF");
  EXPECT_STREQ(CaptureModeTable[9].Suffix, "CIF");
  EXPECT_EQ(CaptureModeTable[17].Height, 480u);
  for (const CaptureMode& m : CaptureModeTable) {
    // Twice the width with no padding means that each 16-bit line already ends on a four-byte
    // boundary, as with 176 pixels and 352 bytes.
    EXPECT_EQ(LineSize(static_cast<LONG>(m.Width), 16), 2 * m.Width);  // all exactly twice the width
    bool square = std::strcmp(m.Suffix, "") == 0;
    if (square) {
      // A 4:3 shape tested without division: 640 by 480 gives 1920 on both sides, while 176 by 144
      // would give 528 against 576.
      EXPECT_EQ(m.Width * 3, m.Height * 4) << m.Width;
    }
  }
}

}  // namespace
