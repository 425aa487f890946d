// DAT_IMAGENATIVEXFER against the simulator: the DIB of each kind of page byte for byte, the
// refusals and failed runs, one progress window for the whole page, cancel in both of its
// band and image steps, a device that drops mid-page, no memory for the image (no scan), and a
// three-page feeder batch through the loaded library.
#include "xfer_fixture.h"

#include "common/test_seams.h"
#include "ds_loader.h"
#include "progress_watch.h"
#include "source_session.h"
#include "settings/environment.h"
#include "transfer/native_xfer.h"
#include "twain/handlers.h"
#include "ui/progress.h"

using namespace xfer;
using hv::TW_UINT16;

namespace {

struct NativeXferTest : XferTest {};

struct NativeResult {
  TW_UINT16 rc;
  HGLOBAL dib;
};

NativeResult Native(TW_UINT16 msg = hv::MSG_GET) {
  hv::TW_MEMREF out = reinterpret_cast<hv::TW_MEMREF>(uintptr_t(0x5A5A5A5A));
  TW_UINT16 rc = hv::HandleImageNativeXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, msg, &out});
  return {rc, static_cast<HGLOBAL>(out)};
}

// A DIB that is checked and then freed.
struct DibGuard {
  HGLOBAL h;
  ~DibGuard() {
    if (h) GlobalFree(h);
  }
};

class NativePage : public XferTest, public testing::WithParamInterface<PageCase> {};

TEST_P(NativePage, DibIsTheDevicePage) {
  const PageCase& c = GetParam();
  StartSim();
  SetScan(c.mode, c.dpi, c.area);
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  Pnm page;
  ASSERT_TRUE(RenderPreparedPage(*sim, &page));
  const hv::ScanJob job = hv::gScanJob.geometry;
  ASSERT_EQ(page.width, job.imageWidth);
  ASSERT_EQ(page.height, job.imageHeight);
  const size_t rowBytes = job.imageRowBytes;
  const size_t stride = (rowBytes + 3) / 4 * 4;
  const size_t table = job.bitsPerPixel == 1 ? 8 : job.bitsPerPixel == 8 ? 1024 : 0;

  NativeResult r = Native();
  DibGuard guard{r.dib};
  ASSERT_EQ(r.rc, hv::TWRC_XFERDONE);
  ASSERT_NE(r.dib, nullptr);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  // Movable, unlocked, and at least header + table + rows + the 96 spare bytes long.
  EXPECT_EQ(GlobalFlags(r.dib) & GMEM_LOCKCOUNT, 0u);
  const size_t size = 136 + table + stride * page.height;
  ASSERT_GE(GlobalSize(r.dib), size);
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(r.dib));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<const void*>(p), static_cast<const void*>(r.dib));
  ExpectDibHeader(p, job);
  Bytes want = DibPixels(DeliveredRows(page, rowBytes), rowBytes, c.mode == 0);
  EXPECT_EQ(FirstDifference(p + 40 + table, want.data(), want.size()), -1);
  int spare = 0;
  for (size_t i = 40 + table + want.size(); i < size; ++i) spare += p[i] != 0;
  EXPECT_EQ(spare, 0);
  GlobalUnlock(r.dib);

  // The job is consumed and nothing is left in the temporary folder.
  EXPECT_EQ(hv::gScanJob.prepared, 0);
  EXPECT_EQ(hv::gScanJob.phase, 0);
  EXPECT_EQ(hv::gScanJob.outputReady, 0);
  EXPECT_EQ(hv::gSession.state, hv::kStateXferReady);
  EXPECT_TRUE(ScanFilesGone());
}

