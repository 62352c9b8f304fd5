// The 16-bit Windows and Video for Windows types, numbers and structure layouts that the driver
// module and its platform agree on. Every structure here has the exact byte layout of the 16-bit
// platform: packed, little-endian, sizes and offsets asserted below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The packed structures below are laid directly over segment bytes (FarPtrTo casts the resolved
// address), so on a big-endian host each WORD and DWORD read through them would come out
// byte-swapped. The build stops here instead.
static_assert(std::endian::native == std::endian::little, "the 16-bit layouts assume a little-endian host");

// Data a module places in a named section of its file, which the loader reads whole: exactly its
// bytes, without the red zones clang's AddressSanitizer would put after a global.
#if defined(__clang__)
#define WIN16_MODULE_SECTION(name) [[gnu::section(name), gnu::used, clang::no_sanitize("address")]]
#else
// gnu::used keeps the data in the object file even when no code in the module refers to it;
// otherwise the compiler could drop a static that only the loader reads.
#define WIN16_MODULE_SECTION(name) [[gnu::section(name), gnu::used]]
#endif

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint16_t;
using WPARAM = std::uint16_t;
using BOOL = std::int16_t;
using INT16 = std::int16_t;
using LONG = std::int32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using HANDLE = std::uint16_t;
using HWND = std::uint16_t;
using HDC = std::uint16_t;
using HINSTANCE = std::uint16_t;
using HLOCAL = std::uint16_t;
using HDRVR = std::uint16_t;
using HTASK = std::uint16_t;
using HKEY = std::uint32_t;
using FOURCC = std::uint32_t;
// A 16:16 far pointer held as a number: selector in the high word, offset in the low word.
using FARPTR = std::uint32_t;

// Selector 0 with offset 0. A value with selector 0 need not equal it: MAKEINTRESOURCE(101) is
// 0x00000065, which is a number and not an address.
constexpr FARPTR kNullFarPtr = 0;
constexpr WORD SelectorOf(FARPTR p) { return static_cast<WORD>(p >> 16); }
constexpr WORD OffsetOf(FARPTR p) { return static_cast<WORD>(p & 0xFFFF); }
// The selector is widened before the shift, because a WORD would promote to signed int and a
// selector of 0x8000 or more would reach the sign bit. MakeFarPtr(0x0087, 0x1234) gives
// 0x00871234. Plain addition that carries out of the offset raises the selector by 1, not by
// kSelectorIncrement, so use win16::HugeAdd to cross a 64 KB boundary.
constexpr FARPTR MakeFarPtr(WORD selector, WORD offset) { return (DWORD{selector} << 16) | offset; }
constexpr WORD LoWord(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HiWord(DWORD v) { return static_cast<WORD>(v >> 16); }
// Takes the low word first, the reverse of MakeFarPtr: MakeLong(0x1234, 0x0087) is also
// 0x00871234.
constexpr DWORD MakeLong(WORD lo, WORD hi) { return (DWORD{hi} << 16) | lo; }
constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
  // Each character passes through BYTE first, so that a negative char is not sign-extended over
  // the bytes above it. The first character lands in the lowest byte and thus comes first in
  // memory.
  return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}

constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr FOURCC FOURCC_VCAP = MakeFourCC('v', 'c', 'a', 'p');
// Pins the byte order: 'v' is 0x76 in the lowest byte, 'p' is 0x70 in the highest.
static_assert(FOURCC_VCAP == 0x70616376);

// Installable-driver messages.
constexpr UINT DRV_LOAD = 1, DRV_ENABLE = 2, DRV_OPEN = 3, DRV_CLOSE = 4, DRV_DISABLE = 5, DRV_FREE = 6,
               DRV_CONFIGURE = 7, DRV_QUERYCONFIGURE = 8, DRV_INSTALL = 9, DRV_REMOVE = 10, DRV_EXITSESSION = 11,
               DRV_USER = 0x4000;

