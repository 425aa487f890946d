// End to end through the TWAIN Working Group's manager (TWAINDSM.DLL 2.4.3, of this build's
// width): twscan.exe --dsm twaindsm lists, opens (the manager hands our source its entry points
// first), negotiates, enables with and without the user interface and transfers pages in all
// three ways from a scanner-sim of the test's own; each page must be the device's page byte for
// byte. The manager is a test dependency that tools/setup fetches into .deps/twain-dsm/: without
// it these tests skip and say why.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adjust/adjustment_map.h"
#include "common/bytes.h"
#include "e2e_support.h"
#include "scan_fixture.h"
#include "sim_process.h"

using hve2e::Fields;
using hve2e::RunTwscan;

namespace {

constexpr bool kWide = sizeof(void*) == 8;
// The folder the manager looks for sources in, under the Windows directory.
constexpr const char* kTwainFolder = kWide ? "\\twain_64" : "\\twain_32";
constexpr char kSourceId[] = "HALDEN VIRKOSA Q72 PCL TWAIN";
constexpr uint32_t kDfDs2 = 0x40000000;

std::string WindowsDir() {
  char win[MAX_PATH];
  UINT n = GetWindowsDirectoryA(win, sizeof win);
  return n && n < sizeof win ? std::string(win, n) : std::string();
}

// The manager goes where Windows keeps it (system32 of this process's view, which is syswow64
// for a 32-bit process in a 64-bit prefix), our source into its own folder of the TWAIN folder
// of this width. An empty result: installed; otherwise why not.
std::string InstallManagerAndSource() {
  const std::string dsm = std::string(HV_TWAIN_DSM_DIR) + "\\TWAINDSM.dll";
  if (GetFileAttributesA(dsm.c_str()) == INVALID_FILE_ATTRIBUTES)
    return "no TWAINDSM.dll at " + dsm + " (tools/setup takes it from ../shared/twain-dsm/ or "
           "fetches release 2.4.3 from the TWAIN Working Group's repository)";
  char system[MAX_PATH];
  UINT n = GetSystemDirectoryA(system, sizeof system);
  if (!n || n >= sizeof system) return "no system folder";
  if (!CopyFileA(dsm.c_str(), (std::string(system, n) + "\\TWAINDSM.dll").c_str(), FALSE))
    return "cannot copy TWAINDSM.dll into " + std::string(system, n);
  const std::string twain = WindowsDir() + kTwainFolder;
  CreateDirectoryA(twain.c_str(), nullptr);
  CreateDirectoryA((twain + "\\HVSCANDS").c_str(), nullptr);
  if (!CopyFileA((hve2e::BinDir() + "\\HVSCANDS.ds").c_str(), (twain + "\\HVSCANDS\\HVSCANDS.ds").c_str(), FALSE))
    return "cannot install HVSCANDS.ds into " + twain;
  return "";
}

void WriteSettings(const hvtest::SimProcess& sim, const std::string& job) {
  const std::string ini = hve2e::TempDir() + "HVSCANDS.INI";
  DeleteFileA((hve2e::TempDir() + "QC2270.MAP").c_str());
  FILE* f = fopen(ini.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fprintf(f, "[HALDEN VIRKOSA Q72 PCL Scanner]\r\nUseUSB=0\r\nAutoIP=%u\r\n%s", sim.addressValue, job.c_str());
  fclose(f);
}

// A small custom area at 150 dpi in the given INI scan mode (0 colour, 1 grey, 5 bi-level):
// 301 pixels wide, so that grey and colour rows need padding.
std::string SmallJob(int iniMode) {
  return "Paper Size=22\r\nScan Mode=" + std::to_string(iniMode) +
         "\r\nResolution=150\r\nAutomatic=0\r\nTop=0\r\nLeft=0\r\nRight=201\r\nBottom=300\r\n"
         "Width=201\r\nLength=300\r\n";
}

// The parameter blocks the simulator received, as scan_fixture's RenderPage takes them.
std::vector<std::string> LoggedParams(const hvtest::SimProcess& sim) {
  std::vector<std::string> out;
  for (const std::string& line : sim.LogLines())
    if (line.rfind("CMD_SET_PARAMS ", 0) == 0) out.push_back(line.substr(15 + 12, 26));
  return out;
}

// The BMP file holds exactly the rows a neutral scan of the device's page delivers (bottom-up or
// top-down, padded, colour blue first, bi-level with 1 = white).
void ExpectPageFile(const std::string& path, const hvtest::Pnm& page) {
  std::string file;
  ASSERT_TRUE(hve2e::ReadWholeFile(path, &file)) << path;
  ASSERT_GE(file.size(), 54u) << path;
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  ASSERT_EQ(p[0], 'B');
  ASSERT_EQ(p[1], 'M');
  const uint32_t offset = hv::LoadLe32(p + 10);
  const int32_t width = int32_t(hv::LoadLe32(p + 18)), height = int32_t(hv::LoadLe32(p + 22));
  const int bpp = hv::LoadLe16(p + 28);
  ASSERT_EQ(width, page.width) << path;
  ASSERT_EQ(height < 0 ? -height : height, page.height) << path;
  ASSERT_EQ(bpp, page.kind == '6' ? 24 : page.kind == '5' ? 8 : 1) << path;
  const size_t rowBytes = (size_t(width) * size_t(bpp) + 7) / 8, stride = (rowBytes + 3) / 4 * 4;
  ASSERT_GE(file.size(), offset + stride * size_t(page.height)) << path;
  const hvtest::Bytes want = hvtest::ExpectedRows(page, rowBytes);
  int wrongRows = 0;
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = p + offset + stride * size_t(height < 0 ? y : page.height - 1 - y);
    hvtest::Bytes expected(want.begin() + ptrdiff_t(size_t(y) * rowBytes), want.begin() + ptrdiff_t(size_t(y + 1) * rowBytes));
    if (bpp == 24)
      for (size_t i = 0; i + 2 < rowBytes; i += 3) std::swap(expected[i], expected[i + 2]);
    if (memcmp(row, expected.data(), rowBytes) != 0) ++wrongRows;
  }
  EXPECT_EQ(wrongRows, 0) << path;
}

class ThroughTwainDsm : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = InstallManagerAndSource();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  static std::string Args(const std::string& tail) { return "--dsm twaindsm " + tail; }
};