INSTANTIATE_TEST_SUITE_P(Pages, NativePage, testing::ValuesIn(kPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The handler's refusals: what the application gets, what it is told, and that no scan starts.
TEST_F(NativeXferTest, RefusalsAndFailedPreparations) {
  struct Case {
    const char* name;
    int32_t state;
    TW_UINT16 msg;
    bool nullData;
    uint16_t optical;
    const char* simOption;
    TW_UINT16 code;
    const char* box;
  } cases[] = {
      {"state500", hv::kStateEnabled, hv::MSG_GET, false, 600, nullptr, hv::TWCC_SEQERROR,
       "General failure in response to DAT_IMAGENATIVEXFER.  DG DAT MSG is out of expected sequence."},
      {"msgSet", hv::kStateXferReady, hv::MSG_SET, false, 600, nullptr, hv::TWCC_BADPROTOCOL,
       "General failure in response to DAT_IMAGENATIVEXFER.  Bad protocol error."},
      {"nullData", hv::kStateXferReady, hv::MSG_GET, true, 600, nullptr, hv::TWCC_BADVALUE, nullptr},
      {"noDevice", hv::kStateXferReady, hv::MSG_GET, false, 0, nullptr, hv::TWCC_SUCCESS, nullptr},
      // The user was told: "the error was already reported".
      {"jam", hv::kStateXferReady, hv::MSG_GET, false, 600, "--jam", hv::TWCC_OPERATIONERROR, "Document JAM on machine"},
      {"65535x65535", hv::kStateXferReady, hv::MSG_GET, false, 600, "--geometry=65535,65535,65535,65535",
       hv::TWCC_OPERATIONERROR, "Machine error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options;
    if (c.simOption) {
      const std::string o = c.simOption;
      const size_t eq = o.find('=');
      options.push_back(o.substr(0, eq));
      if (eq != std::string::npos) options.push_back(o.substr(eq + 1));
    }
    sim = std::make_unique<hvtest::SimProcess>(options);
    ASSERT_TRUE(sim->ready);
    hvtest::UseSimulator(*sim);
    catcher.boxes.clear();
    SetScan(1, 150, {0, 0, 100, 100});
    hv::gSession.state = c.state;
    hv::gDevice.opticalResolution = c.optical;
    hv::ConditionCode() = 0;
    TW_UINT16 rc;
    hv::TW_MEMREF out = reinterpret_cast<hv::TW_MEMREF>(uintptr_t(0x5A5A5A5A));
    rc = hv::HandleImageNativeXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, c.msg, c.nullData ? nullptr : &out});
    EXPECT_EQ(rc, hv::TWRC_FAILURE);
    EXPECT_EQ(hv::ConditionCode(), c.code);
    if (c.box) {
      ASSERT_EQ(catcher.boxes.size(), 1u);
      EXPECT_EQ(catcher.boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    }
    // Past the state and message tests the application's handle is cleared.
    if (c.state == hv::kStateXferReady && c.msg == hv::MSG_GET && !c.nullData) {
      EXPECT_EQ(out, nullptr);
    }
    hv::CloseScanner();
    EXPECT_EQ(Count("CMD_START_SCAN"), 0u);
    EXPECT_EQ(hv::gScanJob.prepared, 0);
    EXPECT_TRUE(ScanFilesGone());
    hv::gSession.state = hv::kStateXferReady;
  }
}

// The acquisition, the bands and the image run under one progress window that shows each
// step's title and counts each step from 0 % to 100 %, as three windows one after the other
// did; none is left when the transfer returns.
TEST_F(NativeXferTest, OneProgressWindowShowsEveryStep) {
  StartSim();
  SetScan(0, 300, {0, 0, 827, 400});
  hvtest::ProgressWatch watch;
  NativeResult r = Native();
  DibGuard guard{r.dib};
  ASSERT_EQ(r.rc, hv::TWRC_XFERDONE);
  EXPECT_EQ(watch.made, 1);
  const std::vector<std::string> titles = {kTransferTitle, "Scanning True Color", kTransferTitle,
                                           "Transferring Full Color", kTransferTitle};
  EXPECT_EQ(watch.titles, titles);
  // Each step counts again from 0 % (its line cleared first, as a new window's is) to 100 %.
  std::vector<std::vector<std::string>> steps;
  for (const std::string& p : watch.percents) {
    if (p == "0%") steps.emplace_back();
    if (!p.empty() && !steps.empty()) steps.back().push_back(p);
  }
  ASSERT_EQ(steps.size(), 3u);
  for (const auto& step : steps) {
    ASSERT_GE(step.size(), 2u);
    EXPECT_EQ(step.back(), "100%");
  }
  EXPECT_EQ(watch.percents.front(), "0%");
  EXPECT_EQ(hv::gProgress.dialog, nullptr);
  EXPECT_EQ(hv::gProgress.depth, 0);
}

// Cancel in the band dialog (the run ends) and in the DIB's own dialog (the image is dropped):
// TWRC_CANCEL and no handle for other applications, XFERDONE with no handle and TWCC_BUMMER for
// our own; the device is told to abort either way.
TEST_F(NativeXferTest, CancelGivesNoImage) {
  struct Case {
    const char* name;
    const char* title;
    int own;
  } cases[] = {
      {"dib", kTransferTitle, 0},
      {"bands", "Transferring Full Color", 0},
      {"bandsOwnApplication", "Transferring Full Color", 1},
  };
  StartSim();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    catcher.boxes.clear();
    cancelsSent = 0;
    hv::gSession.ownApplication = c.own;
    hv::ConditionCode() = 0;
    // 2481 x 1200 colour: enough rows for many progress steps in each dialog.
    SetScan(0, 300, {0, 0, 827, 400});
    const size_t aborts = AbortsLogged();
    CancelDialog(c.title);
    NativeResult r = Native();
    catcher.onDialog = nullptr;
    DibGuard guard{r.dib};
    EXPECT_GT(cancelsSent, 0);
    EXPECT_EQ(r.dib, nullptr);
    if (c.own) {
      EXPECT_EQ(r.rc, hv::TWRC_XFERDONE);
      EXPECT_EQ(hv::ConditionCode(), hv::TWCC_BUMMER);
      ASSERT_EQ(catcher.boxes.size(), 1u);
      EXPECT_EQ(catcher.boxes[0].text, "General failure in response to DAT_IMAGENATIVEXFER.  Unknow error.");
    } else {
      EXPECT_EQ(r.rc, hv::TWRC_CANCEL);
      EXPECT_EQ(hv::ConditionCode(), hv::TWCC_SUCCESS);
      EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    }
    EXPECT_EQ(hv::gProgress.depth, 0);
    EXPECT_EQ(hv::gScanJob.prepared, 0);
    EXPECT_TRUE(ScanFilesGone());
    EXPECT_GT(AbortsLogged(), aborts);
  }
}

// The device closes the connection in the middle of the page: the user is told once, the
// application gets no image and a failure, and the next transfer scans normally.
TEST_F(NativeXferTest, DeviceThatDropsMidPage) {
  StartSim({"--drop-after", "300000", "--fault-connections", "1"});
  hv::gEnvironment.socketTimeoutMs = hvtest::kPatientSocketTimeoutMs;  // the drop is seen at once, not timed out
  SetScan(0, 300, {0, 0, 400, 400});
  DWORD start = GetTickCount();
  NativeResult r = Native();
  EXPECT_LT(GetTickCount() - start, hvtest::kWellBeforeTheTimeoutMs);
  EXPECT_EQ(r.rc, hv::TWRC_FAILURE);
  EXPECT_EQ(r.dib, nullptr);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Read Data Error"});
  EXPECT_EQ(hv::ConditionCode(), hv::TWCC_OPERATIONERROR);
  EXPECT_TRUE(ScanFilesGone());
  EXPECT_EQ(hv::gScanJob.prepared, 0);

  hv::CloseScanner();
  catcher.boxes.clear();
  SetScan(1, 150, {0, 0, 100, 60});
  r = Native();
  DibGuard guard{r.dib};
  EXPECT_EQ(r.rc, hv::TWRC_XFERDONE);
  EXPECT_NE(r.dib, nullptr);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

// Device faults in the middle of the page: each ends the transfer with TWRC_FAILURE, one
// message and TWCC_OPERATIONERROR (never the user's TWRC_CANCEL), no image and no file left,
// and the MSG_ENDXFER that follows succeeds with nothing more to tell.
TEST_F(NativeXferTest, DeviceFaultsMidPageFailWithOneMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* box;
  } cases[] = {
      {"read status", {"--read-status", "5", "--fault-read", "2"}, "Read Data Error"},
      {"garbled header", {"--read-header-extra", "7", "--fault-read", "2"}, "Read Data Error"},
      {"partial line", {"--read-header-short", "100", "--fault-read", "2"}, "Read Data Error"},
      // The last read announces a line less than it sends: that line is read as the next header.
      {"extra bytes at the end", {"--read-header-short", "256", "--fault-read", "4"}, "Read Data Error"},
      {"geometry shrinks at the run", {"--geometry", "256,300,150,300", "--geometry-from", "2"}, "Machine error"},
      {"geometry grows at the run", {"--geometry", "384,600,300,600", "--geometry-from", "2"}, "Machine error"},
      {"dropped connection", {"--drop-after", "60000", "--fault-connections", "1"}, "Read Data Error"},
      // The status after the last read: a jam, or no answer at all.
      {"jam after the last read", {"--status-after-scan", "1"}, "Document JAM on machine"},
      {"no status after the last read", {"--status-after-scan", "none"}, "Scanner not ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::CloseScanner();
    catcher.boxes.clear();
    // The last case's MSG_ENDXFER ended the batch.
    hv::gSession.state = hv::kStateXferReady;
    StartSim(c.options);
    hv::ConditionCode() = 0;
    // Grey 150 x 600 at 150 dpi: raw lines of 256 bytes in four reads (255, 255 and 2 lines
    // fill the first slot of 512, 88 the second).
    SetScan(1, 150, {0, 0, 100, 400});
    const size_t aborts = AbortsLogged();
    NativeResult r = Native();
    DibGuard guard{r.dib};
    EXPECT_EQ(r.rc, hv::TWRC_FAILURE);
    EXPECT_EQ(r.dib, nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.box});
    EXPECT_EQ(hv::ConditionCode(), hv::TWCC_OPERATIONERROR);
    EXPECT_TRUE(ScanFilesGone());
    EXPECT_EQ(hv::gScanJob.prepared, 0);
    hv::TW_PENDINGXFERS pending{};
    EXPECT_EQ(hv::HandlePendingXfers({nullptr, hv::DG_CONTROL, hv::DAT_PENDINGXFERS, hv::MSG_ENDXFER, &pending}),
              hv::TWRC_SUCCESS);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.box});
    // The device that dropped the connection has no channel for the abort to go on, and one
    // whose page was all read has nothing to abort.
    if (c.options[0] != "--drop-after" && c.options[0] != "--status-after-scan") {
      EXPECT_GT(AbortsLogged(), aborts);
    }
  }
}

