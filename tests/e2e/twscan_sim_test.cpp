// End to end with the simulator: twscan.exe opens our source through Wine's TWAIN_32.DLL
// against a scanner-sim of its own, negotiates, enables without user interface, receives
// MSG_XFERREADY and asks image info, which must give the geometry the simulator derived from
// the parameter block it received.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "sim_process.h"

using hve2e::Fields;
using hve2e::RunTwscan;

namespace {

// The simulator's note on the last parameter block: "...: WxH image, ...".
bool DerivedGeometry(const std::string& logPath, int* width, int* height) {
  std::string log;
  if (!hve2e::ReadWholeFile(logPath, &log)) return false;
  bool found = false;
  size_t at = 0;
  while ((at = log.find("# CMD_SET_PARAMS:", at)) != std::string::npos) {
    size_t end = log.find('\n', at);
    std::string note = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t image = note.find(" image");
    size_t start = note.rfind(' ', image - 1);
    if (image != std::string::npos && start != std::string::npos &&
        sscanf(note.c_str() + start + 1, "%dx%d", width, height) == 2)
      found = true;
    at = end == std::string::npos ? log.size() : end;
  }
  return found;
}

void WriteSettings(const hvtest::SimProcess& sim, const char* extra = "") {
  std::string ini = hve2e::TempDir() + "HVSCANDS.INI";
  DeleteFileA((hve2e::TempDir() + "QC2270.MAP").c_str());
  FILE* f = fopen(ini.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fprintf(f, "[HALDEN VIRKOSA Q72 PCL Scanner]\r\nUseUSB=0\r\nAutoIP=%u\r\n%s", sim.addressValue, extra);
  fclose(f);
}

// A small gray custom area, so three pages scan in moments.
constexpr char kSmallGrayJob[] =
    "Paper Size=22\r\nScan Mode=1\r\nResolution=150\r\nAutomatic=0\r\nTop=0\r\nLeft=0\r\n"
    "Right=200\r\nBottom=300\r\nWidth=200\r\nLength=300\r\n";

// The user's road through the source's own dialogs: enabled with the user interface, the Scan
// button pressed, every page of the feeder transferred, then disabled and closed.
TEST(WithSimulatorUi, ScanButtonDeliversEveryPageOfTheFeeder) {
  ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\HVSCANDS.ds"));
  hvtest::SimProcess sim({"--sheets", "3"});
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, kSmallGrayJob);
  const std::string out = hve2e::TempDir() + "e2e-ui-";
  for (int n = 1; n <= 3; ++n) DeleteFileA((out + std::to_string(n) + ".bmp").c_str());
  hve2e::Run run = RunTwscan("--ui --batch --press scan --timeout 60 --xfer native --out \"" + out + "%d.bmp\"", 120000);
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  auto enable = Fields(run.Find("enable"));
  EXPECT_EQ(enable["ui"], "1");
  EXPECT_EQ(enable["press"], "scan") << run.Text();
  EXPECT_EQ(enable["event"], "XFERREADY") << run.Text();
  // The source counts 1 while the feeder still holds paper.
  const char* pending[] = {"1", "1", "0"};
  for (int n = 1; n <= 3; ++n) {
    auto page = Fields(run.Find("page", "n=" + std::to_string(n) + " "));
    EXPECT_EQ(page["rc"], "XFERDONE") << run.Text();
    EXPECT_EQ(page["width"], "300");
    EXPECT_EQ(page["height"], "450");
    EXPECT_EQ(page["pixeltype"], "1");
    EXPECT_EQ(page["pending"], pending[n - 1]) << run.Text();
  }
  EXPECT_EQ(Fields(run.Find("disable"))["rc"], "SUCCESS") << run.Text();
  EXPECT_EQ(Fields(run.Find("close"))["rc"], "SUCCESS") << run.Text();
  EXPECT_TRUE(run.Find("box").empty()) << run.Text();
}

// Prescan, then Scan, as a user does: the prescan asks for the whole glass in colour at 50 dpi
// and leaves its image file; the scan after it gets the user's own settings back.
TEST(WithSimulatorUi, PrescanThenScanDeliversThePageOfTheSettings) {
  ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\HVSCANDS.ds"));
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, kSmallGrayJob);
  const std::string image = hve2e::TempDir() + "A3QDRS.TMP";
  DeleteFileA(image.c_str());
  const std::string out = hve2e::TempDir() + "e2e-prescan-1.bmp";
  DeleteFileA(out.c_str());
  hve2e::Run run = RunTwscan("--ui --batch --press prescan --press scan --timeout 60 --xfer native --pages 1 --out \"" +
                             hve2e::TempDir() + "e2e-prescan-%d.bmp\"", 120000);
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  const std::string enable = run.Find("enable");
  EXPECT_NE(enable.find(" press=prescan press=scan "), std::string::npos) << run.Text();
  EXPECT_EQ(Fields(enable)["event"], "XFERREADY") << run.Text();
  auto page = Fields(run.Find("page", "n=1 "));
  EXPECT_EQ(page["rc"], "XFERDONE") << run.Text();
  EXPECT_EQ(page["width"], "300");
  EXPECT_EQ(page["height"], "450");
  EXPECT_EQ(page["pixeltype"], "1");
  EXPECT_TRUE(run.Find("box").empty()) << run.Text();