// Video messages.
constexpr UINT DVM_START = 0x4000;
// DVM_GETERRORTEXT has the same value as DVM_START and DRV_USER, so one switch cannot hold cases
// for two of them.
constexpr UINT DVM_GETERRORTEXT = 0x4000, DVM_GETVIDEOAPIVER = 0x4001, DVM_DIALOG = 0x4064,
               DVM_CONFIGURESTORAGE = 0x4065, DVM_GET_CHANNEL_CAPS = 0x4066, DVM_UPDATE = 0x4067, DVM_FRAME = 0x40C8;
constexpr UINT DVM_STREAM_ADDBUFFER = 0x412C, DVM_STREAM_FINI = 0x412D, DVM_STREAM_GETERROR = 0x412E,
               DVM_STREAM_GETPOSITION = 0x412F, DVM_STREAM_INIT = 0x4130, DVM_STREAM_PREPAREHEADER = 0x4131,
               DVM_STREAM_RESET = 0x4132, DVM_STREAM_START = 0x4133, DVM_STREAM_STOP = 0x4134,
               DVM_STREAM_UNPREPAREHEADER = 0x4135;
// The upper bound of the stream range, not a message of its own; the last one named here is
// 0x4135.
constexpr UINT DVM_STREAM_LAST = 0x418F;
// These lie below DVM_START, so a range test that starts there misses them.
constexpr UINT DVM_PALETTE = 0x1001, DVM_FORMAT = 0x1002, DVM_PALETTERGB555 = 0x1003, DVM_SRC_RECT = 0x1004,
               DVM_DST_RECT = 0x1005;

// Separate bits, meant to be combined: VIDEO_CONFIGURE_GET with VIDEO_CONFIGURE_CURRENT is 0x2010.
constexpr DWORD VIDEO_CONFIGURE_QUERYSIZE = 0x0001, VIDEO_CONFIGURE_CURRENT = 0x0010, VIDEO_CONFIGURE_NOMINAL = 0x0020,
                VIDEO_CONFIGURE_MIN = 0x0040, VIDEO_CONFIGURE_MAX = 0x0080, VIDEO_CONFIGURE_SET = 0x1000,
                VIDEO_CONFIGURE_GET = 0x2000, VIDEO_CONFIGURE_QUERY = 0x8000;
// The same bit as VIDEO_CONFIGURE_CURRENT; which one is meant depends on the message that carries
// the flags.
constexpr DWORD VIDEO_DLG_QUERY = 0x0010;
constexpr DWORD VIDEO_EXTERNALIN = 1, VIDEO_EXTERNALOUT = 2, VIDEO_IN = 4, VIDEO_OUT = 8;
constexpr DWORD VIDEOAPIVERSION = 4;

// VfW error codes.
constexpr DWORD DV_ERR_OK = 0, DV_ERR_NONSPECIFIC = 1, DV_ERR_BADFORMAT = 2, DV_ERR_STILLPLAYING = 3,
                DV_ERR_UNPREPARED = 4, DV_ERR_SYNC = 5, DV_ERR_TOOMANYCHANNELS = 6, DV_ERR_NOTDETECTED = 7,
                DV_ERR_BADINSTALL = 8, DV_ERR_CREATEPALETTE = 9, DV_ERR_SIZEFIELD = 10, DV_ERR_PARAM1 = 11,
                DV_ERR_PARAM2 = 12, DV_ERR_CONFIG1 = 13, DV_ERR_CONFIG2 = 14, DV_ERR_FLAGS = 15,
                DV_ERR_NOTSUPPORTED = 17, DV_ERR_NOMEM = 18, DV_ERR_ALLOCATED = 19, DV_ERR_BADDEVICEID = 20,
                DV_ERR_INVALHANDLE = 21, DV_ERR_BADERRNUM = 22, DV_ERR_NO_BUFFERS = 23;

// VIDEOHDR flags.
constexpr DWORD VHDR_DONE = 1, VHDR_PREPARED = 2, VHDR_INQUEUE = 4, VHDR_KEYFRAME = 8;

