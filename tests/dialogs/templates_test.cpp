// The module's resources: the two dialog templates control by control, the version resource,
// the copy in the module file, and the parsers on damaged input.
#include <cstring>

#include "dialogs/dialog_fixture.h"
#include "win16/user/dialog_template.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/version_info.h"

namespace orvcap_test {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Compared as a whole value, so a style bit too many fails just as a missing one does.
constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The expected form of one control. The id is signed so that controls without an identity of their
// own can be written as -1; the comparison casts it to WORD, which gives 0xFFFF.
struct Item {
  INT16 id;
  WORD atom;
  const char* text;
  INT16 x, y, cx, cy;
  DWORD style;
};

// Order matters as well as content, because the test compares by index and Windows takes tab order
// and grouping from it. WS_GROUP on PAL and again on Composite opens a new group, so choosing a
// connector does not clear the chosen standard.
const Item kSourceItems[] = {
    {1, win16::kButtonAtom, "&OK", 115, 140, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {2, win16::kButtonAtom, "&Cancel", 59, 140, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {1000, win16::kButtonAtom, "PAL", 10, 35, 35, 10, kChild | WS_GROUP | BS_AUTORADIOBUTTON},
    {-1, win16::kButtonAtom, "Video Format", 6, 5, 84, 60, kChild | BS_GROUPBOX},
    {1001, win16::kButtonAtom, "NTSC", 10, 20, 34, 10, kChild | BS_AUTORADIOBUTTON},
    {-1, win16::kButtonAtom, "Video Connector", 95, 5, 70, 61, kChild | BS_GROUPBOX},
    {1004, win16::kButtonAtom, "Composite", 100, 20, 45, 10, kChild | WS_GROUP | BS_AUTORADIOBUTTON},
    {1005, win16::kButtonAtom, "S-Video", 100, 35, 50, 10, kChild | BS_AUTORADIOBUTTON},
    {1006, win16::kScrollBarAtom, "", 15, 84, 100, 11, kChild | SBS_HORZ},
    {-1, win16::kStaticAtom, "Contrast", 120, 85, 30, 8, kChild | WS_GROUP | SS_LEFT},
    {1007, win16::kScrollBarAtom, "", 15, 100, 100, 11, kChild | SBS_HORZ},
    {-1, win16::kStaticAtom, "Brightness", 120, 101, 38, 8, kChild | WS_GROUP | SS_LEFT},
    {1008, win16::kScrollBarAtom, "", 15, 115, 100, 11, kChild | SBS_HORZ},
    {-1, win16::kStaticAtom, "Color", 120, 115, 35, 9, kChild | WS_GROUP | SS_LEFT},
    {-1, win16::kButtonAtom, "Static", 8, 72, 157, 63, kChild | BS_GROUPBOX},
    {3, win16::kButtonAtom, "&Default", 5, 140, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {1010, win16::kButtonAtom, "Auto Detect", 10, 50, 70, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
};

// Ids 1, 2 and 3 stand for the same buttons as in the source dialog. The two image options are
// auto check boxes, so each toggles independently of the other.
const Item kFormatItems[] = {
    {1, win16::kButtonAtom, "&OK", 115, 70, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {2, win16::kButtonAtom, "&Cancel", 60, 70, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {1011, win16::kListBoxAtom, "", 5, 10, 80, 55,
     kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY},
    {-1, win16::kButtonAtom, "Image options", 90, 5, 60, 60, kChild | BS_GROUPBOX},
    {1012, win16::kButtonAtom, "Filter Video", 95, 20, 50, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
    {1013, win16::kButtonAtom, "Bob Video", 95, 35, 45, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
    {3, win16::kButtonAtom, "&Default", 5, 70, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
};

struct TemplateCase {
  WORD id;
  const char* caption;
  INT16 cx, cy;
  // A view of one of the arrays above, which have static storage and so outlive each case.
  std::span<const Item> items;
};

class TemplatesTest : public DialogTest {
 protected:
  // Finds a numbered resource of the loaded module and returns a view of its bytes, not a copy. A
  // missing resource is recorded as a failure and yields an empty span, which the parsers then
  // have to refuse. EXPECT is used because the ASSERT macros cannot return from a function that
  // has a result.
  std::span<const std::uint8_t> Data(WORD type, WORD name) {
    const win16::Resource* r =
        win16::FindModuleResource(instance_, win16::ResourceId::Number(type), win16::ResourceId::Number(name));
    EXPECT_NE(r, nullptr) << "resource " << type << "/" << name;
    return r != nullptr ? std::span<const std::uint8_t>(r->data) : std::span<const std::uint8_t>();
  }
};

TEST_F(TemplatesTest, BothTemplatesHoldEveryControlAsGivenInOrder) {
  const TemplateCase cases[] = {{101, "Video Source Settings", 174, 161, kSourceItems},
                                {103, "Video Format Settings", 169, 90, kFormatItems}};
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.caption);
    win16::DialogTemplate t;
    std::string error;
    // A failed parse ends the test here, since the fields compared below would have no meaning.
    ASSERT_TRUE(win16::ParseDialogTemplate(Data(win16::RT_DIALOG, c.id), t, error)) << error;
    EXPECT_EQ(t.style, kDialogStyle);
    EXPECT_EQ(t.exStyle, 0u);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, c.cx);
    EXPECT_EQ(t.cy, c.cy);
    EXPECT_EQ(t.caption, c.caption);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.faceName, "MS Sans Serif");
    EXPECT_TRUE(t.menu.isNumber && t.menu.number == 0) << "no menu";
    EXPECT_TRUE(t.windowClass.isNumber && t.windowClass.number == 0) << "the dialog class";
    // The count has to be settled before the loop, which indexes the parsed items by the length of
    // the expected list.
    ASSERT_EQ(t.items.size(), c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const Item& want = c.items[i];
      const win16::DialogItemTemplate& got = t.items[i];
      SCOPED_TRACE(testing::Message() << "item " << i << " " << want.text);
      EXPECT_EQ(got.id, static_cast<WORD>(want.id));
      EXPECT_TRUE(got.windowClass.isNumber);
      EXPECT_EQ(win16::ClassAtom(got.windowClass), want.atom);
      // The text has to be a string and not a resource number, even for the scroll bars and the
      // list box, whose text is empty.
      EXPECT_FALSE(got.text.isNumber);
      EXPECT_EQ(got.text.text, want.text);
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.cx, want.cx);
      EXPECT_EQ(got.cy, want.cy);
      EXPECT_EQ(got.style, want.style) << std::hex << got.style;
      EXPECT_EQ(got.exStyle, 0u);
    }
  }
}

TEST_F(TemplatesTest, TheVersionResourceNamesTheDriver) {
  win16::VersionInfo info;
  std::string error;
  ASSERT_TRUE(win16::ParseVersionInfo(Data(win16::RT_VERSION, 1), info, error)) << error;
  // Fatal on a mismatch, because the loop below indexes three entries.
  ASSERT_EQ(info.strings.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {{"FileDescription", "Video For Windows Capture Driver"},
                                                          {"OriginalFilename", "ORVCAP.DRV"},
                                                          {"InternalName", "ORVCAP"}};
  for (std::size_t i = 0; i < 3; ++i) {
    // The table name is the language and code page in hexadecimal: 0409, then 04e4, which is 1252.
    // The translation entry checked below holds the same pair, with the language in its low word.
    EXPECT_EQ(info.strings[i].table, "040904e4");
    EXPECT_EQ(info.strings[i].key, expected[i].first);
    EXPECT_EQ(info.strings[i].value, expected[i].second);
  }
  EXPECT_EQ(info.translations, std::vector<DWORD>{MakeLong(0x0409, 1252)});
}

// Reads the resources from the built module file and compares them byte for byte with those of the
// module started in this process, so the two copies cannot drift apart unnoticed.
TEST_F(TemplatesTest, TheModuleFileCarriesTheSameResources) {
  win16::ModuleInfo info;
  std::string error;
  ASSERT_TRUE(win16::ReadModuleInfo(ORVCAP_BIN_DIR "/orvcap.drv", info, error)) << error;
  std::vector<win16::Resource> fromFile;
  ASSERT_TRUE(win16::ParseResourceFile(info.resources, fromFile, error)) << error;
  ASSERT_EQ(fromFile.size(), 3u);
  for (const win16::Resource& r : fromFile) {
    // Looked up by type and name, so the order of the resources in the file does not matter.
    const win16::Resource* inMemory = win16::FindModuleResource(instance_, r.type, r.name);
    ASSERT_NE(inMemory, nullptr) << r.type.Describe() << "/" << r.name.Describe();
    EXPECT_EQ(inMemory->data, r.data);
    EXPECT_EQ(r.language, 0x0409);
  }
}

// Every truncation of the module's resource file, dialog templates and version resource is either
// refused or read only as far as it goes (the sanitizers see any read past the end).
TEST_F(TemplatesTest, TruncatedResourcesAreRefusedWithoutReadingPastTheEnd) {
  win16::ModuleInfo info;
  std::string error;
  ASSERT_TRUE(win16::ReadModuleInfo(ORVCAP_BIN_DIR "/orvcap.drv", info, error)) << error;
  const std::vector<std::uint8_t>& all = info.resources;
  std::vector<win16::Resource> parsed;
  for (std::size_t n = 1; n < all.size(); ++n) {
    // Each cut is copied into a vector of its own with exactly n bytes. A view into the full data
    // would hide an overrun, since the bytes behind the cut would still be there to read.
    std::vector<std::uint8_t> cut(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    if (win16::ParseResourceFile(cut, parsed, error)) {
      // A cut that falls between two records can leave a well-formed shorter file, so success is
      // allowed, but the whole file holds three resources and a shortened one has to give fewer.
      EXPECT_LT(parsed.size(), 3u) << n;
    }
  }
  for (WORD id : {WORD{101}, WORD{103}}) {
    std::span<const std::uint8_t> bytes = Data(win16::RT_DIALOG, id);
    win16::DialogTemplate t;
    // Lengths run from 0 to two below the full size: a template of 100 bytes is tried with 0 to
    // 98. Unlike the resource file, no cut may parse, as a shortened template lacks part of the
    // controls it announces.
    for (std::size_t n = 0; n + 1 < bytes.size(); ++n) {
      std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      if (win16::ParseDialogTemplate(cut, t, error)) ADD_FAILURE() << "template " << id << " cut at " << n;
    }
  }
  std::span<const std::uint8_t> version = Data(win16::RT_VERSION, 1);
  win16::VersionInfo v;
  for (std::size_t n = 0; n < version.size(); ++n) {
    std::vector<std::uint8_t> cut(version.begin(), version.begin() + static_cast<std::ptrdiff_t>(n));
    if (win16::ParseVersionInfo(cut, v, error)) {
      // A cut version block may still be readable, but it must not report all three strings.
      EXPECT_LT(v.strings.size(), 3u) << n;
    }
  }
}

TEST_F(TemplatesTest, AHeaderWhoseSizesRunPastTheFileIsRefused) {
  // The empty first record, then a header that claims more data than the file has.
  std::vector<std::uint8_t> bytes = {0, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,
                                     0, 0, 0, 0, 0,  0, 0, 0, 0,    0,    0, 0, 0,    0,    0, 0};
  // A little-endian resource header: data size 0xFFFF, header size 32, type number 5, name number
  // 101 and language 0x0409. Together with the empty record the file is 64 bytes long, so no data
  // follows where 65535 bytes are claimed.
  std::vector<std::uint8_t> record = {0xFF, 0xFF, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 5, 0, 0xFF, 0xFF, 101, 0,
                                      0,    0,    0, 0, 0,  0, 9, 4, 0,    0,    0, 0, 0,    0,    0,   0};
  bytes.insert(bytes.end(), record.begin(), record.end());
  std::vector<win16::Resource> parsed;
  std::string error;
  EXPECT_FALSE(win16::ParseResourceFile(bytes, parsed, error));
  EXPECT_NE(error, "");
  // Offset 36 is the low byte of the second record's header size. With only 32 bytes left, 200
  // reaches past the end; the data size is then zeroed, so that the header size alone has to cause
  // the refusal.
  bytes[32 + 4] = 200;  // a header size past the end
  bytes[32] = 0;
  bytes[33] = 0;
  EXPECT_FALSE(win16::ParseResourceFile(bytes, parsed, error));
}

TEST_F(TemplatesTest, TemplatesAreNamedByNumberOrByText) {
  win16::Block name = win16::AllocBlock(16);
  // Five bytes take the terminator along with the four characters, and the seven copied later do
  // the same for a six-letter name. Windows reads a name of the form #103 as the number 103.
  std::memcpy(name.host, "#103", 5);
  win16::ResourceId id;
  ASSERT_TRUE(win16::ResourceIdFromFarPtr(name.base, id));
  EXPECT_TRUE(id.isNumber && id.number == 103);
  std::memcpy(name.host, "SOURCE", 7);
  ASSERT_TRUE(win16::ResourceIdFromFarPtr(name.base, id));
  // The lower-case spelling has to match the upper-case text, since resource names ignore case.
  EXPECT_TRUE(!id.isNumber && id.Matches(win16::ResourceId::Text("source")));
  // Fills all 16 bytes, so a search for the terminator reaches the end of the block and has to
  // stop there.
  std::memset(name.host, 'x', 16);  // no terminator within the block
  EXPECT_FALSE(win16::ResourceIdFromFarPtr(name.base, id));
  EXPECT_FALSE(win16::ResourceIdFromFarPtr(MakeFarPtr(0x1234 | 7, 0), id)) << "a selector that is not live";
  win16::FreeBlock(name.base);
  // An integer resource has a zero high word and carries its number in the low one, so no memory
  // is read; that is why this works after the block has been freed.
  ASSERT_TRUE(win16::ResourceIdFromFarPtr(MAKEINTRESOURCE(101), id));
  EXPECT_TRUE(id.isNumber && id.number == 101);
}

}  // namespace
}  // namespace orvcap_test