// No memory for the DIB: the block is asked for before the scan, so the device is never told to
// start; the application hears it as low memory, with its one box, and the next page scans.
TEST_F(NativeXferTest, NoMemoryForTheImageStartsNoScan) {
  StartSim();
  SetScan(0, 150, {0, 0, 200, 200});
  hv::gTestSeams.dibAllocFails = 1;
  NativeResult r = Native();
  hv::gTestSeams.dibAllocFails = 0;
  EXPECT_EQ(r.rc, hv::TWRC_FAILURE);
  EXPECT_EQ(r.dib, nullptr);
  EXPECT_EQ(hv::ConditionCode(), hv::TWCC_LOWMEMORY);
  EXPECT_EQ(Texts(), std::vector<std::string>{"General failure in response to DAT_IMAGENATIVEXFER.  Low Memory Condition encountered, free up some memory and try again."});
  EXPECT_EQ(hv::gScanJob.prepared, 0);
  EXPECT_EQ(hv::gProgress.depth, 0);
  EXPECT_TRUE(ScanFilesGone());
  hv::CloseScanner();
  sim->WaitIdle();
  EXPECT_EQ(Count("CMD_START_SCAN"), 0u);

  catcher.boxes.clear();
  r = Native();
  DibGuard guard{r.dib};
  EXPECT_EQ(r.rc, hv::TWRC_XFERDONE);
  EXPECT_NE(r.dib, nullptr);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  hv::CloseScanner();
  sim->WaitIdle();
  EXPECT_EQ(Count("CMD_START_SCAN"), 1u);
}

