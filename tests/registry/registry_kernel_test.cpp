// The KERNEL registry calls over the platform's store: key handles, the answers of each call and
// their trace lines.
#include <gtest/gtest.h>

#include <cstring>

#include "support/platform_scope.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"
#include "win16/registry/registry.h"
#include "win16/registry/registry_host.h"

namespace {

using orvcap_test::TraceCapture;
using orvcap_test::TraceField;
using Bytes = std::vector<std::uint8_t>;

// Exercises the KERNEL registry calls by their return codes, the buffers and sizes they fill in,
// and the trace lines they leave. The host calls serve as the second view: they set up the key and
// values beforehand and afterwards show what was really stored. Each test starts from a store in
// which the fixture has created one key, and it closes the handles it opens. The last two tests
// switch to a file to see what becomes of an open handle and of a value that cannot be saved.
constexpr char kVfwPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW";

class RegistryKernel : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so platform_ is already in place when the key is
  // created.
  void SetUp() override { ASSERT_TRUE(win16::RegistryCreateKey(kVfwPath)); }

  // The caller owns the handle and has to close it, as some tests count the open ones. A failed
  // open is recorded but does not stop the test, which then goes on with whatever the call left in
  // key.
  static HKEY Open(const char* subKey) {
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, subKey, &key), ERROR_SUCCESS) << subKey;
    return key;
  }
  // Stores through the host call, so the query test does not depend on RegSetValueEx being right.
  static void Put(const char* name, DWORD type, const Bytes& data) {
    ASSERT_TRUE(win16::RegistrySetValue(kVfwPath, name, type, data));
  }

 private:
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
};

