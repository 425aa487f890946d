// DAT_IMAGEINFO: the failure without a device, the geometry of a job prepared against a
// simulator (checked against what the simulator derives from the parameter block it received),
// rotation, the device states that stop a prepare, and the state rules.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "ds_loader.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "sim_process.h"
#include "source_session.h"
#include "device/device_facts.h"
#include "twain/handlers.h"
#include "twain/image_info.h"
#include "twain/session.h"

using namespace hv;
using hvtest::MessageCatcher;

namespace {

// A first run's A4 job: grey, 300 dpi, Auto, flatbed.
void SetA4Grey300() {
  gSettings.paperSize = 2;
  gSettings.scanMode = 1;
  gSettings.resolution = 300;
  gSettings.automatic = 0;
  gSettings.rotation = 0;
  gSettings.duplex = 0;
  gSettings.areaLeft = gSettings.areaTop = 0;
  gSettings.areaRight = gSettings.areaWidth = 827;
  gSettings.areaBottom = gSettings.areaLength = 1170;
  DeriveSettings(gSettings);
}

struct ImageInfoTest : testing::Test {
  hvtest::PrivateTemp temp;
  void SetUp() override {
    gSession.state = kStateXferReady;
    gScanJob.prepared = 0;
    gScanJob.phase = 0;
    gScanJob.geometry = {};
    gDevice.opticalResolution = 600;
    SetA4Grey300();
    gSettings.useUsb = 0;
    gSettings.autoIp = 0;  // no device known: the channel cannot open
    gEnvironment.socketTimeoutMs = 3000;  // a reply cut short ends in seconds
  }
  static TW_UINT16 Info(TW_IMAGEINFO* info, TW_UINT16 msg = MSG_GET) {
    return HandleImageInfo({nullptr, DG_IMAGE, DAT_IMAGEINFO, msg, info});
  }
};

std::string BoxTexts(const MessageCatcher& catcher) {
  std::string all;
  for (const hvtest::CaughtBox& b : catcher.boxes) all += "[" + b.text + "] ";
  return all;
}

// No job could be prepared: the failure is the prepare's, whose message the user has seen; the
// application's record is left as it was, and no geometry is promised for a job that does not
// exist.
void ExpectFailedAfterTheMessage(const TW_IMAGEINFO& info, const MessageCatcher& catcher,
                                 const char* message) {
  EXPECT_EQ(ConditionCode(), TWCC_OPERATIONERROR);
  TW_IMAGEINFO untouched;
  memset(&untouched, 0x5A, sizeof untouched);
  EXPECT_EQ(memcmp(&info, &untouched, sizeof info), 0);
  EXPECT_EQ(gScanJob.prepared, 0);
  EXPECT_EQ(gScanJob.imageInfoFailed, 1);
  ASSERT_EQ(catcher.boxes.size(), 1u) << BoxTexts(catcher);
  EXPECT_EQ(catcher.boxes[0].text, message);
}

TEST_F(ImageInfoTest, WithoutADeviceFailsAfterTheMessage) {
  gDevice.opticalResolution = 0;
  MessageCatcher catcher;
  TW_IMAGEINFO info;
  memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(Info(&info), TWRC_FAILURE);
  ExpectFailedAfterTheMessage(info, catcher, "Scanner not ready");
}

// The image the simulator derives from a parameter block (its README's geometry rule).
struct SimImage {
  int width, lines;
};

SimImage SimGeometry(const std::string& paramsHex) {
  auto byte = [&](int i) { return int(std::stoul(paramsHex.substr(size_t(2 * i), 2), nullptr, 16)); };
  auto le16 = [&](int i) { return byte(i) | (byte(i + 1) << 8); };
  int code = byte(0);
  int s = code == 0xFF ? 12 : code == 0 ? 4 : code == 1 ? 2 : 1;
  int left = le16(4), top = le16(6), width = le16(8), length = le16(10);
  auto clip = [](int from, int size, int glass) {
    int end = from + size < glass ? from + size : glass;
    return end > from ? end - from : 0;
  };
  return {clip(left, width, 7020) / s, clip(top, length, 10200) / s};
}

// The 13 parameter bytes of the last CMD_SET_PARAMS block the simulator logged.
std::string LastParams(const hvtest::SimProcess& sim, size_t wanted) {
  for (int tries = 0; tries < 50; ++tries) {
    std::string last;
    size_t seen = 0;
    for (const std::string& line : sim.LogLines())
      if (line.rfind("CMD_SET_PARAMS ", 0) == 0) {
        last = line.substr(15 + 12, 26);
        ++seen;
      }
    if (seen >= wanted) return last;
    Sleep(100);
  }
  return {};
}

TEST_F(ImageInfoTest, ReportsWhatTheDeviceDerivedFromTheParameters) {
  struct Case {
    const char* name;
    int32_t scanMode;
    uint16_t resolution;
    int32_t paperSize, left, top, width, length, rotation;
    int bitsPerPixel, samples, pixelType;
  } cases[] = {
      {"a4 grey 300", 1, 300, 2, 0, 0, 827, 1170, 0, 8, 1, 1},
      {"a4 grey 300 turned right", 1, 300, 2, 0, 0, 827, 1170, 1, 8, 1, 1},
      {"letter colour 150", 0, 150, 15, 0, 0, 850, 1100, 0, 24, 3, 2},
      {"custom text 600", 5, 600, 22, 100, 200, 413, 517, 0, 1, 1, 0},
      {"custom b/w photo 300 turned left", 2, 300, 22, 50, 50, 500, 300, 2, 1, 1, 0},
      {"a3 grey 600", 1, 600, 0, 0, 0, 1170, 1654, 0, 8, 1, 1},
  };
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  size_t prepared = 0;
  for (const Case& c : cases) {
    MessageCatcher catcher;
    gSettings.scanMode = c.scanMode;
    gSettings.resolution = c.resolution;
    gSettings.paperSize = c.paperSize;
    gSettings.areaLeft = c.left;
    gSettings.areaTop = c.top;
    gSettings.areaWidth = c.width;
    gSettings.areaLength = c.length;
    gSettings.areaRight = c.left + c.width;
    gSettings.areaBottom = c.top + c.length;
    gSettings.rotation = c.rotation;
    DeriveSettings(gSettings);
    gScanJob.prepared = 0;
    TW_IMAGEINFO info;
    memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(Info(&info), TWRC_SUCCESS) << c.name;
    EXPECT_TRUE(catcher.boxes.empty()) << c.name << ": " << catcher.boxes[0].text;
    EXPECT_EQ(gScanJob.prepared, 1) << c.name;
    EXPECT_EQ(gScanJob.phase, 1) << c.name;
    std::string params = LastParams(sim, ++prepared);
    ASSERT_EQ(params.size(), 26u) << c.name;
    SimImage device = SimGeometry(params);
    ASSERT_GT(device.width, 0) << c.name;
    bool turned = c.rotation != 0;
    EXPECT_EQ(info.ImageWidth, turned ? device.lines : device.width) << c.name;
    EXPECT_EQ(info.ImageLength, turned ? device.width : device.lines) << c.name;
    EXPECT_EQ(info.XResolution.Whole, c.resolution) << c.name;
    EXPECT_EQ(info.YResolution.Whole, c.resolution) << c.name;
    EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel) << c.name;
    EXPECT_EQ(info.SamplesPerPixel, c.samples) << c.name;
    EXPECT_EQ(info.PixelType, c.pixelType) << c.name;
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(info.BitsPerSample[i], i < c.samples ? c.bitsPerPixel / c.samples : 0) << c.name;
    EXPECT_EQ(info.Planar, 0);
    EXPECT_EQ(info.Compression, 0);
    // The job itself is not turned: band processing turns the image.
    EXPECT_EQ(gScanJob.geometry.imageWidth, device.width) << c.name;
  }
}

