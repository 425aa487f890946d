// First-run defaults and number notation by the locale. These tests change the locale of their
// prefix, so the executable has a prefix of its own and its cases run one at a time.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "message_catcher.h"
#include "private_temp.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "tone_tool_driver.h"
#include "dialogs/levels_dialog.h"

using namespace hv;

namespace {

struct LocaleTest : testing::Test {
  hvtest::PrivateTemp temp;
  // Writes the user's "intl" profile section, where iMeasure "0" means metric and "1" means US.
  void SetLocale(const char* measure, const char* decimal) {
    WriteProfileStringA("intl", "iMeasure", measure);
    WriteProfileStringA("intl", "sDecimal", decimal);
  }
  // The profile outlasts the test, so the US values are put back for the next one.
  void TearDown() override { SetLocale("1", "."); }
};

TEST_F(LocaleTest, FirstRunOnAMetricLocale) {
  SetLocale("0", ".");
  EXPECT_TRUE(IsMetricLocale());
  // The locale has to be set before this call: with no settings file in the fresh directory, the
  // defaults are chosen here. The area is in hundredths of an inch, so 827 x 1170 is 8.27 x 11.70
  // inches.
  LoadSettings();
  EXPECT_EQ(gSettings.paperSize, 2);
  EXPECT_EQ(gSettings.paperCode, 2);
  EXPECT_EQ(gSettings.unit, 1);
  EXPECT_EQ(gSettings.areaLeft, 0);
  EXPECT_EQ(gSettings.areaTop, 0);
  EXPECT_EQ(gSettings.areaRight, 827);
  EXPECT_EQ(gSettings.areaBottom, 1170);
  EXPECT_EQ(gSettings.scanMode, 5);
  EXPECT_EQ(gSettings.resolution, 300);
}

TEST_F(LocaleTest, FirstRunOnAUsLocale) {
  SetLocale("1", ".");
  EXPECT_FALSE(IsMetricLocale());
  LoadSettings();
  EXPECT_EQ(gSettings.paperSize, 15);
  EXPECT_EQ(gSettings.paperCode, 12);
  EXPECT_EQ(gSettings.unit, 0);
  EXPECT_EQ(gSettings.areaRight, 850);
  // 850 x 1100 hundredths are the 8.5 x 11 inches of US Letter.
  EXPECT_EQ(gSettings.areaBottom, 1100);
  EXPECT_EQ(gSettings.areaWidth, 850);
  EXPECT_EQ(gSettings.areaLength, 1100);
}

TEST_F(LocaleTest, HundredthsFollowTheDecimalSeparator) {
  char buf[16];
  SetLocale("0", ",");
  FormatHundredths(buf, sizeof buf, 1170);
  EXPECT_STREQ(buf, "11,70");
  // A single decimal counts as tenths, so "11,7" is 1170. With the comma as separator a point is
  // accepted too, but a trailing letter gives -32767, which is also kept in lastParsedHundredths.
  char a[] = "11,7", b[] = "11.7", c[] = "8,5x";
  EXPECT_EQ(ParseHundredths(a), 1170);
  EXPECT_EQ(ParseHundredths(b), 1170);
  EXPECT_EQ(ParseHundredths(c), -32767);
  EXPECT_EQ(gEnvironment.lastParsedHundredths, -32767);
  SetLocale("1", ".");
  FormatHundredths(buf, sizeof buf, 5);
  EXPECT_STREQ(buf, "0.05");
  char d[] = "8,5";
  // The reverse does not hold: with the point as separator, a comma is an error.
  EXPECT_EQ(ParseHundredths(d), -32767);
}

// The Levels gamma box reads and writes the locale's separator, also in its warning's bounds.
TEST_F(LocaleTest, LevelsGammaWithTheDecimalComma) {
  SetLocale("0", ",");
  hvtest::MessageCatcher catcher;
  gSettings.scanMode = 1;
  ResetAdjustmentTables(gAdjust);
  ResetAdjustmentMap(gAdjust);
  HWND d = tonetest::OpenTool(IDD_LEVELS, Level);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(tonetest::Text(d, IDC_LEVELS_GAMMA), "1,00");
  tonetest::Type(d, IDC_LEVELS_GAMMA, "2,5");
  EXPECT_EQ(gAdjust.levels[0].gamma, 250);
  // 0,05 is below the lower bound, so one warning appears and the box and the table are both set
  // to the bound, 0,10, stored as 10.
  tonetest::Type(d, IDC_LEVELS_GAMMA, "0,05");
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text, "Illegal Number [0,10, 9,99]");
  EXPECT_EQ(tonetest::Text(d, IDC_LEVELS_GAMMA), "0,10");
  EXPECT_EQ(gAdjust.levels[0].gamma, 10);
  catcher.boxes.clear();
  tonetest::Type(d, IDC_LEVELS_GAMMA, "1.5");  // the point is no separator here
  EXPECT_TRUE(catcher.boxes.empty());
  // Reading stops at the point, which leaves 1, a gamma of 100. That is within the bounds, so no
  // warning appears.
  EXPECT_EQ(tonetest::Text(d, IDC_LEVELS_GAMMA), "1");
  EXPECT_EQ(gAdjust.levels[0].gamma, 100);
  tonetest::Finish(d, IDOK);
  // OK carries the gamma being edited over to the grey master, since scan mode 1 is grey.
  EXPECT_EQ(gAdjust.levelsGrayMaster.gamma, 100);
}

}  // namespace