TEST_F(ThroughTwainDsm, ListsAndOpensOurSourceAsATwain2Source) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, SmallJob(1));
  hve2e::Run run = RunTwscan(Args("list open identity close"));
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  auto list = Fields(run.Find("list"));
  EXPECT_EQ(list["selected"], "1") << run.Text();
  auto listed = Fields(run.Find("source", kSourceId));
  EXPECT_EQ(listed["protocol"], "2.4") << run.Text();
  EXPECT_NE(std::stoul(listed["groups"]) & kDfDs2, 0u) << run.Text();
  EXPECT_EQ(Fields(run.Find("open"))["rc"], "SUCCESS") << run.Text();
  // The identity the open gave back carries the Id the manager assigned.
  EXPECT_NE(Fields(run.Find("identity"))["id"], "0") << run.Text();
  EXPECT_EQ(Fields(run.Find("close"))["rc"], "SUCCESS") << run.Text();
}

struct PageCase {
  const char* xfer;
  int iniMode;
  char kind;  // the device page's PNM kind: '6' colour, '5' grey, '4' bi-level
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.xfer << "/" << c.kind; }

class ThroughTwainDsmPages : public ThroughTwainDsm, public testing::WithParamInterface<PageCase> {};

// Enabled without the user interface, MSG_XFERREADY comes through the manager's message
// delivery, and the page is the device's page in every transfer mode and class.
TEST_P(ThroughTwainDsmPages, PageIsTheDevicePage) {
  const PageCase c = GetParam();
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, SmallJob(c.iniMode));
  const std::string out = hve2e::TempDir() + "dsm-" + c.xfer + "-" + c.kind + "-1.bmp";
  DeleteFileA(out.c_str());
  hve2e::Run run = RunTwscan(Args(std::string("--xfer ") + c.xfer + " --timeout 60 --out \"" + hve2e::TempDir() +
                                  "dsm-" + c.xfer + "-" + c.kind + "-%d.bmp\""), 120000);
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  EXPECT_EQ(Fields(run.Find("enable"))["event"], "XFERREADY") << run.Text();
  auto page = Fields(run.Find("page", "n=1 "));
  ASSERT_EQ(page["rc"], "XFERDONE") << run.Text();
  EXPECT_EQ(Fields(run.Find("close"))["rc"], "SUCCESS") << run.Text();
  EXPECT_TRUE(run.Find("box").empty()) << run.Text();
  const std::vector<std::string> params = LoggedParams(sim);
  ASSERT_FALSE(params.empty());
  hvtest::Pnm device;
  ASSERT_TRUE(hvtest::RenderPage(sim, params.back(), &device));
  EXPECT_EQ(device.kind, c.kind);
  ExpectPageFile(out, device);
}