TEST_F(ImageInfoTest, APreparedJobIsUsedUnchanged) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  TW_IMAGEINFO first, second;
  ASSERT_EQ(Info(&first), TWRC_SUCCESS);
  EXPECT_EQ(first.ImageWidth, 2480);
  EXPECT_EQ(first.ImageLength, 3507);
  gSettings.resolution = 150;  // changes nothing until the next prepare
  DeriveSettings(gSettings);
  ASSERT_EQ(Info(&second), TWRC_SUCCESS);
  EXPECT_EQ(memcmp(&first, &second, sizeof first), 0);
  // The barrier: a status exchange answered after both calls. The simulator serves one
  // connection at a time in order, so anything they sent is in its log before this reply.
  uint8_t status = 0xEE;
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  ASSERT_EQ(hv::GetStatus(&status), 1);
  size_t sent = 0;
  for (const std::string& line : sim.LogLines()) sent += line.rfind("CMD_SET_PARAMS ", 0) == 0;
  EXPECT_EQ(sent, 1u);
}

// No device answered at open, but one answers now: the job the transfer will use is real, so
// image info reports it instead of the placeholder.
TEST_F(ImageInfoTest, APreparedJobIsNeverReportedAsThePlaceholder) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  gDevice.opticalResolution = 0;
  TW_IMAGEINFO info;
  ASSERT_EQ(Info(&info), TWRC_SUCCESS);
  EXPECT_EQ(gScanJob.prepared, 1);
  EXPECT_EQ(info.ImageWidth, 2480);
  EXPECT_EQ(info.ImageLength, 3507);
  EXPECT_EQ(gScanJob.geometry.imageWidth, 2480);
  EXPECT_EQ(gScanJob.geometry.bitsPerPixel, 8);
  EXPECT_EQ(gScanJob.imageInfoFailed, 0);
}

