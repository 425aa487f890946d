// DAT_PENDINGXFERS against a simulated feeder: the count, the device queries behind it, and
// what an unreachable or failing device gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "device/scan_job.h"
#include "device/transport.h"
#include "fake_dsm/fake_manager.h"
#include "message_catcher.h"
#include "settings/scan_settings.h"
#include "source_session.h"
#include "twain/session.h"

using namespace hv;
using hvtest::MessageCatcher;
using hvtest::PrivateTemp;
using hvtest::SimProcess;
using hvtest::SourceLibrary;

namespace {

struct Pending {
  TW_UINT16 rc;
  TW_UINT16 count;
};

template <typename Source>
Pending Ask(const Source& src, TW_IDENTITY* app, TW_UINT16 msg) {
  TW_PENDINGXFERS p = {0xEEEE, 0x12345678};
  TW_UINT16 rc = src.Call(app, DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
  EXPECT_EQ(p.Reserved, 0x12345678u) << "the second field is not touched";
  return {rc, p.Count};
}

// Before any scan the feeder's paper is not "pending": gScanJob.feederLoaded comes from a scan.
TEST(PendingXfers, TwoSheetsInTheFeederBeforeAnyScanCountZero) {
  PrivateTemp tmp;
  SimProcess sim({"--sheets", "2"});
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  hvtest::FakeManager manager;
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  size_t before = hvtest::CountLines(hvtest::WaitForLines(sim, "CMD_GET_CONDITION"),
                                     "CMD_GET_CONDITION");

  Pending get = Ask(lib, &app, MSG_GET);
  EXPECT_EQ(get.rc, TWRC_SUCCESS);
  EXPECT_EQ(get.count, 0);
  // MSG_GET asks the device once: everything sent on the connection is in the log once the
  // source has closed it.
  ASSERT_TRUE(sim.WaitIdle());
  EXPECT_EQ(hvtest::CountLines(sim.LogLines(), "CMD_GET_CONDITION"), before + 1);
  Pending end = Ask(lib, &app, MSG_ENDXFER);
  EXPECT_EQ(end.rc, TWRC_SUCCESS);
  EXPECT_EQ(end.count, 0);
  EXPECT_TRUE(catcher.boxes.empty());
  // Nothing is pending any more (state 5): there is no transfer left to reset.
  Pending reset = Ask(lib, &app, MSG_RESET);
  EXPECT_EQ(reset.rc, TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  EXPECT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
}

TEST(PendingXfers, UnknownMessageAndWrongState) {
  PrivateTemp tmp;
  hvtest::WriteSettings(tmp, 0);
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  {
    MessageCatcher catcher;
    TW_PENDINGXFERS p = {};
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_PENDINGXFERS, MSG_SET, &p), TWRC_FAILURE);
    EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text,
              "General failure in response to DAT_PENDINGXFER.  Bad protocol error.");
  }
  {
    // Out of sequence, but the count is still asked and written: no device is known here, so
    // the query tells "Scanner not ready".
    MessageCatcher catcher;
    Pending p = Ask(lib, &app, MSG_GET);
    EXPECT_EQ(p.rc, TWRC_FAILURE);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
    ASSERT_EQ(catcher.boxes.size(), 2u);
    EXPECT_EQ(catcher.boxes[0].text,
              "General failure in response to DAT_PENDINGXFER.  DG DAT MSG is out of expected "
              "sequence.");
    EXPECT_EQ(catcher.boxes[1].text, "Scanner not ready");
  }
}

// ---- In-process: the feeder flag that a scan would leave. ----

struct FeederCase {
  const char* sheets;
  int32_t feederLoaded;  // as the last scan left it
  TW_UINT16 count;
};

