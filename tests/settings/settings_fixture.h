// The settings key in a fresh in-memory registry, and the display driver's name for it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "client/platform_setup.h"
#include "state/driver_state.h"
#include "support/platform_scope.h"
#include "win16/registry/registry_host.h"

namespace orvcap_test {

constexpr char kVendor[] = "Orvanel Koralith";
inline const std::string kKeyPath = client::SettingsKeyFor(kVendor);

// Fills the 36-byte field at byte 64 of DisplayInfo with `name`, then NULs; a name of 36 or more
// characters fills it completely, without a NUL.
inline void SetVendorKeyName(std::string_view name) {
  constexpr escape::TextField kField = escape::display_info::kVendorKey;
  BYTE* field = DriverState.DisplayInfo + kField.offset;
  std::memset(field, 0, kField.size);
  std::memcpy(field, name.data(), name.size() < kField.size ? name.size() : kField.size);
}

// Every setting set to a value that no load produces, so that a setting left alone shows.
inline void ScribbleSettings() {
  std::memset(&DriverState.Source, 0x5A, sizeof DriverState.Source);
  std::memset(&DriverState.Format, 0x5A, sizeof DriverState.Format);
}

// The nine settings as they stand in DriverState, for comparing.
struct Loaded {
  INT16 InputStandard, InputConnector;
  int Contrast, Brightness, Color;
  INT16 AutoDetect;
  LONG ModeIndex;
  INT16 FilterVideo, BobVideo;
  bool operator==(const Loaded&) const = default;
};

inline Loaded Current() {
  const auto& s = DriverState.Source;
  const auto& f = DriverState.Format;
  return {s.InputStandard, s.InputConnector, s.Contrast,    s.Brightness, s.Color,
          s.AutoDetect,    f.ModeIndex,      f.FilterVideo, f.BobVideo};
}

constexpr Loaded kDefaults{1, 1, 108, 127, 127, 1, 4, 1, 0};

inline void PrintTo(const Loaded& l, std::ostream* os) {
  *os << "{" << l.InputStandard << "," << l.InputConnector << "," << l.Contrast << "," << l.Brightness << "," << l.Color
      << "," << l.AutoDetect << "," << l.ModeIndex << "," << l.FilterVideo << "," << l.BobVideo << "}";
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVendorKeyName(kVendor);
    ScribbleSettings();
  }
  void TearDown() override {
    EXPECT_EQ(win16::OpenRegistryKeyCount(), 0u) << "every key the driver opens is closed again";
  }

  static void CreateKey() { ASSERT_TRUE(win16::RegistryCreateKey(kKeyPath)); }
  static void PutText(const std::string& name, std::string_view text) {
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    ASSERT_TRUE(win16::RegistrySetValue(kKeyPath, name, REG_SZ, data));
  }

 private:
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
};

}  // namespace orvcap_test