  std::string log;
  ASSERT_TRUE(hve2e::ReadWholeFile(sim.logPath, &log));
  // The parameter blocks, in order: the prescan's (resolution code ff, colour: mode code 03)
  // first, then the scan's (150 dpi: 00, gray: 02).
  std::vector<std::string> blocks;
  for (size_t at = log.find("CMD_SET_PARAMS "); at != std::string::npos; at = log.find("CMD_SET_PARAMS ", at + 1))
    if (at == 0 || log[at - 1] == '\n') blocks.push_back(log.substr(at + 15 + 12, 4));
  ASSERT_GE(blocks.size(), 2u) << log.substr(0, 3000);
  EXPECT_EQ(blocks.front(), "ff03");
  EXPECT_EQ(blocks.back(), "0002");
  std::string file;
  ASSERT_TRUE(hve2e::ReadWholeFile(image, &file)) << image;
  ASSERT_GE(file.size(), 7u);
  const auto* h = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(h[0] | h[1] << 8, 850);
  EXPECT_EQ(h[2] | h[3] << 8, 584);
  EXPECT_EQ(file.size(), 7u + 850u * 584u * 3u);
}

TEST(WithSimulatorUi, CloseButtonAsksTheApplicationToClose) {
  ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\HVSCANDS.ds"));
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, kSmallGrayJob);
  hve2e::Run run = RunTwscan("--ui --batch --press close --timeout 60 --xfer native", 120000);
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  auto enable = Fields(run.Find("enable"));
  EXPECT_EQ(enable["event"], "CLOSEDSREQ") << run.Text();
  EXPECT_FALSE(run.Find("event", "msg=CLOSEDSREQ").empty()) << run.Text();
  EXPECT_TRUE(run.Find("page").empty()) << run.Text();
  EXPECT_EQ(Fields(run.Find("disable"))["rc"], "SUCCESS") << run.Text();
  EXPECT_EQ(Fields(run.Find("close"))["rc"], "SUCCESS") << run.Text();
}

// A box the source raises under --ui is the person's to answer: twscan prints it and leaves it
// up. Here the test answers it (its OK), as the person would, and only then lets twscan close.
BOOL CALLBACK FindJamBox(HWND w, LPARAM data) {
  char cls[16] = {}, text[256] = {};
  GetClassNameA(w, cls, sizeof cls);
  HWND body = GetDlgItem(w, 0xFFFF) ? GetDlgItem(w, 0xFFFF) : GetDlgItem(w, 100);
  if (IsWindowVisible(w) && lstrcmpA(cls, "#32770") == 0 && body && GetWindowTextA(body, text, sizeof text) &&
      strstr(text, "JAM")) {
    *reinterpret_cast<HWND*>(data) = w;
    return FALSE;
  }
  return TRUE;
}