// Channel capabilities.
constexpr DWORD VCAPS_OVERLAY = 1, VCAPS_SRC_CAN_CLIP = 2, VCAPS_DST_CAN_CLIP = 4, VCAPS_CAN_SCALE = 8;

// Client callbacks.
constexpr UINT MM_DRVM_OPEN = 0x3D0, MM_DRVM_CLOSE = 0x3D1, MM_DRVM_DATA = 0x3D2, MM_DRVM_ERROR = 0x3D3;
// Each is the matching DCB_ type shifted into the high word: HiWord(CALLBACK_FUNCTION) is 3,
// DCB_FUNCTION. Compare the whole type, since CALLBACK_FUNCTION contains the bits of both others
// and a single-bit test for CALLBACK_WINDOW would accept it too.
constexpr DWORD CALLBACK_WINDOW = 0x00010000, CALLBACK_TASK = 0x00020000, CALLBACK_FUNCTION = 0x00030000;
// The type is a number in the low three bits and DCB_NOSWITCH a flag above them, so mask before
// comparing: 0x0B & DCB_TYPEMASK is 3, DCB_FUNCTION.
constexpr UINT DCB_NULL = 0, DCB_WINDOW = 1, DCB_TASK = 2, DCB_FUNCTION = 3, DCB_TYPEMASK = 7, DCB_NOSWITCH = 8;

constexpr WORD TIME_MS = 1;
constexpr DWORD BI_RGB = 0;

// KERNEL.
constexpr UINT LMEM_FIXED = 0, LMEM_ZEROINIT = 0x40;
constexpr LONG ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_MORE_DATA = 234;
constexpr DWORD REG_SZ = 1;

#pragma pack(push, 1)

// Packing also gives these structures alignment 1, which FarPtrTo requires. Edges are signed, and
// a width may not fit an INT16: from -20000 to 20000 is 40000.
struct RECT {
  INT16 left, top, right, bottom;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Positive for an image stored bottom row first.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct VIDEOHDR {
  // A buffer may be larger than one segment: 320 x 240 at 8 bits is 76800 bytes, which
  // win16::Resolve refuses and win16::ResolveHuge can follow across tiles.
  FARPTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesUsed;
  DWORD dwTimeCaptured;
  DWORD dwUser;
  // A combination of VHDR_ bits, such as VHDR_PREPARED with VHDR_INQUEUE, which is 6.
  DWORD dwFlags;
  DWORD dwReserved[4];
};

struct VIDEO_OPEN_PARMS {
  DWORD dwSize;
  FOURCC fccType;
  FOURCC fccComp;
  DWORD dwVersion;
  DWORD dwFlags;
  DWORD dwError;
  FARPTR pV1Reserved;
  FARPTR pV2Reserved;
  DWORD dnDevNode;
};

struct VIDEO_STREAM_INIT_PARMS {
  // The time between frames, not a rate: 15 frames a second is about 66667.
  DWORD dwMicroSecPerFrame;
  // A window, a task or a far pointer to a function, as the CALLBACK_ type in dwFlags says.
  DWORD dwCallback;
  DWORD dwCallbackInst;
  DWORD dwFlags;
  DWORD hVideo;
};

struct VIDEO_GETERRORTEXT_PARMS {
  DWORD dwError;
  FARPTR lpText;
  DWORD dwLength;
};

struct VIDEOCONFIGPARMS {
  // The DWORD it points to may be misaligned in the client's memory, so store through
  // win16::WriteDword.
  FARPTR lpdwReturn;
  FARPTR lpData1;
  DWORD dwSize1;
  FARPTR lpData2;
  DWORD dwSize2;
};

struct CHANNEL_CAPS {
  DWORD dwFlags;
  DWORD dwSrcRectXMod;
  DWORD dwSrcRectYMod;
  DWORD dwSrcRectWidthMod;
  DWORD dwSrcRectHeightMod;
  DWORD dwDstRectXMod;
  DWORD dwDstRectYMod;
  DWORD dwDstRectWidthMod;
  DWORD dwDstRectHeightMod;
};

struct MMTIME {
  WORD wType;
  // The members share the same four bytes, so a value means nothing without wType: TIME_MS goes
  // with ms.
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
  } u;
  BYTE pad[2];  // the union's other members are up to 6 bytes long
};