TEST_F(RegistryKernel, OpenFindsKeysWithoutCaseAndNeverCreatesOne) {
  const win16::RegistryStore before = win16::RegistrySnapshot();
  // A missing last key, a missing key in the middle, then an empty component in the middle, at the
  // start and at the end. Empty components are not skipped over: they make the path one that is
  // not found.
  const char* missing[] = {"SOFTWARE\\Orvanel\\VFW\\More", "SOFTWARE\\Other\\VFW", "SOFTWARE\\\\VFW", "\\SOFTWARE",
                           "SOFTWARE\\Orvanel\\VFW\\"};
  for (const char* path : missing) {
    // Starts as a number other than 0, so the check below proves that a failed open sets it to 0.
    HKEY key = 12345;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, path, &key), ERROR_FILE_NOT_FOUND) << path;
    EXPECT_EQ(key, 0u);
  }
  EXPECT_EQ(win16::RegistrySnapshot(), before);
  EXPECT_EQ(win16::OpenRegistryKeyCount(), 0u);

  HKEY a = Open("software\\ORVANEL\\vfw");
  HKEY b = Open("SOFTWARE\\Orvanel\\VFW");
  EXPECT_NE(a, 0u);
  // Two opens of one key give two handles, and each needs its own close.
  EXPECT_NE(a, b);
  EXPECT_LT(a, HKEY_CLASSES_ROOT);  // never one of the roots
  HKEY sub = 0;
  HKEY software = Open("Software");
  // The path is taken relative to the open key, not to a root. With this one, four handles are
  // open.
  EXPECT_EQ(RegOpenKey(software, "orvanel\\VFW", &sub), ERROR_SUCCESS);
  EXPECT_EQ(win16::OpenRegistryKeyCount(), 4u);
  for (HKEY k : {a, b, sub, software}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(win16::OpenRegistryKeyCount(), 0u);
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKernel, AClosedOrUnknownHandleIsRefused) {
  HKEY key = Open("SOFTWARE\\Orvanel\\VFW");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  const BYTE data[] = {'1', 0};
  // A handle just closed, zero, and two numbers that were not handed out; the last is as high as
  // the roots are but is not accepted as one.
  for (HKEY bad : {key, HKEY{0}, HKEY{77777}, HKEY{0x80000004}}) {
    DWORD size = sizeof data;
    BYTE buffer[4];
    HKEY sub = 0;
    EXPECT_EQ(RegOpenKey(bad, "", &sub), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(RegQueryValueEx(bad, "x", nullptr, nullptr, buffer, &size), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(RegSetValueEx(bad, "x", 0, REG_SZ, data, sizeof data), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE) << bad;
  }
  // Shows that none of the refused sets reached the store.
  EXPECT_FALSE(win16::RegistryGetValue(kVfwPath, "x"));
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // a root stays usable
  HKEY again = 0;
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", &again), ERROR_SUCCESS);
  EXPECT_NE(again, key) << "a closed handle's number is not handed out again at once";
  RegCloseKey(again);
}

TEST_F(RegistryKernel, QueryAnswersSizeTypeAndData) {
  // Two bytes follow the zero, so the stored size is 5 while the text ends after 2. The answers
  // must go by the stored size.
  Put("Text", REG_SZ, {'1', '2', 0, 0xAA, 0xBB});
  Put("", REG_DWORD, {7, 0, 0, 0});
  HKEY key = Open("SOFTWARE\\Orvanel\\VFW");

  struct Case {
    const char* what;
    const char* name;
    DWORD buffer;  // *cbData on entry
    bool giveData;
    LONG result;
    DWORD cbData;  // on return
    DWORD type;
    Bytes data;  // the buffer afterwards (filled with 0xEE before)
  };
  // A buffer that is too small gets the needed size and the type but no data at all, not the first
  // 4 bytes. For a missing value the size and type keep what the caller put there, 8 and 99.
  const Case cases[] = {
      {"fits exactly", "text", 5, true, ERROR_SUCCESS, 5, REG_SZ, {'1', '2', 0, 0xAA, 0xBB, 0xEE, 0xEE, 0xEE}},
      {"room to spare", "TEXT", 8, true, ERROR_SUCCESS, 5, REG_SZ, {'1', '2', 0, 0xAA, 0xBB, 0xEE, 0xEE, 0xEE}},
      {"one byte short", "Text", 4, true, ERROR_MORE_DATA, 5, REG_SZ, Bytes(8, 0xEE)},
      {"no buffer asks the size", "Text", 0, false, ERROR_SUCCESS, 5, REG_SZ, Bytes(8, 0xEE)},
      {"missing value", "Other", 8, true, ERROR_FILE_NOT_FOUND, 8, 99, Bytes(8, 0xEE)},
      {"default value by empty name", "", 8, true, ERROR_SUCCESS, 4, REG_DWORD, {7, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"default value by null name",
       nullptr,
       8,
       true,
       ERROR_SUCCESS,
       4,
       REG_DWORD,
       {7, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    // The 0xEE filling makes a write past the value's 5 bytes visible, and equally a write where
    // none should happen.
    Bytes buffer(8, 0xEE);
    DWORD cbData = c.buffer;
    DWORD type = 99;
    LONG result = RegQueryValueEx(key, c.name, nullptr, &type, c.giveData ? buffer.data() : nullptr, &cbData);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(cbData, c.cbData) << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(buffer, c.data) << c.what;
  }
  BYTE one;
  // A buffer without a size is refused, because the call could not know how much fits.
  EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, &one, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(RegistryKernel, SetStoresExactlyTheBytesGiven) {
  HKEY key = Open("SOFTWARE\\Orvanel\\VFW");
  const BYTE ten[10] = {'5', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(RegSetValueEx(key, "VFW.Contrast", 0, REG_SZ, ten, sizeof ten), ERROR_SUCCESS);
  // The other spelling finds the same value. It keeps its first name, and its data shrinks to
  // exactly 3 bytes with nothing left of the former 10.
  EXPECT_EQ(RegSetValueEx(key, "vfw.contrast", 0, REG_SZ, ten, 3), ERROR_SUCCESS);  // same value, shorter
  // Null data is accepted with a size of 0, and refused on the next line with a size of 4.
  EXPECT_EQ(RegSetValueEx(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "Bad", 0, REG_SZ, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key, "Line\nbreak", 0, REG_SZ, ten, 2), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);

  auto values = win16::RegistryListValues(kVfwPath);
  ASSERT_TRUE(values);
  // Only two are there: the refused calls left nothing behind, and the second spelling added no
  // value of its own.
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ((*values)[0], (win16::RegistryValue{"VFW.Contrast", REG_SZ, {'5', 0, 0}}));
  EXPECT_EQ((*values)[1], (win16::RegistryValue{"Empty", REG_BINARY, {}}));
}

TEST_F(RegistryKernel, EachCallLeavesATraceLine) {
  HKEY key = Open("SOFTWARE\\Orvanel\\VFW");
  // Begins after the key is opened, so that open leaves no line here and the four calls below give
  // exactly four.
  TraceCapture trace;
  const BYTE data[10] = {'1', '7', 0, 0, 0, 0, 0, 0, 0, 0};
  RegSetValueEx(key, "VFW.ModeIndex", 0, REG_SZ, data, sizeof data);
  // Four bytes are too few for the ten stored, so the query's line shows the failing case: the
  // needed size, no data, and 234, which is ERROR_MORE_DATA.
  BYTE small[4];
  DWORD size = sizeof small;
  DWORD type = 0;
  RegQueryValueEx(key, "VFW.ModeIndex", nullptr, &type, small, &size);
  RegCloseKey(key);
  HKEY none = 0;
  RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody", &none);

  const auto& lines = trace.Lines();
  ASSERT_EQ(lines.size(), 4u);
  // TraceField returns the text still escaped, so each backslash of the path appears twice.
  const std::string path = "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Orvanel\\\\VFW";  // as JSON escapes it
  EXPECT_EQ(TraceField(lines[0], "call"), "RegSetValueEx");
  EXPECT_EQ(TraceField(lines[0], "path"), path);
  EXPECT_EQ(TraceField(lines[0], "name"), "VFW.ModeIndex");
  EXPECT_EQ(TraceField(lines[0], "type"), "1");
  // Two hex digits a byte: 31 and 37 for the characters 1 and 7, then eight zero bytes, 20 digits
  // in all.
  EXPECT_EQ(TraceField(lines[0], "data"), "31370000000000000000");
  EXPECT_EQ(TraceField(lines[0], "cbData"), "10");
  EXPECT_EQ(TraceField(lines[0], "result"), "0");
  EXPECT_EQ(TraceField(lines[1], "call"), "RegQueryValueEx");
  EXPECT_EQ(TraceField(lines[1], "cbBuffer"), "4");
  EXPECT_EQ(TraceField(lines[1], "cbData"), "10");
  EXPECT_EQ(TraceField(lines[1], "data"), "");
  EXPECT_EQ(TraceField(lines[1], "result"), "234");
  EXPECT_EQ(TraceField(lines[2], "call"), "RegCloseKey");
  // The closing line still names the key's path.
  EXPECT_EQ(TraceField(lines[2], "path"), path);
  EXPECT_EQ(TraceField(lines[3], "call"), "RegOpenKey");
  EXPECT_EQ(TraceField(lines[3], "subKey"), "SOFTWARE\\\\Nobody");
  EXPECT_EQ(TraceField(lines[3], "result"), "2");
}

TEST_F(RegistryKernel, AKeyGoneSinceItWasOpenedIsReported) {
  orvcap_test::TempDir dir;
  HKEY key = Open("SOFTWARE\\Orvanel\\VFW");
  std::string error;
  // The file does not exist, so the store is now empty: the handle stays open while the key it
  // names is gone.
  ASSERT_TRUE(win16::UseRegistryFile(dir.File("other.reg"), win16::RegistryStart::Load, error)) << error;
  const BYTE data[] = {0};
  DWORD size = 0;
  // The answer differs from that for a bad handle, since the handle itself is still known and can
  // be closed below.
  EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueEx(key, "x", 0, REG_SZ, data, 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryKernel, AValueThatCannotBeSavedIsNotKept) {
  orvcap_test::TempDir dir;
  std::string error;
  // The order matters: the folder plain is merely missing now, so the load succeeds with an empty
  // store. The file written next takes the folder's name, and the failure comes only when a save
  // tries to create it.
  ASSERT_TRUE(win16::UseRegistryFile(dir.File("plain") + "/registry.reg", win16::RegistryStart::Load, error));
  orvcap_test::WriteFile(dir.File("plain"), "not a folder");  // where the folder was to be made
  const BYTE data[] = {'1', 0};
  TraceCapture trace;
  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, data, sizeof data), ERROR_CANTWRITE);
  // The change is taken back in memory too, so the store does not show a value that its file
  // lacks.
  EXPECT_FALSE(win16::RegistryGetValue("HKEY_LOCAL_MACHINE", "x"));
  ASSERT_EQ(trace.Lines().size(), 1u);
  EXPECT_NE(TraceField(trace.Lines()[0], "error"), "");
  auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "nothing but the file that stood in the way";
}

}  // namespace
