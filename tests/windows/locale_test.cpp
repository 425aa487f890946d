// First-run defaults and number notation by the locale. These tests change the locale of their
// prefix, so the executable has a prefix of its own and its cases run one at a time.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "private_temp.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"

using namespace hv;

namespace {

struct LocaleTest : testing::Test {
  hvtest::PrivateTemp temp;
  void SetLocale(const char* measure, const char* decimal) {
    WriteProfileStringA("intl", "iMeasure", measure);
    WriteProfileStringA("intl", "sDecimal", decimal);
  }
  void TearDown() override { SetLocale("1", "."); }
};

TEST_F(LocaleTest, FirstRunOnAMetricLocale) {
  SetLocale("0", ".");
  EXPECT_TRUE(IsMetricLocale());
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
  EXPECT_EQ(gSettings.areaBottom, 1100);
  EXPECT_EQ(gSettings.areaWidth, 850);
  EXPECT_EQ(gSettings.areaLength, 1100);
}

TEST_F(LocaleTest, HundredthsFollowTheDecimalSeparator) {
  char buf[16];
  SetLocale("0", ",");
  FormatHundredths(buf, sizeof buf, 1170);
  EXPECT_STREQ(buf, "11,70");
  char a[] = "11,7", b[] = "11.7", c[] = "8,5x";
  EXPECT_EQ(ParseHundredths(a), 1170);
  EXPECT_EQ(ParseHundredths(b), 1170);
  EXPECT_EQ(ParseHundredths(c), -32767);
  EXPECT_EQ(gEnvironment.lastParsedHundredths, -32767);
  SetLocale("1", ".");
  FormatHundredths(buf, sizeof buf, 5);
  EXPECT_STREQ(buf, "0.05");
  char d[] = "8,5";
  EXPECT_EQ(ParseHundredths(d), -32767);
}

}  // namespace