TEST(WithSimulatorUi, MessageBoxesAreLeftForThePersonToAnswer) {
  ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\HVSCANDS.ds"));
  hvtest::SimProcess sim({"--jam"});
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, kSmallGrayJob);
  const std::string answered = hve2e::TempDir() + "e2e-box-answered";
  DeleteFileA(answered.c_str());
  // The person: waits for the box (a bound far above what it takes), answers it with its own
  // button and then lets twscan press Close.
  bool sawBox = false;
  std::thread person([&] {
    for (int i = 0; i < 600 && !sawBox; ++i) {
      HWND box = nullptr;
      EnumWindows(FindJamBox, reinterpret_cast<LPARAM>(&box));
      if (box) {
        sawBox = true;
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      } else {
        Sleep(100);
      }
    }
    FILE* f = fopen(answered.c_str(), "wb");
    if (f) fclose(f);
  });
  hve2e::Run run = RunTwscan("--ui --press prescan --press close --press-after \"" + answered +
                             "\" --timeout 60 --xfer native", 120000);
  person.join();
  EXPECT_EQ(run.exitCode, 0) << run.Text();
  auto box = Fields(run.Find("box"));
  EXPECT_NE(box["text"].find("JAM"), std::string::npos) << run.Text();
  EXPECT_EQ(box["action"], "none") << run.Text();
  EXPECT_TRUE(sawBox) << "the box was gone before anybody could answer it\n" << run.Text();
  EXPECT_EQ(Fields(run.Find("enable"))["event"], "CLOSEDSREQ") << run.Text();
}

// With --batch, the unattended form, the same box is dismissed by twscan itself.
TEST(WithSimulatorUi, BatchRunDismissesMessageBoxes) {
  ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\HVSCANDS.ds"));
  hvtest::SimProcess sim({"--jam"});
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, kSmallGrayJob);
  hve2e::Run run = RunTwscan("--ui --batch --press prescan --press close --timeout 60 --xfer native", 120000);
  EXPECT_EQ(run.exitCode, 0) << run.Text();
  auto box = Fields(run.Find("box"));
  EXPECT_NE(box["text"].find("JAM"), std::string::npos) << run.Text();
  EXPECT_EQ(box["action"], "dismissed") << run.Text();
  EXPECT_EQ(Fields(run.Find("enable"))["event"], "CLOSEDSREQ") << run.Text();
}

class WithSimulator : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\HVSCANDS.ds"));
    ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
    WriteSettings(sim);
  }
  hvtest::SimProcess sim;
};

TEST_F(WithSimulator, NegotiatedJobHasTheGeometryTheDeviceDerived) {
  hve2e::Run run = RunTwscan(
      "open \"cap set ICAP_PIXELTYPE 1\" \"cap set ICAP_XRESOLUTION 150\" "
      "\"layout set 0,0,4,5\" enable imageinfo disable close");
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  auto enable = Fields(run.Find("enable"));
  EXPECT_EQ(enable["event"], "XFERREADY") << run.Text();
  auto info = Fields(run.Find("imageinfo"));
  ASSERT_EQ(info["rc"], "SUCCESS") << run.Text();
  EXPECT_EQ(info["pixeltype"], "1");
  EXPECT_EQ(info["bpp"], "8");
  EXPECT_EQ(info["xres"], "150");
  int width = 0, height = 0;
  ASSERT_TRUE(DerivedGeometry(sim.logPath, &width, &height)) << "no parameter block in the log";
  EXPECT_EQ(info["width"], std::to_string(width)) << run.Text();
  EXPECT_EQ(info["height"], std::to_string(height)) << run.Text();
  // 4 x 5 inches at 150 dpi, give or take the device's rounding.
  EXPECT_NEAR(width, 600, 8);
  EXPECT_NEAR(height, 750, 8);
}

TEST_F(WithSimulator, SecondOpenInOneProcessFails) {
  // Wine's manager keeps a closed source loaded, and a load accepts one open.
  hve2e::Run run = RunTwscan("--keep-going open close open");
  ASSERT_NE(run.exitCode, -1) << run.Text();
  EXPECT_EQ(Fields(run.Find("open", "rc=SUCCESS"))["rc"], "SUCCESS") << run.Text();
  EXPECT_FALSE(run.Find("open", "rc=FAILURE").empty()) << run.Text();
}

}  // namespace