constexpr PageCase kPageCases[] = {
    {"native", 0, '6'}, {"native", 1, '5'}, {"native", 5, '4'},
    {"memory", 0, '6'}, {"memory", 1, '5'}, {"memory", 5, '4'},
    {"file", 0, '6'},   {"file", 1, '5'},   {"file", 5, '4'},
};
INSTANTIATE_TEST_SUITE_P(Modes, ThroughTwainDsmPages, testing::ValuesIn(kPageCases));

// Three sheets in the feeder: three pages, the pending count 1, 1, 0, each its sheet's page.
TEST_F(ThroughTwainDsm, FeederBatchOfThreeSheets) {
  hvtest::SimProcess sim({"--sheets", "3"});
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, SmallJob(1));
  const std::string out = hve2e::TempDir() + "dsm-batch-";
  for (int n = 1; n <= 3; ++n) DeleteFileA((out + std::to_string(n) + ".bmp").c_str());
  hve2e::Run run = RunTwscan(Args("--xfer native --timeout 60 --out \"" + out + "%d.bmp\""), 120000);
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  const char* pending[] = {"1", "1", "0"};
  const std::vector<std::string> params = LoggedParams(sim);
  ASSERT_FALSE(params.empty());
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    auto page = Fields(run.Find("page", "n=" + std::to_string(n) + " "));
    EXPECT_EQ(page["rc"], "XFERDONE") << run.Text();
    EXPECT_EQ(page["pending"], pending[n - 1]) << run.Text();
    hvtest::Pnm device;
    ASSERT_TRUE(hvtest::RenderPage(sim, params.back(), &device, "--sheet " + std::to_string(n) + " --side front"));
    ExpectPageFile(out + std::to_string(n) + ".bmp", device);
  }
  EXPECT_TRUE(run.Find("page", "n=4 ").empty()) << run.Text();
}

// The user's Scan and Close buttons reach the application through the manager.
TEST_F(ThroughTwainDsm, UserInterfaceScanAndClose) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, SmallJob(1));
  const std::string out = hve2e::TempDir() + "dsm-ui-1.bmp";
  DeleteFileA(out.c_str());
  hve2e::Run scan = RunTwscan(Args("--ui --press scan --timeout 60 --xfer native --pages 1 --out \"" +
                                   hve2e::TempDir() + "dsm-ui-%d.bmp\""), 120000);
  ASSERT_EQ(scan.exitCode, 0) << scan.Text();
  EXPECT_EQ(Fields(scan.Find("enable"))["event"], "XFERREADY") << scan.Text();
  EXPECT_EQ(Fields(scan.Find("page", "n=1 "))["rc"], "XFERDONE") << scan.Text();
  EXPECT_TRUE(scan.Find("box").empty()) << scan.Text();
  const std::vector<std::string> params = LoggedParams(sim);
  ASSERT_FALSE(params.empty());
  hvtest::Pnm device;
  ASSERT_TRUE(hvtest::RenderPage(sim, params.back(), &device));
  ExpectPageFile(out, device);

  hve2e::Run close = RunTwscan(Args("--ui --press close --timeout 60 open enable disable close"), 120000);
  ASSERT_EQ(close.exitCode, 0) << close.Text();
  EXPECT_EQ(Fields(close.Find("enable"))["event"], "CLOSEDSREQ") << close.Text();
  EXPECT_EQ(Fields(close.Find("close"))["rc"], "SUCCESS") << close.Text();
}