// A 1 x 1 scan is a page like any other: one byte of grey, three of colour.
TEST_F(NativeXferTest, OnePixelPageIsDelivered) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    hv::CloseScanner();
    catcher.boxes.clear();
    StartSim({"--geometry", "1,1,1,1"});
    SetScan(mode, 150, {0, 0, 100, 100});
    NativeResult r = Native();
    DibGuard guard{r.dib};
    EXPECT_EQ(r.rc, hv::TWRC_XFERDONE);
    ASSERT_NE(r.dib, nullptr);
    EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(r.dib));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Le32(p + 4), 1u);
    EXPECT_EQ(Le32(p + 8), 1u);
    GlobalUnlock(r.dib);
  }
}

// ---- through the loaded library -------------------------------------------------------------

// The 13 parameter bytes of every CMD_SET_PARAMS block the simulator logged.
std::vector<std::string> LoggedParams(const hvtest::SimProcess& sim) {
  std::vector<std::string> out;
  for (const std::string& line : sim.LogLines())
    if (line.rfind("CMD_SET_PARAMS ", 0) == 0) out.push_back(line.substr(15 + 12, 26));
  return out;
}

// Three sheets in the feeder: three DIBs, each the page of its own sheet, with
// DAT_PENDINGXFERS answering 1, 1, 0. Each page, from its image info to its end, runs on one
// connection (no reconnect, so no settle inside it), the session shows one progress window
// for all of them, and the batch's end frees the device at once.
TEST(NativeBatch, ThreeFeederPagesThroughTheLibrary) {
  hvtest::PrivateTemp temp;
  hvtest::MessageCatcher catcher;
  hvtest::SimProcess sim({"--sheets", "3"});
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(temp, sim.addressValue,
                        {{"Paper Size", "22"}, {"Scan Mode", "1"}, {"Resolution", "150"}, {"Left", "0"},
                         {"Top", "0"}, {"Width", "300"}, {"Right", "300"}, {"Length", "120"}, {"Bottom", "120"}});
  hvtest::SourceLibrary src;
  ASSERT_NE(src.entry, nullptr);
  hv::TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  ASSERT_EQ(hvtest::Open(src, &app), hv::TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Enable(src, &app, false), hv::TWRC_SUCCESS);

  const TW_UINT16 wantPending[] = {1, 1, 0};
  hvtest::ProgressWatch watch;
  for (int sheet = 1; sheet <= 3; ++sheet) {
    SCOPED_TRACE(sheet);
    hv::TW_IMAGEINFO info{};
    ASSERT_EQ(src.Call(&app, hv::DG_IMAGE, hv::DAT_IMAGEINFO, hv::MSG_GET, &info), hv::TWRC_SUCCESS);
    const size_t opens = hvtest::CountLines(sim.LogLines(), "NET_OPEN");
    ASSERT_EQ(info.PixelType, 1);  // grey, as the settings file asks
    hv::TW_UINTPTR handle = 0;
    ASSERT_EQ(src.Call(&app, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, hv::MSG_GET, &handle), hv::TWRC_XFERDONE);
    ASSERT_NE(handle, 0u);
    DibGuard guard{reinterpret_cast<HGLOBAL>(uintptr_t(handle))};
    hv::TW_PENDINGXFERS pending{};
    pending.Count = 77;
    EXPECT_EQ(src.Call(&app, hv::DG_CONTROL, hv::DAT_PENDINGXFERS, hv::MSG_ENDXFER, &pending), hv::TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, wantPending[sheet - 1]);
    EXPECT_EQ(hvtest::CountLines(sim.LogLines(), "NET_OPEN"), opens) << "the page's end asked on the page's connection";
    if (pending.Count == 0) EXPECT_EQ(sim.GreetingOfAnotherClient(), 0) << "the batch's end frees the device";

    std::vector<std::string> params = LoggedParams(sim);
    ASSERT_FALSE(params.empty());
    Pnm page;
    ASSERT_TRUE(RenderPage(sim, params.back(), &page, "--sheet " + std::to_string(sheet) + " --side front"));
    ASSERT_EQ(page.width, info.ImageWidth);
    ASSERT_EQ(page.height, info.ImageLength);
    const size_t rowBytes = size_t(page.width);
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(guard.h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(int32_t(Le32(p + 4)), page.width);
    Bytes want = DibPixels(DeliveredRows(page, rowBytes), rowBytes, false);
    EXPECT_EQ(FirstDifference(p + 40 + 1024, want.data(), want.size()), -1);
    GlobalUnlock(guard.h);
  }
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  EXPECT_EQ(watch.made, 1) << "one progress window for the session's pages";
  EXPECT_EQ(src.Status(&app), hv::TWCC_SUCCESS);
  EXPECT_EQ(hvtest::Disable(src, &app, false), hv::TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(src, &app), hv::TWRC_SUCCESS);
  EXPECT_TRUE(FilesLike(temp.dir, {"XXQRMXX0", "VRL"}).empty());
}

}  // namespace