struct DeviceStateCase {
  const char* name;
  std::vector<std::string> simOptions;
  int32_t duplex;
  int32_t areaWidth;  // Custom area width; 0 keeps A4
  const char* message;
};

void PrintTo(const DeviceStateCase& c, std::ostream* os) { *os << c.name; }

struct PrepareRefused : ImageInfoTest, testing::WithParamInterface<DeviceStateCase> {};

// Each of these ends the prepare with its message, and image info fails.
TEST_P(PrepareRefused, FailsAfterTheMessage) {
  const DeviceStateCase& c = GetParam();
  hvtest::SimProcess sim(c.simOptions);
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  gSettings.duplex = c.duplex;
  if (c.areaWidth != 827) {
    gSettings.paperSize = 22;
    gSettings.areaWidth = c.areaWidth;
    DeriveSettings(gSettings);
  }
  MessageCatcher catcher;
  TW_IMAGEINFO info;
  memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(Info(&info), TWRC_FAILURE);
  ExpectFailedAfterTheMessage(info, catcher, c.message);
  if (catcher.boxes.empty()) return;
  EXPECT_EQ(catcher.boxes[0].caption, "HALDEN VIRKOSA Q72 PCL TWAIN");
  EXPECT_EQ(catcher.boxes[0].icon, hvtest::BoxIcon::Error);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceStates, PrepareRefused,
    testing::Values(
        DeviceStateCase{"jam", {"--status", "1"}, 0, 827, "Document JAM on machine"},
        DeviceStateCase{"error", {"--status", "2"}, 0, 827, "Machine error"},
        DeviceStateCase{"busy", {"--status", "3"}, 0, 827, "Scanner Busy"},
        DeviceStateCase{"condition_jam", {"--jam"}, 0, 827, "Document JAM on machine"},
        // A network device that is busy with another host cannot answer the status: 355.
        DeviceStateCase{"network_busy", {"--busy"}, 0, 827, "Scanner not ready"},
        DeviceStateCase{"duplex_no_paper", {}, 1, 827, "ADF (duplex) No Paper"},
        // An area under one pixel: the device announces an all-zero geometry.
        DeviceStateCase{"zero_geometry", {}, 0, 0, "Machine error"},
        DeviceStateCase{"status_cut_short", {"--short-reply", "0x09"}, 0, 827, "Scanner not ready"},
        DeviceStateCase{"condition_cut_short", {"--short-reply", "0x0d"}, 0, 827, "Machine error"},
        DeviceStateCase{"geometry_cut_short", {"--short-reply", "0x0b"}, 0, 827, "Machine error"},
        // Silent after the condition reply (greeting 3, accept 3, status 1, condition 10), and
        // after the geometry (8 more): the status that follows the parameters never comes.
        DeviceStateCase{"geometry_stalled", {"--stall-after", "17"}, 0, 827, "Machine error"},
        DeviceStateCase{"status_after_parameters_stalled", {"--stall-after", "25"}, 0, 827, "Machine error"}),
    [](const testing::TestParamInfo<DeviceStateCase>& i) { return std::string(i.param.name); });