#pragma pack(pop)

static_assert(sizeof(RECT) == 8 && offsetof(RECT, top) == 2 && offsetof(RECT, right) == 4 &&
              offsetof(RECT, bottom) == 6);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
// Offsets are checked besides the size, because swapping two fields of equal width, such as
// biWidth and biHeight, leaves sizeof unchanged.
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4 && offsetof(BITMAPINFOHEADER, biHeight) == 8 &&
              offsetof(BITMAPINFOHEADER, biPlanes) == 12 && offsetof(BITMAPINFOHEADER, biBitCount) == 14 &&
              offsetof(BITMAPINFOHEADER, biCompression) == 16 && offsetof(BITMAPINFOHEADER, biSizeImage) == 20 &&
              offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24 && offsetof(BITMAPINFOHEADER, biYPelsPerMeter) == 28 &&
              offsetof(BITMAPINFOHEADER, biClrUsed) == 32 && offsetof(BITMAPINFOHEADER, biClrImportant) == 36);
// Six DWORD-sized fields make 24 bytes, and the four reserved DWORDs bring it to 40.
static_assert(sizeof(VIDEOHDR) == 40);
static_assert(offsetof(VIDEOHDR, dwBufferLength) == 4 && offsetof(VIDEOHDR, dwBytesUsed) == 8 &&
              offsetof(VIDEOHDR, dwTimeCaptured) == 12 && offsetof(VIDEOHDR, dwUser) == 16 &&
              offsetof(VIDEOHDR, dwFlags) == 20 && offsetof(VIDEOHDR, dwReserved) == 24);
static_assert(sizeof(VIDEO_OPEN_PARMS) == 36);
static_assert(offsetof(VIDEO_OPEN_PARMS, fccType) == 4 && offsetof(VIDEO_OPEN_PARMS, dwFlags) == 16 &&
              offsetof(VIDEO_OPEN_PARMS, dwError) == 20 && offsetof(VIDEO_OPEN_PARMS, pV1Reserved) == 24 &&
              offsetof(VIDEO_OPEN_PARMS, dnDevNode) == 32);
static_assert(sizeof(VIDEO_STREAM_INIT_PARMS) == 20);
static_assert(offsetof(VIDEO_STREAM_INIT_PARMS, dwCallback) == 4 &&
              offsetof(VIDEO_STREAM_INIT_PARMS, dwCallbackInst) == 8 &&
              offsetof(VIDEO_STREAM_INIT_PARMS, dwFlags) == 12 && offsetof(VIDEO_STREAM_INIT_PARMS, hVideo) == 16);
static_assert(sizeof(VIDEO_GETERRORTEXT_PARMS) == 12);
static_assert(offsetof(VIDEO_GETERRORTEXT_PARMS, lpText) == 4 && offsetof(VIDEO_GETERRORTEXT_PARMS, dwLength) == 8);
static_assert(sizeof(VIDEOCONFIGPARMS) == 20);
static_assert(offsetof(VIDEOCONFIGPARMS, lpData1) == 4 && offsetof(VIDEOCONFIGPARMS, dwSize1) == 8 &&
              offsetof(VIDEOCONFIGPARMS, lpData2) == 12 && offsetof(VIDEOCONFIGPARMS, dwSize2) == 16);
static_assert(sizeof(CHANNEL_CAPS) == 36 && offsetof(CHANNEL_CAPS, dwSrcRectXMod) == 4 &&
              offsetof(CHANNEL_CAPS, dwDstRectHeightMod) == 32);
// Holds only with packing: natural alignment would move u to offset 4 and grow the structure to 12
// bytes.
static_assert(sizeof(MMTIME) == 8 && offsetof(MMTIME, u) == 2);