// Settings only through the manager: the dialogs with OK, whose press ends in MSG_CLOSEDSOK
// delivered by the manager; nothing is scanned.
TEST_F(ThroughTwainDsm, SettingsOnlyOk) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, SmallJob(1));
  hve2e::Run run = RunTwscan(Args("--ui --settings-only --press ok --timeout 60 open enable disable close"), 120000);
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  auto enable = Fields(run.Find("enable"));
  EXPECT_EQ(enable["settings-only"], "1") << run.Text();
  EXPECT_EQ(enable["press"], "ok") << run.Text();
  EXPECT_EQ(enable["event"], "CLOSEDSOK") << run.Text();
  EXPECT_EQ(Fields(run.Find("close"))["rc"], "SUCCESS") << run.Text();
  EXPECT_TRUE(run.Find("page").empty()) << run.Text();
  EXPECT_TRUE(LoggedParams(sim).empty()) << "nothing was scanned";
}

// A profile saved through the manager (DAT_CUSTOMDSDATA MSG_GET), the settings changed, the
// profile restored in another session (MSG_SET): the scan is the saved settings' scan again.
TEST_F(ThroughTwainDsm, SavedProfileRestores) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, SmallJob(1));
  const std::string profile = hve2e::TempDir() + "dsm-profile.bin";
  DeleteFileA(profile.c_str());
  hve2e::Run save = RunTwscan(Args("open \"customdata get " + profile + "\" close"));
  ASSERT_EQ(save.exitCode, 0) << save.Text();
  EXPECT_EQ(Fields(save.Find("customdata"))["rc"], "SUCCESS") << save.Text();

  // Another resolution and mode in the settings, as another profile or the dialogs would leave.
  WriteSettings(sim, "Paper Size=22\r\nScan Mode=0\r\nResolution=300\r\nAutomatic=0\r\nTop=0\r\nLeft=0\r\n"
                     "Right=201\r\nBottom=300\r\nWidth=201\r\nLength=300\r\n");
  const std::string out = hve2e::TempDir() + "dsm-profile-1.bmp";
  DeleteFileA(out.c_str());
  hve2e::Run restore = RunTwscan(Args("--timeout 60 --xfer native --out \"" + hve2e::TempDir() +
                                      "dsm-profile-%d.bmp\" open \"customdata set " + profile +
                                      "\" enable scan disable close"), 120000);
  ASSERT_EQ(restore.exitCode, 0) << restore.Text();
  EXPECT_EQ(Fields(restore.Find("customdata"))["rc"], "SUCCESS") << restore.Text();
  auto page = Fields(restore.Find("page", "n=1 "));
  EXPECT_EQ(page["rc"], "XFERDONE") << restore.Text();
  EXPECT_EQ(page["pixeltype"], "1") << "the saved grey mode";
  EXPECT_EQ(page["xres"], "150") << "the saved resolution";
  // A damaged profile is refused and changes nothing.
  std::string bytes;
  ASSERT_TRUE(hve2e::ReadWholeFile(profile, &bytes));
  bytes[bytes.size() / 2] ^= 0x20;
  FILE* f = fopen(profile.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  hve2e::Run bad = RunTwscan(Args("open \"customdata set " + profile + "\" close"));
  auto refused = Fields(bad.Find("customdata"));
  EXPECT_EQ(refused["rc"], "FAILURE") << bad.Text();
  EXPECT_EQ(refused["cc"], "BADVALUE") << bad.Text();
}

