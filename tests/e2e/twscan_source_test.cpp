// End to end with our data source: twscan.exe asks Wine's own TWAIN_32.DLL, which loads
// HVSCANDS.ds from C:\windows\twain_32 of this test's prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include "e2e_support.h"

using hve2e::Fields;
using hve2e::RunTwscan;

namespace {

class OurSource : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\HVSCANDS.ds"));
    // No settings from an earlier run: with none the source looks for a USB device.
    DeleteFileA((hve2e::TempDir() + "HVSCANDS.INI").c_str());
    DeleteFileA((hve2e::TempDir() + "QC2270.MAP").c_str());
  }
};

TEST_F(OurSource, ManagerListsOurIdentity) {
  hve2e::Run run = RunTwscan("list");
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  std::string line = run.Find("source", "product=\"HALDEN VIRKOSA Q72 PCL TWAIN\"");
  ASSERT_FALSE(line.empty()) << run.Text();
  auto f = Fields(line);
  EXPECT_EQ(f["version"], "1.6");
  // TWAIN 2.4 with DF_DS2 (0x40000000), which Wine's TWAIN 1.x manager passes on unread.
  EXPECT_EQ(f["protocol"], "2.4");
  EXPECT_EQ(f["groups"], std::to_string(0x40000000u | 3u));
  EXPECT_EQ(f["language"], "13");
  EXPECT_EQ(f["country"], "1");
  EXPECT_EQ(f["family"], "");
  EXPECT_EQ(f["manufacturer"], "");
  EXPECT_EQ(f["info"], "");
  auto list = Fields(run.Find("list"));
  EXPECT_EQ(list["rc"], "SUCCESS");
  EXPECT_EQ(list["selected"], "1");
  // Listing reads the identity only: nothing may ask the user anything.
  EXPECT_TRUE(run.Find("box").empty()) << run.Text();
}

TEST_F(OurSource, AbsentSourceIsReportedNotSelected) {
  hve2e::Run run = RunTwscan("--source \"no such source\" list open");
  EXPECT_EQ(run.exitCode, 1) << run.Text();
  EXPECT_EQ(Fields(run.Find("list"))["selected"], "0") << run.Text();
  EXPECT_TRUE(run.Find("open").empty()) << "a failed list stops the run\n" << run.Text();
}

// Without a device an open must end, whatever the source raises on the way (a failure box, or
// the I/O type dialog, which twscan cancels), and report the failure; no close follows.
TEST_F(OurSource, OpenWithoutDeviceEndsAndFails) {
  hve2e::Run run = RunTwscan("open imageinfo close", 60000);
  ASSERT_NE(run.exitCode, -1) << "twscan hung\n" << run.Text();
  EXPECT_EQ(run.exitCode, 1) << run.Text();
  auto open = Fields(run.Find("open"));
  EXPECT_EQ(open["rc"], "FAILURE") << run.Text();
  EXPECT_TRUE(run.Find("imageinfo").empty()) << run.Text();
  EXPECT_TRUE(run.Find("close").empty()) << run.Text();
}

}  // namespace
