/*
 * Checks how loaded scan settings are brought back into range and how device codes and list
 * indexes are then derived from them. The range tests start from one accepted set of values, which
 * must pass through unchanged, and then spoil it case by case to see what the repair puts in
 * place. The derivation test works on accepted values only, and changes them between two calls to
 * show that the results follow the current fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "settings/scan_settings.h"

namespace {

// The fields agree with each other: width 1160 is 1170 - 10, length 1680 is 1700 - 20, and ipSel 2
// is the last index in a list of 3. Rotation, sharp, unit and ipSel differ from their repair
// defaults, so a needless repair would show.
hv::ScanSettings Valid() {
  hv::ScanSettings s = {};
  s.paperSize = 13;
  s.scanMode = 2;
  s.resolution = 200;
  s.automatic = 1;
  s.rotation = 2;
  s.sharp = -2;
  s.unit = 2;
  s.areaLeft = 10;
  s.areaTop = 20;
  s.areaRight = 1170;
  s.areaBottom = 1700;
  s.areaWidth = 1160;
  s.areaLength = 1680;
  s.ipNum = 3;
  s.ipSel = 2;
  return s;
}

TEST(SettingsSafety, ValuesInRangeAreKeptExactly) {
  hv::ScanSettings s = Valid();
  EXPECT_EQ(hv::MakeLoadedSettingsSafe(s, true), 0u);
  hv::ScanSettings v = Valid();
  // Comparing whole structs also covers fields that the helper never sets by name.
  EXPECT_EQ(memcmp(&s, &v, sizeof s), 0);
}

TEST(SettingsSafety, OutOfRangeValuesGetTheirMissingKeyDefaults) {
  // Both callbacks are plain function pointers, so the lambdas in the table cannot capture
  // anything.
  struct Case {
    const char* what;
    void (*spoil)(hv::ScanSettings&);
    bool metric;
    void (*check)(const hv::ScanSettings&);
  };
  // The metric flag picks the default paper, row 2 or row 15. Accepted modes have a gap, as 4 is
  // refused though 2 and 5 are valid. The default unit depends on the paper: both unit cases are
  // metric, yet row 15 gives 0 and row 13 gives 1.
  const Case cases[] = {
      {"paper 99 metric", [](hv::ScanSettings& s) { s.paperSize = 99; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.paperSize, 2); }},
      {"paper -1 us", [](hv::ScanSettings& s) { s.paperSize = -1; }, false,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.paperSize, 15); }},
      {"mode 7", [](hv::ScanSettings& s) { s.scanMode = 7; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.scanMode, 5); }},
      {"mode 4", [](hv::ScanSettings& s) { s.scanMode = 4; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.scanMode, 5); }},
      {"unit 9 on letter", [](hv::ScanSettings& s) { s.unit = 9; s.paperSize = 15; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.unit, 0); }},
      {"unit 9", [](hv::ScanSettings& s) { s.unit = 9; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.unit, 1); }},
      {"rotation 3", [](hv::ScanSettings& s) { s.rotation = 3; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.rotation, 0); }},
      {"sharp 4", [](hv::ScanSettings& s) { s.sharp = 4; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.sharp, 0); }},
      {"area inside out", [](hv::ScanSettings& s) { s.areaLeft = 900; s.areaRight = 100; }, true,
       [](const hv::ScanSettings& s) {
         // The area is replaced as a whole: only left and right were spoiled, yet top also goes
         // from 20 to 0.
         EXPECT_EQ(s.areaLeft, 0);
         EXPECT_EQ(s.areaTop, 0);
         EXPECT_EQ(s.areaRight, 1170);
         EXPECT_EQ(s.areaBottom, 1700);
       }},
      {"area beyond the glass", [](hv::ScanSettings& s) { s.areaBottom = 1701; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.areaBottom, 1700); }},
      {"width 0", [](hv::ScanSettings& s) { s.areaWidth = 0; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.areaWidth, 1160); }},
      {"selection past the list", [](hv::ScanSettings& s) { s.ipSel = 3; }, true,
       [](const hv::ScanSettings& s) { EXPECT_EQ(s.ipSel, 0); }},
  };
  for (const Case& c : cases) {
    hv::ScanSettings s = Valid();
    c.spoil(s);
    EXPECT_NE(hv::MakeLoadedSettingsSafe(s, c.metric), 0u) << c.what;
    // The checks cannot see the case name, so the trace must be set before they run.
    SCOPED_TRACE(c.what);
    c.check(s);
  }
}

TEST(SettingsSafety, DerivedFields) {
  hv::ScanSettings s = Valid();
  hv::DeriveSettings(s);
  EXPECT_EQ(s.paperCode, 9);
  EXPECT_EQ(s.scanModeIndex, 2);
  EXPECT_EQ(s.resolutionIndex, 2);
  s.scanMode = 5;
  s.resolution = 150;
  s.paperSize = 22;
  // Derived fields go stale when their sources change, so the call is repeated here.
  hv::DeriveSettings(s);
  EXPECT_EQ(s.scanModeIndex, 3);
  EXPECT_EQ(s.resolutionIndex, 0);
  EXPECT_EQ(s.paperCode, 255);
  EXPECT_EQ(hv::ModeClass(5), 2);
  // A mode outside the range falls into the same class as mode 5, the repair default.
  EXPECT_EQ(hv::ModeClass(-1), 2);
}

}  // namespace