#ifdef HV_WIN32_BIN_DIR
// The 32-bit build beside this 64-bit one (tools/test builds both before the tests run): its
// twscan.exe and HVSCANDS.ds run as 32-bit processes of this 64-bit prefix, through the 32-bit
// manager in the 32-bit system folder, with the source in twain_32. An empty result: installed;
// otherwise why not.
std::string Install32BitSide() {
  const std::string bin = HV_WIN32_BIN_DIR;
  for (const char* file : {"\\twscan.exe", "\\HVSCANDS.ds"})
    if (GetFileAttributesA((bin + file).c_str()) == INVALID_FILE_ATTRIBUTES)
      return "no " + bin + file + " (the windows preset's build, which tools/test builds beside this one)";
  const std::string dsm = std::string(HV_TWAIN_DSM32_DIR) + "\\TWAINDSM.dll";
  if (GetFileAttributesA(dsm.c_str()) == INVALID_FILE_ATTRIBUTES)
    return "no 32-bit TWAINDSM.dll at " + dsm + " (tools/setup takes it from ../shared/twain-dsm/ or "
           "fetches release 2.4.3 from the TWAIN Working Group's repository)";
  if (!CopyFileA(dsm.c_str(), (WindowsDir() + "\\syswow64\\TWAINDSM.dll").c_str(), FALSE))
    return "cannot copy TWAINDSM.dll into " + WindowsDir() + "\\syswow64";
  const std::string twain = WindowsDir() + "\\twain_32";
  CreateDirectoryA(twain.c_str(), nullptr);
  CreateDirectoryA((twain + "\\HVSCANDS").c_str(), nullptr);
  if (!CopyFileA((bin + "\\HVSCANDS.ds").c_str(), (twain + "\\HVSCANDS\\HVSCANDS.ds").c_str(), FALSE))
    return "cannot install the 32-bit HVSCANDS.ds into " + twain;
  return "";
}

// The settings section as the source's INI file holds it ("key=value" lines), and the
// adjustment map file's bytes: the two files a profile restores.
std::string SettingsSection() {
  std::vector<char> pairs(32768);
  const DWORD n = GetPrivateProfileSectionA("HALDEN VIRKOSA Q72 PCL Scanner", pairs.data(), DWORD(pairs.size()),
                                            (hve2e::TempDir() + "HVSCANDS.INI").c_str());
  std::string text;
  for (const char* pair = pairs.data(); pair < pairs.data() + n && *pair; pair += strlen(pair) + 1)
    text += std::string(pair) + "\n";
  return text;
}
std::string MapFile() {
  std::string bytes;
  return hve2e::ReadWholeFile(hve2e::TempDir() + "QC2270.MAP", &bytes) ? bytes : std::string();
}

// An adjustment map that is not the defaults: a brightness and one tone table entry of the grey
// bank changed, as the tools would leave them.
void WriteAdjustedMap() {
  auto state = std::make_unique<hv::AdjustmentState>();
  hv::UnpackAdjustmentMap({}, 1, *state);
  state->brightness = 37;
  state->banks[1].table[0][9] = 201;
  uint8_t bytes[hv::kAdjustmentMapFileSize];
  hv::PackAdjustmentMap(*state, std::span<uint8_t, hv::kAdjustmentMapFileSize>(bytes));
  FILE* f = fopen((hve2e::TempDir() + "QC2270.MAP").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes, 1, sizeof bytes, f);
  fclose(f);
}