namespace {

// The transfer count the application negotiated ends the batch: after that many pages
// DAT_PENDINGXFERS answers 0 however many sheets the feeder still holds, and no further sheet
// is scanned.
TEST(NativeBatch, TransferCountEndsTheBatchWithSheetsLeft) {
  struct Case {
    int16_t xferCount;
    std::vector<TW_UINT16> pending;
  } cases[] = {{1, {0}}, {2, {1, 0}}, {-1, {1, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xferCount);
    hvtest::PrivateTemp temp;
    hvtest::MessageCatcher catcher;
    hvtest::SimProcess sim({"--sheets", "3"});
    ASSERT_TRUE(sim.ready);
    hvtest::WriteSettings(temp, sim.addressValue,
                          {{"Paper Size", "22"}, {"Scan Mode", "1"}, {"Resolution", "150"}, {"Left", "0"},
                           {"Top", "0"}, {"Width", "100"}, {"Right", "100"}, {"Length", "50"}, {"Bottom", "50"}});
    hvtest::SourceLibrary src;
    ASSERT_NE(src.entry, nullptr);
    hv::TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
    ASSERT_EQ(hvtest::Open(src, &app), hv::TWRC_SUCCESS);
    {
      HGLOBAL h = GlobalAlloc(GHND, 6);
      ASSERT_NE(h, nullptr);
      uint8_t* p = static_cast<uint8_t*>(GlobalLock(h));
      p[0] = uint8_t(hv::TWTY_INT16);
      p[2] = uint8_t(c.xferCount);
      p[3] = uint8_t(uint16_t(c.xferCount) >> 8);
      GlobalUnlock(h);
      hv::TW_CAPABILITY cap = {0x0001 /* CAP_XFERCOUNT */, hv::TWON_ONEVALUE, h};
      EXPECT_EQ(src.Call(&app, hv::DG_CONTROL, hv::DAT_CAPABILITY, hv::MSG_SET, &cap), hv::TWRC_SUCCESS);
      GlobalFree(h);
    }
    ASSERT_EQ(hvtest::Enable(src, &app, false), hv::TWRC_SUCCESS);
    for (size_t page = 0; page < c.pending.size(); ++page) {
      SCOPED_TRACE(page + 1);
      hv::TW_UINTPTR handle = 0;
      ASSERT_EQ(src.Call(&app, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, hv::MSG_GET, &handle), hv::TWRC_XFERDONE);
      DibGuard guard{reinterpret_cast<HGLOBAL>(uintptr_t(handle))};
      hv::TW_PENDINGXFERS pending{};
      pending.Count = 77;
      EXPECT_EQ(src.Call(&app, hv::DG_CONTROL, hv::DAT_PENDINGXFERS, hv::MSG_ENDXFER, &pending), hv::TWRC_SUCCESS);
      EXPECT_EQ(pending.Count, c.pending[page]);
    }
    // The batch is over: asking again still offers nothing.
    hv::TW_PENDINGXFERS again{};
    again.Count = 77;
    EXPECT_EQ(src.Call(&app, hv::DG_CONTROL, hv::DAT_PENDINGXFERS, hv::MSG_GET, &again), hv::TWRC_SUCCESS);
    EXPECT_EQ(again.Count, 0);
    EXPECT_EQ(hvtest::Disable(src, &app, false), hv::TWRC_SUCCESS);
    EXPECT_EQ(hvtest::Close(src, &app), hv::TWRC_SUCCESS);
    ASSERT_TRUE(sim.WaitIdle());
    size_t scans = 0;
    for (const std::string& line : sim.LogLines()) scans += line.rfind("CMD_START_SCAN ", 0) == 0;
    EXPECT_EQ(scans, c.pending.size());
    EXPECT_TRUE(catcher.boxes.empty());
  }
}

}  // namespace