// A page left in the feeder keeps the channel for the batch's next page; the batch's end
// frees the device at once. After a glass scan nothing is pending whatever the feeder holds,
// and the device is not asked.
TEST(PendingXfersInProcess, CountIsOneOnlyAfterAFeederScanWithPaperLeft) {
  const FeederCase cases[] = {
      {"2", 0, 0},  // a flatbed scan
      {"2", 1, 1},  // a feeder scan, more sheets wait
      {"0", 1, 0},  // a feeder scan took the last sheet
  };
  for (const FeederCase& c : cases) {
    SCOPED_TRACE(std::string(c.sheets) + " sheets, gScanJob.feederLoaded " + std::to_string(c.feederLoaded));
    SimProcess sim({"--sheets", c.sheets});
    ASSERT_TRUE(sim.ready);
    hvtest::UseSimulator(sim);
    MessageCatcher catcher;
    gSession.state = kStateXferReady;
    gScanJob.feederLoaded = c.feederLoaded;
    hvtest::InProcess src;
    TW_IDENTITY app = hvtest::TestApplication(0);
    Pending p = Ask(src, &app, MSG_ENDXFER);
    EXPECT_EQ(p.rc, TWRC_SUCCESS);
    EXPECT_EQ(p.count, c.count);
    // With nothing more pending the source waits, enabled, for the next transfer to be started.
    EXPECT_EQ(gSession.state, c.count ? kStateXferReady : kStateEnabled);
    EXPECT_EQ(ScannerChannelOpen(), c.count ? 1 : 0);
    EXPECT_EQ(ScannerChannelParked(), c.count ? 1 : 0);
    EXPECT_TRUE(catcher.boxes.empty());
    if (!c.feederLoaded) EXPECT_TRUE(sim.LogLines().empty()) << "a glass page's end asks the device nothing";
    CloseScanner();
    ASSERT_TRUE(sim.WaitIdle());
    EXPECT_EQ(hvtest::CountLines(sim.LogLines(), "CMD_GET_CONDITION"), c.feederLoaded ? 1u : 0u);
  }
  gScanJob.feederLoaded = 0;
}

TEST(PendingXfersInProcess, UnreachableDeviceIsToldOncePerQuery) {
  MessageCatcher catcher;
  gSettings.useUsb = 0;
  gSettings.autoIp = 0;
  gSession.state = kStateXferReady;
  // A page from the feeder: its end asks the device.
  gScanJob.feederLoaded = 1;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  Pending end = Ask(src, &app, MSG_ENDXFER);
  EXPECT_EQ(end.rc, TWRC_FAILURE);
  EXPECT_EQ(end.count, 0);
  EXPECT_EQ(catcher.boxes.size(), 1u);
  // MSG_GET asks once, so the user is told once.
  Pending get = Ask(src, &app, MSG_GET);
  EXPECT_EQ(get.rc, TWRC_FAILURE);
  EXPECT_EQ(get.count, 0);
  ASSERT_EQ(catcher.boxes.size(), 2u);
  for (const auto& b : catcher.boxes) EXPECT_EQ(b.text, "Scanner not ready");
  gScanJob.feederLoaded = 0;
}

// A device that drops the conversation at the condition query: "Machine error", and the
// channel is not left open behind it.
// MSG_GET as MSG_ENDXFER: one query, so one message.
TEST(PendingXfersInProcess, FailedConditionQueryClosesTheChannel) {
  for (TW_UINT16 msg : {MSG_ENDXFER, MSG_GET}) {
    SCOPED_TRACE(msg);
    SimProcess sim({"--sheets", "2", "--drop-after", "6"});
    ASSERT_TRUE(sim.ready);
    hvtest::UseSimulator(sim);
    MessageCatcher catcher;
    gSession.state = kStateXferReady;
    gScanJob.feederLoaded = 1;
    hvtest::InProcess src;
    TW_IDENTITY app = hvtest::TestApplication(0);
    Pending p = Ask(src, &app, msg);
    EXPECT_EQ(p.rc, TWRC_FAILURE);
    EXPECT_EQ(p.count, 0);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "Machine error");
    EXPECT_EQ(ScannerChannelOpen(), 0);
  }
}

TEST(PendingXfersInProcess, NullDataIsRefusedWithoutAMessage) {
  MessageCatcher catcher;
  gSession.state = kStateOpen;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  for (TW_UINT16 msg : {MSG_GET, MSG_ENDXFER, MSG_RESET}) {
    EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_PENDINGXFERS, msg, nullptr), TWRC_FAILURE);
    EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
  }
  EXPECT_TRUE(catcher.boxes.empty());
}

}  // namespace