// A profile crosses widths: saved (DAT_CUSTOMDSDATA MSG_GET) by the 32-bit build's source under
// the 32-bit manager, restored (MSG_SET) by this build's 64-bit source under the 64-bit manager
// over other settings, and back. Each restore leaves exactly the saved settings: the block got
// right after it is the saved block byte for byte, and the settings section and the map file are
// those the save left.
TEST_F(ThroughTwainDsm, ProfileCrossesWidths) {
  const std::string why = Install32BitSide();
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string twscan32 = std::string(HV_WIN32_BIN_DIR) + "\\twscan.exe";
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  WriteSettings(sim, SmallJob(1));
  WriteAdjustedMap();
  const std::string temp = hve2e::TempDir();
  const std::string p32 = temp + "cross-32.bin", p64 = temp + "cross-64.bin", back = temp + "cross-back.bin";
  for (const std::string& p : {p32, p64, back}) DeleteFileA(p.c_str());

  hve2e::Run save = hve2e::RunProgram(twscan32, Args("open \"customdata get " + p32 + "\" close"));
  ASSERT_EQ(save.exitCode, 0) << save.Text();
  ASSERT_EQ(Fields(save.Find("open"))["rc"], "SUCCESS") << "the 32-bit source through the 32-bit manager\n"
                                                         << save.Text();
  ASSERT_EQ(Fields(save.Find("customdata"))["rc"], "SUCCESS") << save.Text();
  const std::string section = SettingsSection(), map = MapFile();
  ASSERT_NE(section.find("Scan Mode=1\n"), std::string::npos) << section;
  ASSERT_NE(section.find("Resolution=150\n"), std::string::npos) << section;
  ASSERT_EQ(map.size(), hv::kAdjustmentMapFileSize);
  std::string saved;
  ASSERT_TRUE(hve2e::ReadWholeFile(p32, &saved));

  // Other settings and no map (the defaults), as another profile or the dialogs would leave.
  const std::string other = "Paper Size=22\r\nScan Mode=0\r\nResolution=300\r\nAutomatic=0\r\nTop=0\r\n"
                            "Left=0\r\nRight=201\r\nBottom=300\r\nWidth=201\r\nLength=300\r\n";
  WriteSettings(sim, other);
  hve2e::Run restore = RunTwscan(Args("open \"customdata set " + p32 + "\" \"customdata get " + p64 + "\" close"));
  ASSERT_EQ(restore.exitCode, 0) << restore.Text();
  EXPECT_EQ(Fields(restore.Find("customdata", "msg=set"))["rc"], "SUCCESS") << restore.Text();
  EXPECT_EQ(Fields(restore.Find("customdata", "msg=get"))["rc"], "SUCCESS") << restore.Text();
  std::string again;
  ASSERT_TRUE(hve2e::ReadWholeFile(p64, &again));
  EXPECT_TRUE(again == saved) << "the 64-bit source's block differs from the 32-bit one it restored ("
                              << again.size() << " against " << saved.size() << " bytes)";
  EXPECT_EQ(SettingsSection(), section);
  EXPECT_TRUE(MapFile() == map) << "the map file after the 64-bit restore";

  // And back: the 64-bit block restored by the 32-bit source.
  WriteSettings(sim, other);
  hve2e::Run restore32 =
      hve2e::RunProgram(twscan32, Args("open \"customdata set " + p64 + "\" \"customdata get " + back + "\" close"));
  ASSERT_EQ(restore32.exitCode, 0) << restore32.Text();
  EXPECT_EQ(Fields(restore32.Find("customdata", "msg=set"))["rc"], "SUCCESS") << restore32.Text();
  EXPECT_EQ(Fields(restore32.Find("customdata", "msg=get"))["rc"], "SUCCESS") << restore32.Text();
  std::string backBytes;
  ASSERT_TRUE(hve2e::ReadWholeFile(back, &backBytes));
  EXPECT_TRUE(backBytes == saved) << "the 32-bit source's block after restoring the 64-bit one";
  EXPECT_EQ(SettingsSection(), section);
  EXPECT_TRUE(MapFile() == map) << "the map file after the 32-bit restore";
}
#endif

}  // namespace
