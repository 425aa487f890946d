// The INI file and the adjustment map file in a private temporary folder: round trips of both
// save forms, the load rules, values that would index a table out of range.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "adjust/adjustment_map.h"
#include "adjust/adjustment_state.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "ui/message_box.h"

using namespace hv;
using hvtest::PrivateTemp;

namespace {

// Put and Get use the same section as the settings code. With any other name the keys written here
// would not reach LoadSettings, and its defaults would be tested instead.
const char kSection[] = "HALDEN VIRKOSA Q72 PCL Scanner";

// The member order matters: ini and map are built by calling temp.Path, so temp has to be
// declared, and thus constructed, before them. googletest makes a new fixture for each test.
struct SettingsTest : testing::Test {
  PrivateTemp temp;
  std::string ini = temp.Path("HVSCANDS.INI");
  std::string map = temp.Path("QC2270.MAP");

  // A null value deletes the key instead of storing an empty one; SetUp relies on this.
  void Put(const char* key, const char* value) {
    WritePrivateProfileStringA(kSection, key, value, ini.c_str());
  }
  std::string Get(const char* key) {
    char buf[64];
    GetPrivateProfileStringA(kSection, key, "<none>", buf, sizeof buf, ini.c_str());
    return buf;
  }
  void SetUp() override {
    // The filler makes a field that a load leaves untouched stand out, where zero could pass for a
    // loaded value.
    memset(&gSettings, 0x5A, sizeof gSettings);
    // Every test starts from its own locale-independent first run: a US measure.
    Put("Scan Mode", nullptr);
  }
};

TEST_F(SettingsTest, FilesLiveInTheTemporaryFolder) {
  char path[kPathSize];
  ASSERT_TRUE(SettingsFilePath(path, sizeof path));
  EXPECT_EQ(std::string(path), ini);
  char dir[kPathSize];
  double freeKiB = GetTempDirectory(dir, sizeof dir);
  // The folder comes back in upper case, so the expected path is converted in place before the
  // comparison.
  std::string upper = temp.dir;
  CharUpperA(upper.data());
  EXPECT_EQ(std::string(dir), upper);
  EXPECT_GT(freeKiB, 0.0);
}

// The folder is found once per temporary path with a probe file; later asks (every preview
// repaint, every tool refresh) create nothing there, and give the same answer.
TEST_F(SettingsTest, TemporaryFolderIsProbedOncePerPath) {
  char first[kPathSize], again[kPathSize];
  // A folder new to the source (the fixture's own was asked for already): its first ask probes it.
  const std::string folder = temp.dir + "probed\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  char saved[MAX_PATH] = "";
  GetEnvironmentVariableA("TMP", saved, sizeof saved);
  SetEnvironmentVariableA("TMP", folder.c_str());
  HANDLE change = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  EXPECT_GT(GetTempDirectory(first, sizeof first), 0.0);
  EXPECT_EQ(WaitForSingleObject(change, 5000), WAIT_OBJECT_0) << "the probe file was seen";
  // Whatever else the first probe stirred settles before the watch starts again.
  Sleep(100);
  FindCloseChangeNotification(change);
  change = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  for (int i = 0; i < 20; ++i) {
    EXPECT_GT(GetTempDirectory(again, sizeof again), 0.0);
    EXPECT_STREQ(again, first);
  }
  EXPECT_EQ(WaitForSingleObject(change, 300), WAIT_TIMEOUT) << "no file was made for the later asks";
  FindCloseChangeNotification(change);
  // A path too long for the system's answer is still refused, cached folder or not.
  std::string deep = folder;
  while (deep.size() < 140) deep += "abcdefghij\\";
  SetEnvironmentVariableA("TMP", deep.c_str());
  char cut[kPathSize] = "x";
  EXPECT_EQ(GetTempDirectory(cut, sizeof cut), 0.0);
  EXPECT_STREQ(cut, "");
  SetEnvironmentVariableA("TMP", folder.c_str());
  EXPECT_GT(GetTempDirectory(again, sizeof again), 0.0);
  EXPECT_STREQ(again, first);
  SetEnvironmentVariableA("TMP", saved);
  RemoveDirectoryA(folder.c_str());
}

TEST_F(SettingsTest, ScanPartRoundTripLeavesConnectionKeysAlone) {
  Put("UseUSB", "7");
  Put("AutoIP", "123");
  gSettings = {};
  gSettings.paperSize = 13;
  gSettings.scanMode = 1;
  gSettings.resolution = 600;
  gSettings.automatic = 1;
  gSettings.rotation = 2;
  gSettings.sharp = -2;
  gSettings.unit = 2;
  gSettings.areaTop = 10;
  gSettings.areaBottom = 1600;
  gSettings.areaLeft = 20;
  gSettings.areaRight = 1100;
  // Width and length agree with the edges: 1100 - 20 = 1080 and 1600 - 10 = 1590.
  gSettings.areaWidth = 1080;
  gSettings.areaLength = 1590;
  gSettings.model = 3;
  gSettings.pushScan = 1;
  gSettings.duplex = 1;
  // Differs from the 7 already in the file, so a scan-part save that also wrote the connection
  // keys would be caught below.
  gSettings.useUsb = 0;
  SaveSettings(false);
  EXPECT_EQ(Get("UseUSB"), "7");
  EXPECT_EQ(Get("AutoIP"), "123");
  EXPECT_EQ(Get("Resolution"), "600");
  EXPECT_TRUE(hvtest::FileExists(map));
  EXPECT_EQ(hvtest::ReadFileBytes(map).size(), kAdjustmentMapFileSize);

  // Wipes what was just saved, so the values checked below can only come from the load.
  memset(&gSettings, 0, sizeof gSettings);
  LoadSettings();
  const ScanSettings& s = gSettings;
  EXPECT_EQ(s.paperSize, 13);
  // The test never set paperCode, scanModeIndex, resolutionIndex or xResolution; they follow from
  // the saved choices, here paper size 13 giving code 9.
  EXPECT_EQ(s.paperCode, 9);
  EXPECT_EQ(s.scanMode, 1);
  EXPECT_EQ(s.scanModeIndex, 1);
  EXPECT_EQ(s.resolution, 600);
  EXPECT_EQ(s.resolutionIndex, 2);
  EXPECT_EQ(s.xResolution, 600);
  EXPECT_EQ(s.automatic, 1);
  EXPECT_EQ(s.rotation, 2);
  EXPECT_EQ(s.sharp, -2);
  EXPECT_EQ(s.unit, 2);
  EXPECT_EQ(s.areaTop, 10);
  EXPECT_EQ(s.areaBottom, 1600);
  EXPECT_EQ(s.areaLeft, 20);
  EXPECT_EQ(s.areaRight, 1100);
  EXPECT_EQ(s.areaWidth, 1080);
  EXPECT_EQ(s.areaLength, 1590);
  EXPECT_EQ(s.model, 3);
  EXPECT_EQ(s.pushScan, 1);
  EXPECT_EQ(s.duplex, 1);
  EXPECT_EQ(s.useUsb, 7);
  EXPECT_EQ(s.autoIp, 123u);
}

TEST_F(SettingsTest, ConnectionOnlySaveLeavesScanKeysAlone) {
  Put("Paper Size", "4");
  Put("Scan Mode", "2");
  gSettings = {};
  gSettings.useUsb = 0;
  gSettings.useAuto = 0;
  gSettings.ipNum = 3;
  gSettings.ipSel = 2;
  // Has its top bit set, so the round trip also covers a value too large for a signed 32-bit
  // integer.
  gSettings.autoIp = 0xC0A80105u;
  SaveSettings(true);
  EXPECT_EQ(Get("Paper Size"), "4");
  EXPECT_EQ(Get("Scan Mode"), "2");
  // The key was absent before the save and must stay absent: a connection-only save adds no scan
  // keys.
  EXPECT_EQ(Get("Resolution"), "<none>");
  EXPECT_FALSE(hvtest::FileExists(map));
  EXPECT_EQ(Get("UseUSB"), "0");
  EXPECT_EQ(Get("UseAuto"), "0");
  EXPECT_EQ(Get("IPNum"), "3");
  EXPECT_EQ(Get("IPSel"), "2");
  LoadSettings();
  EXPECT_EQ(gSettings.autoIp, 0xC0A80105u);
  EXPECT_EQ(gSettings.ipSel, 2);
}

TEST_F(SettingsTest, LoadRules) {
  Put("Paper Size", "15");
  Put("Scan Mode", "5");
  Put("Resolution", "200");
  Put("PullPushScan", "7");
  Put("Duplex Scanning", "-1");
  LoadSettings();
  EXPECT_EQ(gSettings.unit, 0);  // Letter without a Unit key: inches, whatever the locale
  // The area is in hundredths of an inch: 8.5 x 11 inches gives 850 x 1100.
  EXPECT_EQ(gSettings.areaRight, 850);
  EXPECT_EQ(gSettings.areaBottom, 1100);
  EXPECT_EQ(gSettings.resolution, 200);
  // Index 2 stood for 600 in the round trip with scan mode 1, so an index alone does not identify
  // a resolution.
  EXPECT_EQ(gSettings.resolutionIndex, 2);
  // For these two switches, 7 and -1 both load as off rather than as "non-zero is on".
  EXPECT_EQ(gSettings.pushScan, 0);
  EXPECT_EQ(gSettings.duplex, 0);
  EXPECT_EQ(gSettings.scanModeIndex, 3);
  // Neither connection key is in the file, so both load as 1.
  EXPECT_EQ(gSettings.useUsb, 1);
  EXPECT_EQ(gSettings.useAuto, 1);
}

TEST_F(SettingsTest, OutOfRangeValuesNeverIndexOutsideTheirTables) {
  // -1 in the table stands for the locale's first-run paper size, and for the unit that the
  // paper size then gives.
  struct Case { const char* paper; const char* mode; const char* unitText; int paperSize, scanMode, unit; };
  // Mode 3 falls back to 5 just as 7 does, although 2 and 5 are kept: the accepted modes have a
  // gap, and a plain range check would not do.
  const Case cases[] = {
      {"99", "7", "9", -1, 5, -1},
      {"-1", "3", "-4", -1, 5, -1},
      {"22", "5", "2", 22, 5, 2},  // in range: kept exactly
      {"15", "0", "7", 15, 0, 0},
      {"2", "2", "1", 2, 2, 1},
  };
  const int localePaper = IsMetricLocale() ? 2 : 15;
  for (const Case& c : cases) {
    Put("Paper Size", c.paper);
    Put("Scan Mode", c.mode);
    Put("Unit", c.unitText);
    LoadSettings();
    int paper = c.paperSize < 0 ? localePaper : c.paperSize;
    EXPECT_EQ(gSettings.paperSize, paper) << c.paper;
    EXPECT_EQ(gSettings.scanMode, c.scanMode) << c.mode;
    EXPECT_EQ(gSettings.unit, c.unit < 0 ? (paper == 15 ? 0 : 1) : c.unit) << c.unitText;
    // Code equals size only for 2, the one other size that reaches this line; size 13, for
    // example, has code 9.
    EXPECT_EQ(gSettings.paperCode, paper == 22 ? 255 : (paper == 15 ? 12 : paper)) << c.paper;
  }
}

TEST_F(SettingsTest, MissingScanModeDeletesAStaleMapFile) {
  // The junk has the full map length, so its size alone gives no reason to reject it.
  std::vector<uint8_t> junk(kAdjustmentMapFileSize, 0x7F);
  ASSERT_TRUE(hvtest::WriteFileBytes(map, junk.data(), junk.size()));
  Put("Paper Size", "2");
  LoadSettings();
  EXPECT_FALSE(hvtest::FileExists(map));
  EXPECT_EQ(gAdjust.brightness, 0);
  // Reset tables map each value to itself, so entry 200 holds 200 and not the junk 0x7F.
  EXPECT_EQ(gAdjust.banks[0].table[0][200], 200);
}

TEST_F(SettingsTest, MapFileBlocksLoadByLength) {
  // Without this key LoadSettings would delete the map file before any of the lengths could be
  // tried.
  Put("Scan Mode", "0");
  AdjustmentState state;
  ResetAdjustmentTables(state);
  ResetAdjustmentMap(state);
  state.brightness = 42;
  state.banks[1].table[0][7] = 99;
  std::vector<uint8_t> bytes(kAdjustmentMapFileSize);
  PackAdjustmentMap(state, std::span<uint8_t, kAdjustmentMapFileSize>(bytes.data(), bytes.size()));

  ASSERT_TRUE(hvtest::WriteFileBytes(map, bytes.data(), bytes.size()));
  LoadSettings();
  EXPECT_EQ(gAdjust.brightness, 42);
  EXPECT_EQ(gAdjust.banks[1].table[0][7], 99);

  // Cut right after the tables, which come first in the file; the record holding the brightness is
  // missing.
  ASSERT_TRUE(hvtest::WriteFileBytes(map, bytes.data(), kAdjustmentTablesSize));
  LoadSettings();
  EXPECT_EQ(gAdjust.brightness, 0);  // record reset
  EXPECT_EQ(gAdjust.banks[1].table[0][7], 99);  // tables loaded

  ASSERT_TRUE(hvtest::WriteFileBytes(map, bytes.data(), 100));
  LoadSettings();
  // Too short even for the tables, so they go back to identity: 7, not the 99 left in memory by
  // the previous load.
  EXPECT_EQ(gAdjust.banks[1].table[0][7], 7);

  SaveSettings(false);
  EXPECT_EQ(hvtest::ReadFileBytes(map).size(), kAdjustmentMapFileSize);
}

TEST_F(SettingsTest, DiskSpaceCheckNamesTheDrive) {
  char dir[kPathSize];
  double freeKiB = GetTempDirectory(dir, sizeof dir);
  ASSERT_GT(freeKiB, 1.0);
  hvtest::MessageCatcher catcher;
  // Other processes write to the same disk meanwhile, so stay well clear of the exact figure.
  EXPECT_EQ(CheckDiskSpace(freeKiB / 2), 0);
  EXPECT_TRUE(catcher.boxes.empty());
  // More than twice the free space, plus 1 MiB, so the request stays too large even if some space
  // is freed meanwhile.
  EXPECT_EQ(CheckDiskSpace(freeKiB * 2 + 1024.0), 1);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  // The leading blank of the text stands for the drive letter.
  EXPECT_EQ(catcher.boxes[0].text, std::string(1, dir[0]) + ": Not enough disc space to scan !");
}

TEST_F(SettingsTest, SnmpCommunityIsASettingWithADefault) {
  char community[64];
  LoadSnmpCommunity(community, sizeof community);
  EXPECT_STREQ(community, "mirkal");
  // Once the key exists it replaces the default, and the same buffer is overwritten by the second
  // load.
  Put("SnmpCommunity", "private-lab");
  LoadSnmpCommunity(community, sizeof community);
  EXPECT_STREQ(community, "private-lab");
}

}  // namespace
