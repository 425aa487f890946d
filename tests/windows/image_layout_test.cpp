// DAT_IMAGELAYOUT: the frame reported and set in the three units, the fixed page of a
// negotiated size, the default frame, frames off the glass, the document a frame names and the
// scan that follows it, and the messages it refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "device/scan_job.h"
#include "ds_loader.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/scan_settings.h"
#include "sim_process.h"
#include "twain/capability.h"
#include "device/device_facts.h"
#include "twain/handlers.h"
#include "twain/session.h"

using namespace hv;
using hvtest::MessageCatcher;

namespace {

int32_t Raw(TW_FIX32 f) { return int32_t(uint32_t(uint16_t(f.Whole)) << 16 | f.Frac); }
TW_FIX32 Fix(int16_t whole, uint16_t frac = 0) { return TW_FIX32{whole, frac}; }

struct LayoutTest : testing::Test {
  void SetUp() override {
    gSession.state = kStateOpen;
    gDevice.opticalResolution = 600;
    gDevice.maxAreaWidth = 1170;
    gDevice.maxAreaLength = 1700;
    gCapability.sizeCode = TWSS_NONE;
    gSettings.unit = 0;
    gSettings.resolution = 300;
    gSettings.paperSize = 2;
    gSettings.areaLeft = gSettings.areaTop = 0;
    gSettings.areaRight = gSettings.areaWidth = 827;
    gSettings.areaBottom = gSettings.areaLength = 1170;
    DeriveSettings(gSettings);
  }
  static TW_UINT16 Layout(TW_UINT16 msg, TW_IMAGELAYOUT* layout) {
    return HandleImageLayout({nullptr, DG_IMAGE, DAT_IMAGELAYOUT, msg, layout});
  }
  static TW_IMAGELAYOUT Get(TW_UINT16 msg = MSG_GET) {
    TW_IMAGELAYOUT l;
    memset(&l, 0x5A, sizeof l);
    EXPECT_EQ(Layout(msg, &l), TWRC_SUCCESS);
    EXPECT_EQ(l.DocumentNumber, 0u);
    EXPECT_EQ(l.PageNumber, 0u);
    EXPECT_EQ(l.FrameNumber, 0u);
    return l;
  }
  static void Set(TW_FRAME frame, TW_UINT16 msg = MSG_SET, TW_UINT16 rc = TWRC_SUCCESS) {
    TW_IMAGELAYOUT l = {};
    l.Frame = frame;
    EXPECT_EQ(Layout(msg, &l), rc);
  }
};

void ExpectFrame(const TW_FRAME& f, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 const char* name) {
  EXPECT_EQ(Raw(f.Left), left) << name;
  EXPECT_EQ(Raw(f.Top), top) << name;
  EXPECT_EQ(Raw(f.Right), right) << name;
  EXPECT_EQ(Raw(f.Bottom), bottom) << name;
}

void ExpectArea(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* name) {
  EXPECT_EQ(gSettings.areaLeft, left) << name;
  EXPECT_EQ(gSettings.areaTop, top) << name;
  EXPECT_EQ(gSettings.areaRight, right) << name;
  EXPECT_EQ(gSettings.areaBottom, bottom) << name;
  EXPECT_EQ(gSettings.areaWidth, right - left) << name;
  EXPECT_EQ(gSettings.areaLength, bottom - top) << name;
}

TEST_F(LayoutTest, CurrentFrameInTheThreeUnits) {
  struct Case {
    const char* name;
    int32_t unit;
    int32_t left, top, right, bottom;  // Whole << 16 | Frac
  } cases[] = {
      {"in", 0, 655, 1966, 542638, 768737},                 // 0.01, 0.03, 8.28, 11.73
      {"cm", 1, 1665, 4994, 1378301, 1952593},              // 0.025, 0.076, 21.03, 29.79
      {"px", 2, 0, 0, 4800 << 16, 6600 << 16},              // whole inches x 600
  };
  for (const Case& c : cases) {
    gSettings.unit = c.unit;
    ExpectFrame(Get(MSG_GET).Frame, c.left, c.top, c.right, c.bottom, c.name);
    ExpectFrame(Get(MSG_GETCURRENT).Frame, c.left, c.top, c.right, c.bottom, c.name);
  }
}

TEST_F(LayoutTest, DefaultFrameIsTheGlass) {
  ExpectFrame(Get(MSG_GETDEFAULT).Frame, 0, 0, 767427, 1116078, "in");  // 11.71, 17.03
  gSettings.unit = 2;
  ExpectFrame(Get(MSG_GETDEFAULT).Frame, 0, 0, 6600 << 16, 10200 << 16, "px");
}

TEST_F(LayoutTest, SetStoresTheAreaInTheThreeUnits) {
  struct Case {
    const char* name;
    int32_t unit;
    uint16_t resolution;
    TW_FRAME frame;
    int32_t left, top, right, bottom, paperSize, paperCode;
    TW_UINT16 rc = TWRC_SUCCESS;
  } cases[] = {
      {"letter in", 0, 300, {Fix(0), Fix(0), Fix(8, 32768), Fix(11)}, 0, 0, 850, 1100, 15, 12},
      {"custom in", 0, 300, {Fix(1), Fix(2), Fix(5), Fix(8)}, 100, 200, 500, 800, 22, 255},
      {"custom cm", 1, 300, {Fix(2, 35389), Fix(5, 5243), Fix(12, 45876), Fix(20, 20972)},
       99, 200, 500, 800, 22, 255},
      {"custom px 300", 2, 300, {Fix(300), Fix(600), Fix(1500), Fix(2400)}, 100, 200, 500, 800, 22, 255},
      {"custom px 150", 2, 150, {Fix(150), Fix(300), Fix(750), Fix(1200)}, 100, 200, 500, 800, 22, 255},
      // A4 as the unit gives it (826 x 1169 hundredths) is moved onto the A4 page, a change
      // the application is told to read back.
      {"a4 cm", 1, 300, {Fix(0), Fix(0), Fix(21), Fix(29, 45875)}, 0, 0, 827, 1170, 2, 2,
       TWRC_CHECKSTATUS},
      {"a4 px 300", 2, 300, {Fix(0), Fix(0), Fix(2480), Fix(3508)}, 0, 0, 827, 1170, 2, 2,
       TWRC_CHECKSTATUS},
      {"a4 px 600", 2, 600, {Fix(0), Fix(0), Fix(4962), Fix(7020)}, 0, 0, 827, 1170, 2, 2},
      {"legal px 600", 2, 600, {Fix(0), Fix(0), Fix(5100), Fix(8400)}, 0, 0, 850, 1400, 14, 11},
      // Cut to the glass, and TWRC_CHECKSTATUS so that the application reads back what it got.
      {"right beyond glass", 0, 300, {Fix(0), Fix(0), Fix(12), Fix(11)}, 0, 0, 1170, 1100, 22, 255,
       TWRC_CHECKSTATUS},
      {"bottom beyond glass", 0, 300, {Fix(0), Fix(0), Fix(8), Fix(18)}, 0, 0, 800, 1700, 22, 255,
       TWRC_CHECKSTATUS},
      {"negative top", 0, 300, {Fix(1), Fix(-2), Fix(8), Fix(11)}, 100, 0, 800, 1100, 22, 255,
       TWRC_CHECKSTATUS},
      // No area at all: refused, the A4 area of SetUp stays.
      {"inside out", 0, 300, {Fix(6), Fix(0), Fix(2), Fix(11)}, 0, 0, 827, 1170, 2, 2, TWRC_FAILURE},
      {"zero height", 0, 300, {Fix(1), Fix(3), Fix(6), Fix(3)}, 0, 0, 827, 1170, 2, 2, TWRC_FAILURE},
      {"beside the glass", 0, 300, {Fix(12), Fix(0), Fix(14), Fix(11)}, 0, 0, 827, 1170, 2, 2, TWRC_FAILURE},
      {"px without resolution", 2, 0, {Fix(0), Fix(0), Fix(2400), Fix(3300)}, 0, 0, 827, 1170, 2, 2,
       TWRC_FAILURE},
  };
  for (const Case& c : cases) {
    SetUp();
    gSettings.unit = c.unit;
    gSettings.resolution = c.resolution;
    DeriveSettings(gSettings);
    gSettings.paperCode = 2;
    gCapability.sizeCode = TWSS_A4LETTER;
    MessageCatcher catcher;
    TW_IMAGELAYOUT l = {};
    l.Frame = c.frame;
    EXPECT_EQ(Layout(MSG_SET, &l), c.rc) << c.name;
    EXPECT_EQ(ConditionCode(), c.rc == TWRC_FAILURE ? TWCC_BADVALUE : TWCC_SUCCESS) << c.name;
    EXPECT_TRUE(catcher.boxes.empty()) << c.name;
    ExpectArea(c.left, c.top, c.right, c.bottom, c.name);
    EXPECT_EQ(gSettings.paperSize, c.paperSize) << c.name;
    EXPECT_EQ(gSettings.paperCode, c.paperCode) << c.name;
    // A refused frame leaves the negotiated page too.
    EXPECT_EQ(gCapability.sizeCode, c.rc == TWRC_FAILURE ? TWSS_A4LETTER : TWSS_NONE) << c.name;
  }
}

TEST_F(LayoutTest, ResetTakesTheCallersFrameAsSetDoes) {
  Set({Fix(1), Fix(2), Fix(5), Fix(8)}, MSG_RESET);
  ExpectArea(100, 200, 500, 800, "reset");
}

// A frame within ten hundredths of a document at the glass corner is taken as that document's
// page: a frame that this moved answers TWRC_CHECKSTATUS (by MSG_SET and MSG_RESET alike), one
// that already was the page answers TWRC_SUCCESS.
TEST_F(LayoutTest, AFrameMovedOntoTheDocumentPageAnswersCheckStatus) {
  struct Case {
    const char* name;
    TW_FRAME frame;
    TW_UINT16 rc;
  } cases[] = {
      {"near the corner", {Fix(0, 3277), Fix(0, 6554), Fix(8, 19661), Fix(11, 52429)}, TWRC_CHECKSTATUS},
      {"a little small", {Fix(0), Fix(0), Fix(8, 13107), Fix(11, 39322)}, TWRC_CHECKSTATUS},
      {"the reported a4 set back", {Fix(0, 655), Fix(0, 1966), Fix(8, 18350), Fix(11, 47841)}, TWRC_SUCCESS},
      {"exactly a4", {Fix(0), Fix(0), Fix(8, 17695), Fix(11, 45876)}, TWRC_SUCCESS},
  };
  for (TW_UINT16 msg : {MSG_SET, MSG_RESET})
    for (const Case& c : cases) {
      SetUp();
      gSettings.areaRight = 500;
      MessageCatcher catcher;
      Set(c.frame, msg, c.rc);
      EXPECT_EQ(ConditionCode(), TWCC_SUCCESS) << c.name;
      EXPECT_TRUE(catcher.boxes.empty()) << c.name;
      ExpectArea(0, 0, 827, 1170, c.name);
      EXPECT_EQ(gSettings.paperSize, 2) << c.name;
      ExpectFrame(Get().Frame, 655, 1966, 542638, 768737, c.name);
    }
}

// Set, get, set again: the frame survives in every unit.
TEST_F(LayoutTest, SetGetRoundTrips) {
  struct Case {
    const char* name;
    int32_t unit;
    uint16_t resolution;
    TW_FRAME frame;
    int32_t left, top, right, bottom;
    TW_UINT16 firstRc;
  } cases[] = {
      // A document at the corner is that document's page exactly, whatever the unit's rounding
      // (8.27 x 11.69 in and 21 x 29.7 cm are moved onto it, and say so).
      {"a4 in", 0, 300, {Fix(0), Fix(0), Fix(8, 17695), Fix(11, 45220)}, 0, 0, 827, 1170, TWRC_CHECKSTATUS},
      {"a4 cm", 1, 300, {Fix(0), Fix(0), Fix(21), Fix(29, 45875)}, 0, 0, 827, 1170, TWRC_CHECKSTATUS},
      // Pixels are whole inches at 600 dpi: whole-inch frames come back as they went.
      {"whole inches px 600", 2, 600, {Fix(600), Fix(1200), Fix(5400), Fix(7800)}, 100, 200, 900, 1300,
       TWRC_SUCCESS},
  };
  for (const Case& c : cases) {
    SetUp();
    gSettings.unit = c.unit;
    gSettings.resolution = c.resolution;
    DeriveSettings(gSettings);
    Set(c.frame, MSG_SET, c.firstRc);
    ExpectArea(c.left, c.top, c.right, c.bottom, c.name);
    TW_FRAME reported = Get().Frame;
    // What the source reported is what it holds: setting it back changes nothing.
    Set(reported);
    ExpectArea(c.left, c.top, c.right, c.bottom, c.name);
    TW_FRAME again = Get().Frame;
    EXPECT_EQ(memcmp(&reported, &again, sizeof again), 0) << c.name;
  }
}

TEST_F(LayoutTest, PartExamples) {
  gSettings.areaRight = 827;
  TW_FRAME f = Get().Frame;
  EXPECT_EQ(Raw(f.Right), 542638);
  EXPECT_EQ(f.Right.Whole, 8);
  EXPECT_EQ(f.Right.Frac, 18350);
  gSettings.unit = 2;
  f = Get().Frame;
  EXPECT_EQ(f.Right.Whole, 4800);
  EXPECT_EQ(f.Right.Frac, 0);
}

TEST_F(LayoutTest, NegotiatedPageIsReportedUntilAFrameIsSet) {
  gCapability.sizeCode = TWSS_A4LETTER;
  gCapability.fixedWidth = 827;
  gCapability.fixedLength = 1170;
  gSettings.areaLeft = 300;
  gSettings.areaTop = 400;
  gSettings.areaRight = 700;
  gSettings.areaBottom = 900;
  ExpectFrame(Get().Frame, 0, 0, 542638, 768737, "fixed a4");  // (0, 0, 8.28, 11.73)
  // A frame from the application replaces the fixed page: the layout then reports the frame,
  // which is what the scan will use.
  Set({Fix(1), Fix(2), Fix(5), Fix(8)});
  EXPECT_EQ(gCapability.sizeCode, TWSS_NONE);
  EXPECT_EQ(gCapability.supportedSizesEnum.currentIndex, 0u);
  EXPECT_EQ(Get().Frame.Right.Whole, 5);
  EXPECT_EQ(Get().Frame.Left.Whole, 1);
}

TEST_F(LayoutTest, NoStateTestAndBadMessages) {
  for (int32_t state : {kStateClosed, kStateOpen, kStateEnabled, kStateXferReady}) {
    gSession.state = state;
    Get();
  }
  for (TW_UINT16 msg : {MSG_GETFIRST, MSG_GETNEXT, MSG_QUERYSUPPORT, TW_UINT16(0)}) {
    MessageCatcher catcher;
    TW_IMAGELAYOUT l = {};
    EXPECT_EQ(Layout(msg, &l), TWRC_FAILURE) << msg;
    EXPECT_EQ(ConditionCode(), TWCC_BADPROTOCOL) << msg;
    ASSERT_EQ(catcher.boxes.size(), 1u) << msg;
    EXPECT_EQ(catcher.boxes[0].text, "General failure in response to DAT_IMAGEINFO.  Bad protocol error.");
  }
  MessageCatcher catcher;
  EXPECT_EQ(Layout(MSG_SET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(ConditionCode(), TWCC_BADVALUE);
  EXPECT_EQ(Layout(MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_TRUE(catcher.boxes.empty());
  ExpectArea(0, 0, 827, 1170, "untouched");
}

// The frame decides the page the device scans: the image info after a layout set is the
// frame at the scan resolution (the simulator's rule: 1/600-inch area divided by 600 / dpi).
TEST_F(LayoutTest, TheScanUsesTheFrameTheLayoutReports) {
  struct Case {
    const char* name;
    TW_FRAME frame;
    int32_t width, length;  // image at 300 dpi
    int32_t reportedRight;  // Right of the layout afterwards, Whole << 16 | Frac
    TW_UINT16 rc = TWRC_SUCCESS;
  } cases[] = {
      {"letter at the corner", {Fix(0), Fix(0), Fix(8, 32768), Fix(11)}, 2550, 3300, 557711},
      // Near enough to A4 to be A4: the device scans A4 and the layout says A4 (and the set
      // said it moved the frame).
      {"a4 from mm", {Fix(0), Fix(0), Fix(8, 17695), Fix(11, 45220)}, 2480, 3507, 542638,
       TWRC_CHECKSTATUS},
      // A4-sized but away from the corner: the device scans the area itself.
      {"a4 size moved", {Fix(1), Fix(1), Fix(9, 17695), Fix(12, 45875)}, 2481, 3507, 608174},
      {"odd size", {Fix(1), Fix(2), Fix(5), Fix(8)}, 1200, 1800, 328335},
  };
  hvtest::PrivateTemp temp;
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  gSettings.scanMode = 1;
  gSettings.duplex = 0;
  gSettings.rotation = 0;
  DeriveSettings(gSettings);
  for (const Case& c : cases) {
    MessageCatcher catcher;
    Set(c.frame, MSG_SET, c.rc);
    EXPECT_EQ(Raw(Get().Frame.Right), c.reportedRight) << c.name;
    gSession.state = kStateXferReady;
    gScanJob.prepared = 0;
    TW_IMAGEINFO info = {};
    ASSERT_EQ(HandleImageInfo({nullptr, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info}), TWRC_SUCCESS);
    EXPECT_TRUE(catcher.boxes.empty()) << c.name;
    EXPECT_EQ(gScanJob.prepared, 1) << c.name;
    EXPECT_EQ(info.ImageWidth, c.width) << c.name;
    EXPECT_EQ(info.ImageLength, c.length) << c.name;
    gSession.state = kStateOpen;
  }
}

// Through a fresh load of the real library: the layout answers before any open.
TEST(ImageLayoutEntry, SetAndGetThroughDsEntry) {
  hvtest::PrivateTemp temp;
  hvtest::SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  MessageCatcher catcher;
  TW_IMAGELAYOUT l = {};
  l.Frame = {Fix(0), Fix(0), Fix(8, 32768), Fix(11)};
  ASSERT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &l), TWRC_SUCCESS);
  memset(&l, 0x5A, sizeof l);
  ASSERT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &l), TWRC_SUCCESS);
  EXPECT_EQ(Raw(l.Frame.Left), 655);
  EXPECT_EQ(Raw(l.Frame.Top), 1966);
  EXPECT_EQ(Raw(l.Frame.Right), 557711);   // 8.51
  EXPECT_EQ(Raw(l.Frame.Bottom), 722862);  // 11.03
  EXPECT_EQ(l.DocumentNumber, 0u);
  EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETFIRST, &l), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL);
  EXPECT_EQ(catcher.boxes.size(), 1u);
}

}  // namespace