TEST_F(ImageInfoTest, DuplexWithPaperPreparesAFeederJob) {
  hvtest::SimProcess sim({"--sheets", "1", "--duplex-unit"});
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  gSettings.duplex = 1;
  MessageCatcher catcher;
  TW_IMAGEINFO info;
  ASSERT_EQ(Info(&info), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
  EXPECT_EQ(gScanJob.prepared, 1);
  std::string params = LastParams(sim, 1);
  ASSERT_EQ(params.size(), 26u);
  EXPECT_EQ(params.substr(24, 2), "02");  // feeder, two-sided
}

TEST_F(ImageInfoTest, OnlyInState600AndOnlyMsgGet) {
  struct Case {
    int32_t state;
    TW_UINT16 msg;
    TW_UINT16 code;
    const char* text;
  } cases[] = {
      {kStateClosed, MSG_GET, TWCC_SEQERROR,
       "General failure in transfer.  DG DAT MSG is out of expected sequence."},
      {kStateOpen, MSG_GET, TWCC_SEQERROR,
       "General failure in transfer.  DG DAT MSG is out of expected sequence."},
      {kStateEnabled, MSG_GET, TWCC_SEQERROR,
       "General failure in transfer.  DG DAT MSG is out of expected sequence."},
      // The state is tested before the message.
      {kStateOpen, MSG_SET, TWCC_SEQERROR,
       "General failure in transfer.  DG DAT MSG is out of expected sequence."},
      {kStateXferReady, MSG_SET, TWCC_BADPROTOCOL, "General failure in transfer.  Bad protocol error."},
      {kStateXferReady, MSG_GETCURRENT, TWCC_BADPROTOCOL,
       "General failure in transfer.  Bad protocol error."},
  };
  for (const Case& c : cases) {
    gSession.state = c.state;
    ConditionCode() = TWCC_SUCCESS;
    MessageCatcher catcher;
    TW_IMAGEINFO info;
    memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(Info(&info, c.msg), TWRC_FAILURE) << c.state << "/" << c.msg;
    EXPECT_EQ(ConditionCode(), c.code) << c.state << "/" << c.msg;
    ASSERT_EQ(catcher.boxes.size(), 1u) << c.state << "/" << c.msg;
    EXPECT_EQ(catcher.boxes[0].text, c.text);
    EXPECT_EQ(info.ImageWidth, 0x5A5A5A5A);  // the caller's record is not touched
    EXPECT_EQ(gScanJob.prepared, 0);
    EXPECT_EQ(gSession.state, c.state);
  }
}

TEST_F(ImageInfoTest, NullDataIsABadValueWithoutABox) {
  MessageCatcher catcher;
  EXPECT_EQ(Info(nullptr), TWRC_FAILURE);
  EXPECT_EQ(ConditionCode(), TWCC_BADVALUE);
  EXPECT_TRUE(catcher.boxes.empty());
}

// Through a fresh load of the real library: a closed source refuses image info, and the
// condition code stays for DAT_STATUS.
TEST(ImageInfoEntry, RefusedBeforeTheSourceIsOpen) {
  hvtest::PrivateTemp temp;
  hvtest::SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  MessageCatcher catcher;
  TW_IMAGEINFO info = {};
  EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text,
            "General failure in transfer.  DG DAT MSG is out of expected sequence.");
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
}

}  // namespace

namespace {

// The whole road through a fresh load: open against the simulator, enable without dialogs
// (state 600), ask image info; the size is the simulator's for the stored A4 grey 300 job.
// (The enable without dialogs sets the rotation back to none.)
TEST(ImageInfoEntry, AfterOpenAndEnableReportsTheDevicesGeometry) {
  hvtest::PrivateTemp temp;
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(temp, sim.addressValue,
                        {{"Paper Size", "2"}, {"Scan Mode", "1"}, {"Resolution", "300"}});
  hvtest::SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  TW_IMAGEINFO info = {};
  // Open, not enabled: out of sequence.
  EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  catcher.boxes.clear();
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  ASSERT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty()) << BoxTexts(catcher);
  std::string params = LastParams(sim, 1);
  ASSERT_EQ(params.size(), 26u);
  SimImage device = SimGeometry(params);
  EXPECT_EQ(device.width, 2480);
  EXPECT_EQ(info.ImageWidth, device.width);
  EXPECT_EQ(info.ImageLength, device.lines);
  EXPECT_EQ(info.PixelType, 1);
  EXPECT_EQ(info.XResolution.Whole, 300);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
}

}  // namespace
