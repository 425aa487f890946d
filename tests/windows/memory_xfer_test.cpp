// The memory transfer against the simulator: the strips of colour, grey and bi-level pages
// against the device's page, the buffer ownership forms, the one-stride refusal, the end of an
// image, cancel and a dropped device, the application's bad memory descriptors, and the whole
// road through the loaded library.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "device/scan_job.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "job/spool.h"
#include "message_catcher.h"
#include "job/band_processing.h"
#include "pipeline/line_kernels.h"
#include "private_temp.h"
#include "scan_fixture.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "source_session.h"
#include "device/device_facts.h"
#include "transfer/memory_buffer.h"
#include "transfer/memory_xfer.h"
#include "twain/image_info.h"
#include "twain/session.h"
#include "ui/progress.h"
#include "progress_watch.h"

using namespace hv;

namespace {

using hvtest::Area;
using hvtest::Bytes;
using hvtest::ExpectedRows;
using hvtest::Pnm;
using hvtest::RenderPage;
using hvtest::SetScan;

// ---- the application's buffer ------------------------------------------------------------------

bool SourceOwned(TW_UINT32 flags) {
  return (flags & TWMF_DSOWNS) && !(flags & (TWMF_APPOWNS | TWMF_DSMOWNS));
}

UINT LockCount(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

// One buffer for the calls of an image, in the form the flags name, read back the way an
// application reads it.
struct AppBuffer {
  TW_UINT32 flags;
  uint32_t length;
  Bytes plain;
  HGLOBAL handle = nullptr;
  bool appLocked = false;
  AppBuffer(TW_UINT32 f, uint32_t len, bool lockByApp = false) : flags(f), length(len) {
    if (SourceOwned(flags)) return;
    if (flags & TWMF_POINTER) {
      plain.assign(len, 0xEE);
    } else {
      handle = GlobalAlloc(GHND, len);
      if (lockByApp && GlobalLock(handle)) appLocked = true;
    }
  }
  ~AppBuffer() {
    if (appLocked) GlobalUnlock(handle);
    if (handle) GlobalFree(handle);
  }
  AppBuffer(const AppBuffer&) = delete;
  AppBuffer& operator=(const AppBuffer&) = delete;
  void Describe(TW_MEMORY& m) {
    m.Flags = flags;
    m.Length = length;
    m.TheMem = SourceOwned(flags) ? nullptr : handle ? static_cast<void*>(handle) : plain.data();
  }
  Bytes Read(const TW_IMAGEMEMXFER& x) {
    const size_t n = x.BytesWritten;
    const uint8_t* p = nullptr;
    HGLOBAL locked = nullptr;
    if (SourceOwned(flags) && (flags & TWMF_POINTER)) {
      p = static_cast<const uint8_t*>(x.Memory.TheMem);
    } else if (SourceOwned(flags) || handle) {
      locked = SourceOwned(flags) ? x.Memory.TheMem : handle;
      p = static_cast<const uint8_t*>(GlobalLock(locked));
    } else {
      p = plain.data();
    }
    Bytes out(p, p + n);
    if (locked) GlobalUnlock(locked);
    return out;
  }
};

struct Strips {
  std::vector<TW_IMAGEMEMXFER> records;
  std::vector<TW_UINT16> codes;
  Bytes image;  // the strips put together at their offsets
};

void Fill(TW_IMAGEMEMXFER& x) { memset(&x, 0xA5, sizeof x); }

// ---- fixture -----------------------------------------------------------------------------------

struct MemXferTest : hvtest::ScanFixture {
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  hvtest::InProcess src;

  void SetUp() override {
    ScanFixture::SetUp();
    gSession.state = kStateXferReady;
    gDevice.opticalResolution = 600;
    gScanJob.imageInfoFailed = 0;
    gSettings.useUsb = 0;
    gSettings.autoIp = 0;  // no device unless a test starts one
    gEnvironment.socketTimeoutMs = 5000;
  }
  void TearDown() override {
    EndMemoryTransfer();
    FreeSourceOwnedBuffer();
    DiscardSpool();
    CloseScanner();
  }
  // Prepares the job and has the simulator render its page.
  void Prepare(Pnm* page) {
    ASSERT_EQ(PrepareScanJob(), 1);
    ASSERT_TRUE(hvtest::RenderPreparedPage(*sim, page));
    ASSERT_EQ(page->width, gScanJob.geometry.imageWidth);
    ASSERT_EQ(page->height, gScanJob.geometry.imageHeight);
  }
  TW_UINT16 Get(TW_IMAGEMEMXFER& x) { return src.Call(&app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x); }
  // One call with a fresh record describing the buffer.
  TW_UINT16 GetInto(AppBuffer& buf, TW_IMAGEMEMXFER& x) {
    Fill(x);
    buf.Describe(x.Memory);
    return Get(x);
  }
  TW_UINT16 Status() { return src.Status(&app); }

  // Calls until a result other than TWRC_SUCCESS, or maxCalls calls.
  Strips Transfer(AppBuffer& buf, size_t maxCalls = 100000) {
    Strips run;
    for (size_t i = 0; i < maxCalls; ++i) {
      TW_IMAGEMEMXFER x;
      const TW_UINT16 rc = GetInto(buf, x);
      run.codes.push_back(rc);
      run.records.push_back(x);
      if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
        Bytes b = buf.Read(x);
        const size_t at = size_t(x.YOffset) * x.BytesPerRow;
        if (run.image.size() < at + b.size()) run.image.resize(at + b.size());
        if (!b.empty()) memcpy(&run.image[at], b.data(), b.size());
      }
      if (rc != TWRC_SUCCESS) break;
    }
    return run;
  }

  bool SpoolFileGone() const { return !hvtest::FileExists(temp.Path("XXQRMXX0.tmp")); }
  // What every end of an image leaves.
  void ExpectImageEnded() const {
    EXPECT_EQ(gMemTransfer.active, 0);
    EXPECT_EQ(gMemTransfer.rowsSent, 0u);
    EXPECT_EQ(gMemTransfer.workMemory, nullptr);
    EXPECT_EQ(gScanJob.prepared, 0);
    EXPECT_EQ(gScanJob.phase, 0);
    EXPECT_EQ(gScanJob.running, 0);
    EXPECT_EQ(gProgress.depth, 0);
    EXPECT_FALSE(SpoolOpen());
    EXPECT_TRUE(SpoolFileGone());
  }
};

// Every record of a finished image: the row layout, the offsets adding up, the last strip done;
// with exactRows, each strip as many rows as the buffer takes.
void ExpectStrips(const Strips& run, uint32_t usable, uint32_t stride, uint32_t width, uint32_t height,
                  bool exactRows = true) {
  ASSERT_FALSE(run.codes.empty());
  uint32_t y = 0;
  for (size_t i = 0; i < run.records.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i + 1);
    const TW_IMAGEMEMXFER& x = run.records[i];
    EXPECT_EQ(run.codes[i], i + 1 == run.records.size() ? TWRC_XFERDONE : TWRC_SUCCESS);
    EXPECT_EQ(x.Compression, 0);
    EXPECT_EQ(x.BytesPerRow, stride);
    EXPECT_EQ(x.Columns, width);
    EXPECT_EQ(x.XOffset, 0u);
    EXPECT_EQ(x.YOffset, y);
    EXPECT_EQ(x.BytesWritten, stride * x.Rows);
    const uint32_t most = std::min(usable / stride, height - y);
    if (exactRows) {
      EXPECT_EQ(x.Rows, most);
    } else {
      EXPECT_GE(x.Rows, 1u);
      EXPECT_LE(x.Rows, most);
    }
    y += x.Rows;
  }
  EXPECT_EQ(y, height);
}

// ---- the strips against the page -------------------------------------------------------------

struct PageCase {
  const char* name;
  int mode;
  int dpi;
  Area area;
  uint32_t length;    // the application's buffer
  uint32_t width;     // pixels, and the row sizes the class gives them
  uint32_t rowBytes;
  uint32_t stride;
  bool exactRows;     // false where the work buffer, not the caller's buffer, bounds a strip
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class MemXferPage : public MemXferTest, public testing::WithParamInterface<PageCase> {};

TEST_P(MemXferPage, StripsAreTheDevicePage) {
  const PageCase& c = GetParam();
  StartSim();
  SetScan(c.mode, c.dpi, c.area);
  Pnm page;
  Prepare(&page);
  ASSERT_EQ(uint32_t(gScanJob.geometry.imageWidth), c.width);
  ASSERT_EQ(gScanJob.geometry.imageRowBytes, c.rowBytes);

  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, c.length);
  hvtest::ProgressWatch watch;
  Strips run = Transfer(buf);
  EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
  EXPECT_EQ(watch.made, 1) << "the acquisition's progress window goes on for the strips";
  ExpectStrips(run, std::min<uint32_t>(c.length, 65535), c.stride, c.width, uint32_t(page.height), c.exactRows);
  const Bytes expected = ExpectedRows(page, c.stride);
  ASSERT_EQ(run.image.size(), expected.size());
  EXPECT_TRUE(run.image == expected);
  ExpectImageEnded();
  // Only the bytes of the rows were written.
  size_t most = 0;
  for (const TW_IMAGEMEMXFER& x : run.records) most = std::max<size_t>(most, x.BytesWritten);
  for (size_t i = most; i < buf.plain.size(); ++i)
    if (buf.plain[i] != 0xEE) {
      ADD_FAILURE() << "byte " << i << " past the last strip written";
      break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, MemXferPage,
    testing::Values(PageCase{"colour150", 0, 150, {30, 40, 210, 170}, 65535, 315, 945, 948, true},
                    PageCase{"colour300Odd", 0, 300, {0, 100, 827, 40}, 65000, 2481, 7443, 7444, true},
                    PageCase{"grey150", 1, 150, {10, 20, 333, 150}, 65535, 499, 499, 500, true},
                    PageCase{"grey300Odd", 1, 300, {0, 100, 827, 60}, 65535, 2481, 2481, 2484, true},
                    PageCase{"photo150", 2, 150, {20, 20, 300, 200}, 4000, 450, 60, 60, true},
                    PageCase{"text300Odd", 5, 300, {0, 0, 827, 50}, 1000, 2481, 312, 312, true},
                    // 4200 raw lines of 384 bytes: more than one work buffer for one strip.
                    PageCase{"colourThinAndTall", 0, 300, {0, 0, 1, 1400}, 65535, 3, 9, 12, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The grey 2481-pixel edge case in figures: 26 rows a call, 64584 bytes, and DAT_STATUS tells of
// no failure after the strip.
TEST_F(MemXferTest, OddGreyWidthGivesTwentySixRowsAndNoFailureCode) {
  StartSim();
  SetScan(1, 300, {0, 100, 827, 30});
  Pnm page;
  Prepare(&page);
  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 65535);
  TW_IMAGEMEMXFER x;
  ASSERT_EQ(GetInto(buf, x), TWRC_SUCCESS);
  EXPECT_EQ(x.Rows, 26u);
  EXPECT_EQ(x.BytesWritten, 64584u);
  for (uint32_t k = 0; k < 26; ++k)
    for (uint32_t p = 2481; p < 2484; ++p) EXPECT_EQ(buf.plain[k * 2484 + p], 0) << k;
  EXPECT_EQ(Status(), TWCC_SUCCESS);
  EXPECT_EQ(Status(), TWCC_SUCCESS);
}

// Tone tables, hue/saturation and sharpening follow the reference kernels, the filter seeing
// the whole page although the strips refill the band for one buffer's worth of rows each: no
// strip boundary shows.
TEST_F(MemXferTest, AdjustedStripsFollowTheReferenceStages) {
  StartSim();
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SetScan(mode, 150, {20, 20, 200, 150}, 0, mode == 0 ? 2 : -2);
    ToneLut& lut = gAdjust.banks[mode == 0 ? kToneBankColour : kToneBankGray];
    for (int i = 0; i < 256; ++i) {
      lut.table[0][i] = uint8_t(255 - i);
      lut.table[1][i] = uint8_t(i / 2 + 64);
      lut.table[2][i] = uint8_t((i * i) / 255);
    }
    gAdjust.hueSat[0] = {-90, 40, -10};
    Pnm page;
    Prepare(&page);
    const uint32_t unit = gScanJob.geometry.rawLineUnit, bpp = mode == 0 ? 3 : 1;
    const size_t b = size_t(unit) * bpp, rowBytes = gScanJob.geometry.imageRowBytes, stride = (rowBytes + 3) / 4 * 4;
    const size_t rows = size_t(page.height);
    const uint32_t length = 10000;
    ASSERT_GT(rows, 3 * (length / stride));  // several refills

    // The device's raw lines: image pixels, then the black overhang.
    Bytes raw(b * rows, 0);
    for (size_t y = 0; y < rows; ++y) memcpy(&raw[y * b], &page.data[y * rowBytes], rowBytes);
    Bytes src((rows + 2) * b);
    memcpy(&src[0], &raw[0], b);
    memcpy(&src[b], &raw[0], rows * b);
    memcpy(&src[(rows + 1) * b], &raw[(rows - 1) * b], b);
    if (mode == 1) {
      ref::SharpenOneByte(gSettings.sharp, raw, src, rows + 2, b);
    } else {
      for (int ch = 0; ch < 3; ++ch)
        ref::SharpenThreeByte(gSettings.sharp, std::span<uint8_t>(raw).subspan(ch),
                              std::span<const uint8_t>(src).subspan(ch), rows + 2, unit, b);
    }
    if (mode == 0) {
      for (int ch = 0; ch < 3; ++ch)
        ref::ApplyLut(std::span<uint8_t>(raw).subspan(ch), std::span<const uint8_t, 256>(lut.table[ch]), rows * unit, 3);
      ref::HueSatLight(raw, b, rows, 270, 140, 90, kRedFirst);
    } else {
      ref::ApplyLut(raw, std::span<const uint8_t, 256>(lut.table[0]), rows * unit, 1);
    }
    Bytes expected(stride * rows, 0);
    for (size_t y = 0; y < rows; ++y) memcpy(&expected[y * stride], &raw[y * b], rowBytes);

    AppBuffer buf(TWMF_APPOWNS | TWMF_HANDLE, length);
    Strips run = Transfer(buf);
    ExpectStrips(run, length, uint32_t(stride), uint32_t(page.width), uint32_t(rows));
    ASSERT_EQ(run.image.size(), expected.size());
    EXPECT_TRUE(run.image == expected);
  }
}

// With a right rotation the strips are rows of the turned page: Columns is the device's line
// count.
TEST_F(MemXferTest, RotatedStripsAreThePageTurned) {
  StartSim();
  SetScan(1, 150, {10, 10, 190, 131}, 1);
  Pnm page;
  Prepare(&page);
  const int w = page.width, h = page.height;
  const uint32_t stride = uint32_t(h + 3) / 4 * 4;
  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 8000);
  Strips run = Transfer(buf);
  ExpectStrips(run, 8000, stride, uint32_t(h), uint32_t(w));
  ASSERT_EQ(run.image.size(), size_t(stride) * w);
  int bad = 0;
  for (int r = 0; r < w; ++r)
    for (int k = 0; k < h; ++k)
      if (run.image[r * stride + k] != page.data[(h - 1 - k) * w + r]) ++bad;
  EXPECT_EQ(bad, 0);
}

// ---- ownership forms -----------------------------------------------------------------------

struct FormCase {
  const char* name;
  TW_UINT32 flags;
  uint32_t length;
  bool appLocks;  // the application holds a lock of its own on its handle
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class MemXferForm : public MemXferTest, public testing::WithParamInterface<FormCase> {};

TEST_P(MemXferForm, EveryFormGivesThePageAndBalancesItsLocks) {
  const FormCase& c = GetParam();
  StartSim();
  SetScan(1, 150, {0, 0, 200, 400});  // 300 x 600 grey
  Pnm page;
  Prepare(&page);
  const uint32_t usable = std::min<uint32_t>(c.length, 65535);
  AppBuffer buf(c.flags, c.length, c.appLocks);
  const bool source = SourceOwned(c.flags);

  Strips run;
  void* firstMem = nullptr;
  for (int i = 0; i < 1000; ++i) {
    TW_IMAGEMEMXFER x;
    const TW_UINT16 rc = GetInto(buf, x);
    run.codes.push_back(rc);
    run.records.push_back(x);
    ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
    if (buf.handle) {
      EXPECT_EQ(LockCount(buf.handle), c.appLocks ? 1u : 0u);
    }
    if (source) {
      ASSERT_NE(gSourceBuffer.handle, nullptr);
      if (i == 0) firstMem = x.Memory.TheMem;
      EXPECT_EQ(x.Memory.TheMem, firstMem) << "the same source-owned block on every call";
      if (c.flags & TWMF_POINTER) {
        EXPECT_EQ(LockCount(gSourceBuffer.handle), 1u);
      } else {
        EXPECT_EQ(x.Memory.TheMem, static_cast<void*>(gSourceBuffer.handle));
        EXPECT_EQ(LockCount(gSourceBuffer.handle), 0u);
      }
    } else {
      EXPECT_EQ(x.Memory.TheMem, buf.handle ? static_cast<void*>(buf.handle) : buf.plain.data());
    }
    Bytes b = buf.Read(x);
    const size_t at = size_t(x.YOffset) * x.BytesPerRow;
    if (run.image.size() < at + b.size()) run.image.resize(at + b.size());
    memcpy(&run.image[at], b.data(), b.size());
    if (rc == TWRC_XFERDONE) break;
  }
  ExpectStrips(run, usable, 300, 300, 600);
  EXPECT_TRUE(run.image == ExpectedRows(page, 300));
  // The source's block outlives the image, sized for the buffer it was made for.
  if (source) {
    ASSERT_NE(gSourceBuffer.handle, nullptr);
    EXPECT_EQ(GlobalSize(gSourceBuffer.handle), SIZE_T(usable) + kSourceBufferSlack);
  } else {
    EXPECT_EQ(gSourceBuffer.handle, nullptr);
  }
  ExpectImageEnded();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MemXferForm,
    testing::Values(FormCase{"appPointer", TWMF_APPOWNS | TWMF_POINTER, 10000, false},
                    FormCase{"appHandle", TWMF_APPOWNS | TWMF_HANDLE, 10000, false},
                    FormCase{"appHandleLockedByApp", TWMF_APPOWNS | TWMF_HANDLE, 10000, true},
                    FormCase{"appHandleOver64K", TWMF_APPOWNS | TWMF_HANDLE, 100000, false},
                    FormCase{"managerPointer", TWMF_DSMOWNS | TWMF_POINTER, 10000, false},
                    FormCase{"managerHandle", TWMF_DSMOWNS | TWMF_HANDLE, 9000, false},
                    FormCase{"noOwnerPointer", TWMF_POINTER, 7000, false},
                    FormCase{"noOwnerHandle", TWMF_HANDLE, 7000, false},
                    FormCase{"sourcePointer", TWMF_DSOWNS | TWMF_POINTER, 10000, false},
                    FormCase{"sourceHandle", TWMF_DSOWNS | TWMF_HANDLE, 10000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The source's block is made anew at the next image's first call, for that call's buffer size,
// and a larger Length later in an image never fills more of it than it holds.
TEST_F(MemXferTest, SourceBufferFollowsTheImagesFirstCall) {
  StartSim();
  SetScan(1, 300, {0, 100, 827, 20});  // 2481 x 60 grey, stride 2484
  Pnm page;
  Prepare(&page);
  const uint32_t first = 3 * 2484 + 1;
  TW_IMAGEMEMXFER x;
  Fill(x);
  x.Memory = {TWMF_DSOWNS | TWMF_POINTER, first, nullptr};
  ASSERT_EQ(Get(x), TWRC_SUCCESS);
  EXPECT_EQ(x.Rows, 3u);
  ASSERT_NE(gSourceBuffer.handle, nullptr);
  EXPECT_EQ(GlobalSize(gSourceBuffer.handle), SIZE_T(first) + kSourceBufferSlack);
  Bytes image(size_t(2484) * page.height, 0);
  memcpy(&image[0], x.Memory.TheMem, x.BytesWritten);
  TW_UINT16 rc;
  do {
    Fill(x);
    x.Memory = {TWMF_DSOWNS | TWMF_POINTER, 65535, nullptr};
    rc = Get(x);
    ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
    EXPECT_LE(x.Rows, 3u);
    ASSERT_LE(size_t(x.YOffset) * 2484 + x.BytesWritten, image.size());
    memcpy(&image[size_t(x.YOffset) * 2484], x.Memory.TheMem, x.BytesWritten);
  } while (rc == TWRC_SUCCESS);
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
  EXPECT_TRUE(image == ExpectedRows(page, 2484));

  // The next image: a new block for its own first call.
  Pnm again;
  Prepare(&again);
  Fill(x);
  x.Memory = {TWMF_DSOWNS | TWMF_HANDLE, 20000, nullptr};
  ASSERT_EQ(Get(x), TWRC_SUCCESS);
  EXPECT_EQ(x.Memory.TheMem, static_cast<void*>(gSourceBuffer.handle));
  EXPECT_EQ(GlobalSize(gSourceBuffer.handle), SIZE_T(20000) + kSourceBufferSlack);
  EXPECT_EQ(LockCount(gSourceBuffer.handle), 0u);
  EXPECT_EQ(gSourceBuffer.locked, 0);
}

// ---- refusal, end of image, cancel, drop -----------------------------------------------------

// A buffer of exactly one padded row is refused before anything is sent to start a scan; one
// byte more gives one row a call.
TEST_F(MemXferTest, OneStrideIsRefusedOneByteMoreGivesOneRow) {
  StartSim();
  SetScan(1, 300, {0, 100, 827, 10});  // 2481 x 30 grey
  Pnm page;
  Prepare(&page);
  AppBuffer exact(TWMF_APPOWNS | TWMF_POINTER, 2484);
  TW_IMAGEMEMXFER x;
  EXPECT_EQ(GetInto(exact, x), TWRC_CANCEL);
  EXPECT_EQ(x.Compression, 0);
  EXPECT_EQ(x.BytesPerRow, 2484u);
  EXPECT_EQ(x.Columns, 2481u);
  EXPECT_EQ(x.Rows, 0u);
  EXPECT_EQ(x.BytesWritten, 0u);
  EXPECT_EQ(x.YOffset, 0u);
  ASSERT_EQ(Texts(), std::vector<std::string>{"Setting Area and Resolution is Too Big."});
  EXPECT_EQ(catcher.boxes[0].icon, hvtest::BoxIcon::Error);
  EXPECT_EQ(gScanJob.prepared, 0);
  EXPECT_EQ(Count("CMD_START_SCAN"), 0u);
  for (uint8_t v : exact.plain) ASSERT_EQ(v, 0xEE);

  catcher.boxes.clear();
  AppBuffer oneMore(TWMF_APPOWNS | TWMF_POINTER, 2485);
  Strips run = Transfer(oneMore);
  ExpectStrips(run, 2485, 2484, 2481, 30);
  EXPECT_EQ(run.records.size(), 30u);
  EXPECT_TRUE(run.image == ExpectedRows(page, 2484));
  EXPECT_TRUE(catcher.boxes.empty());
}

// After the last strip the image is over; the next call starts a new one with a new scan.
TEST_F(MemXferTest, CallAfterTheLastStripStartsTheNextImage) {
  StartSim();
  SetScan(0, 150, {0, 0, 100, 100});
  Pnm page;
  Prepare(&page);
  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 65535);
  Strips first = Transfer(buf);
  ASSERT_EQ(first.codes.back(), TWRC_XFERDONE);
  ExpectImageEnded();
  sim->WaitLogLines(sim->LogLines().size() + 1, 200);
  const size_t starts = Count("CMD_START_SCAN");
  EXPECT_EQ(starts, 1u);
  Strips second = Transfer(buf);
  ExpectStrips(second, 65535, first.records[0].BytesPerRow, first.records[0].Columns, uint32_t(page.height));
  EXPECT_TRUE(second.image == first.image);
  EXPECT_EQ(hvtest::CountLines(sim->WaitLogLines(0, 0), "CMD_START_SCAN"), starts + 1);
}

// The application leaves the image after some strips (MSG_ENDXFER, then MSG_RESET): the device,
// still in the middle of the page, is told once that it is abandoned, and the next image is the
// whole page again.
TEST_F(MemXferTest, ImageLeftMidwayAbortsTheDevicesScan) {
  StartSim();
  SetScan(1, 300, {0, 0, 827, 100});  // 300 rows of 2484 bytes: 26 a call
  Pnm page;
  Prepare(&page);
  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 65535);
  const Bytes whole = ExpectedRows(page, 2484);
  for (TW_UINT16 msg : {MSG_ENDXFER, MSG_RESET}) {
    SCOPED_TRACE(msg == MSG_ENDXFER ? "MSG_ENDXFER" : "MSG_RESET");
    gSession.state = kStateXferReady;
    const size_t aborts = Count("CMD_ABORT_SCAN");
    const Strips some = Transfer(buf, 3);
    ASSERT_EQ(some.codes, (std::vector<TW_UINT16>{TWRC_SUCCESS, TWRC_SUCCESS, TWRC_SUCCESS}));
    EXPECT_TRUE(std::equal(some.image.begin(), some.image.end(), whole.begin()));
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_PENDINGXFERS, msg, &pending), TWRC_SUCCESS);
    ExpectImageEnded();
    EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
    std::vector<std::string> lines = sim->WaitLogLines(0, 0);
    for (int i = 0; i < 500 && hvtest::CountLines(lines, "CMD_ABORT_SCAN") == aborts; ++i) {
      Sleep(20);
      lines = sim->LogLines();
    }
    EXPECT_EQ(hvtest::CountLines(lines, "CMD_ABORT_SCAN"), aborts + 1);
  }
  gSession.state = kStateXferReady;
  const Strips next = Transfer(buf);
  ExpectStrips(next, 65535, 2484, uint32_t(page.width), uint32_t(page.height));
  EXPECT_TRUE(next.image == whole);
  EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
}

// Cancel in the progress dialog: seen at the next tenth call at the latest (a call whose read
// waits on the device sees it there), the device is told to abort once and everything the
// image held is gone.
TEST_F(MemXferTest, CancelInTheProgressDialogAbortsTheScan) {
  StartSim();
  SetScan(1, 300, {0, 100, 827, 40});  // 2481 x 120 grey
  Pnm page;
  Prepare(&page);
  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 2 * 2484 + 1);  // two rows a call: 60 calls
  for (int call = 1; call <= 20; ++call) {
    SCOPED_TRACE(call);
    TW_IMAGEMEMXFER x;
    const TW_UINT16 rc = GetInto(buf, x);
    if (call <= 11 || (call < 20 && rc == TWRC_SUCCESS)) {
      ASSERT_EQ(rc, TWRC_SUCCESS);
      ASSERT_NE(gProgress.dialog, nullptr);
      EXPECT_EQ(hvtest::WindowText(gProgress.dialog), "Transferring Gray");
    } else {
      EXPECT_EQ(rc, TWRC_CANCEL);
      EXPECT_EQ(x.Rows, 0u);
      EXPECT_EQ(x.BytesWritten, 0u);
      EXPECT_EQ(x.YOffset, 2u * (call - 1));
      break;
    }
    // The user presses Cancel once the dialog shows progress.
    if (call == 11) SendMessageA(gProgress.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
  ExpectImageEnded();
  EXPECT_EQ(Status(), TWCC_BUMMER);  // left from the call's start
  const std::vector<std::string> log = sim->WaitLogLines(0, 0);
  std::vector<std::string> lines = log;
  for (int i = 0; i < 500 && hvtest::CountLines(lines, "CMD_ABORT_SCAN") == 0; ++i) {
    Sleep(20);
    lines = sim->LogLines();
  }
  EXPECT_EQ(hvtest::CountLines(lines, "CMD_ABORT_SCAN"), 1u);
}

// The device goes away in the middle of the page: the call that needs the lost lines fails
// with the read error as its one message (a turned page, which the first call spools whole,
// fails in that call), the strips before it are the page's, nothing of the image stays behind,
// and MSG_ENDXFER after it works.
TEST_F(MemXferTest, DeviceThatDropsEndsTheImage) {
  for (int rotation : {0, 1}) {
    SCOPED_TRACE(rotation ? "turned" : "straight");
    catcher.boxes.clear();
    StartSim({"--drop-after", "200000"});
    hv::gEnvironment.socketTimeoutMs = hvtest::kPatientSocketTimeoutMs;  // the drop is seen at once, not timed out
    SetScan(1, 300, {0, 0, 827, 300}, rotation);  // 600 raw lines of 2560 bytes
    Pnm page;
    ASSERT_EQ(PrepareScanJob(), 1);
    ASSERT_TRUE(hvtest::RenderPreparedPage(*sim, &page));
    AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 65535);
    const DWORD start = GetTickCount();
    const Strips run = Transfer(buf);
    EXPECT_LT(GetTickCount() - start, hvtest::kWellBeforeTheTimeoutMs);
    ASSERT_FALSE(run.codes.empty());
    // 26 rows a call, 26 raw lines of 2560 bytes: three calls fit in 200000 bytes.
    EXPECT_EQ(run.codes.size(), rotation ? 1u : 4u);
    EXPECT_EQ(run.codes.back(), TWRC_FAILURE);
    for (size_t i = 0; i + 1 < run.codes.size(); ++i) EXPECT_EQ(run.codes[i], TWRC_SUCCESS);
    const TW_IMAGEMEMXFER& x = run.records.back();
    EXPECT_EQ(x.Rows, 0u);
    EXPECT_EQ(x.BytesWritten, 0u);
    const uint32_t stride = (uint32_t(page.width) + 3) / 4 * 4;
    EXPECT_EQ(x.YOffset, 26u * (run.codes.size() - 1));
    const Bytes want = ExpectedRows(page, stride);
    ASSERT_LE(run.image.size(), want.size());
    EXPECT_TRUE(std::equal(run.image.begin(), run.image.end(), want.begin()));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Read Data Error"});
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    ExpectImageEnded();
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Read Data Error"});
    gSession.state = kStateXferReady;
  }
}

// Faults after the first strip and before the scan: each call fails with one message and
// TWCC_OPERATIONERROR, never the user's TWRC_CANCEL.
TEST_F(MemXferTest, FaultsFailTheCallWithOneMessage) {
  // The channel the bands come from goes under the image between two strips.
  StartSim();
  SetScan(1, 300, {0, 0, 827, 100});  // 300 lines of 2484-byte strides: many strips
  Pnm page;
  Prepare(&page);
  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 65535);
  TW_IMAGEMEMXFER x;
  ASSERT_EQ(GetInto(buf, x), TWRC_SUCCESS);
  CloseScanner();
  EXPECT_EQ(GetInto(buf, x), TWRC_FAILURE);
  EXPECT_EQ(x.Rows, 0u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Read Data Error"});
  EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
  ExpectImageEnded();

  // The device answers another geometry when the scan starts than it did for the job, and
  // one that no transfer can deliver: neither scan starts.
  struct Case {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"run geometry differs", {"--geometry", "2560,99,2480,99", "--geometry-from", "2"}},
      {"65535 x 65535", {"--geometry", "65535,65535,65535,65535"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    catcher.boxes.clear();
    StartSim(c.options);
    SetScan(1, 300, {0, 0, 827, 100});
    gScanJob.prepared = 0;
    EXPECT_EQ(GetInto(buf, x), TWRC_FAILURE);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Machine error"});
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    EXPECT_EQ(Count("CMD_START_SCAN"), 0u);
    ExpectImageEnded();
  }

  // The whole page was read, and then the device reports a jam or does not answer at all: the
  // call whose band ends the page fails (for a turned page, spooled whole, the first call).
  const Case afterTheScan[] = {
      {"Document JAM on machine", {"--status-after-scan", "1"}},
      {"Scanner not ready", {"--status-after-scan", "none"}},
  };
  for (const Case& c : afterTheScan)
  for (int rotation : {0, 1}) {
    SCOPED_TRACE(std::string(c.name) + (rotation ? " turned" : " straight"));
    catcher.boxes.clear();
    StartSim(c.options);
    SetScan(1, 300, {0, 0, 827, 100}, rotation);  // 300 rows of 2484 bytes: 26 a call
    gScanJob.prepared = 0;
    const Strips run = Transfer(buf);
    EXPECT_EQ(run.codes.size(), rotation ? 1u : 12u);
    EXPECT_EQ(run.codes.back(), TWRC_FAILURE);
    for (size_t i = 0; i + 1 < run.codes.size(); ++i) EXPECT_EQ(run.codes[i], TWRC_SUCCESS);
    EXPECT_EQ(run.records.back().Rows, 0u);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.name});
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    ExpectImageEnded();
  }
}

// ---- the application's bad input ---------------------------------------------------------------

// A prepared job and no device: whatever reaches the device would show "Scanner not ready".
void PrepareJobWithoutDevice() {
  gScanJob.geometry = {};
  gScanJob.geometry.bitsPerPixel = 8;
  gScanJob.geometry.pixelKind = kPixelKindGrey;
  gScanJob.geometry.rawLineUnit = 2560;
  gScanJob.geometry.rawLines = 100;
  gScanJob.geometry.rawLinesLeft = 100;
  gScanJob.geometry.imageWidth = 2481;
  gScanJob.geometry.imageHeight = 100;
  gScanJob.geometry.imageRowBytes = 2481;
  gScanJob.geometry.xResolution = gScanJob.geometry.yResolution = 300;
  gScanJob.prepared = 1;
}

enum MemKind { kNull, kStack, kMalloc, kWild, kWildOdd, kFreed, kSmall, kDiscarded, kGood };

struct BadCase {
  const char* name;
  TW_UINT32 flags;
  uint32_t length;
  MemKind mem;
  TW_UINT16 rc;
  TW_UINT16 code;
  const char* box;  // or null for none
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class MemXferBadInput : public MemXferTest, public testing::WithParamInterface<BadCase> {};

TEST_P(MemXferBadInput, FailsWithoutTouchingAnything) {
  const BadCase& c = GetParam();
  PrepareJobWithoutDevice();
  uint8_t stack[64];
  memset(stack, 0x77, sizeof stack);
  void* heap = malloc(16);
  HGLOBAL freed = GlobalAlloc(GHND, 65535);
  GlobalFree(freed);
  HGLOBAL small = GlobalAlloc(GHND, 1000);
  memset(GlobalLock(small), 0x33, 1000);
  GlobalUnlock(small);
  HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 65535);
  GlobalDiscard(discarded);
  HGLOBAL good = GlobalAlloc(GHND, 65535);
  void* mems[] = {nullptr, stack, heap, reinterpret_cast<void*>(uintptr_t(0x13572468)),
                  reinterpret_cast<void*>(uintptr_t(0x1357246A)), freed, small, discarded, good};

  TW_IMAGEMEMXFER x;
  Fill(x);
  x.Memory = {c.flags, c.length, mems[c.mem]};
  EXPECT_EQ(Get(x), c.rc);
  EXPECT_EQ(Status(), c.code);
  if (c.box) {
    EXPECT_EQ(Texts(), std::vector<std::string>{c.box});
  } else {
    EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
  }
  if (c.rc == TWRC_FAILURE || c.rc == TWRC_CANCEL) {
    EXPECT_EQ(x.Rows, 0u);
    EXPECT_EQ(x.BytesWritten, 0u);
    EXPECT_EQ(x.BytesPerRow, 2484u);
    EXPECT_EQ(x.Columns, 2481u);
  }
  EXPECT_EQ(gMemTransfer.active, 0);
  EXPECT_EQ(gMemTransfer.workMemory, nullptr);
  for (uint8_t v : stack) EXPECT_EQ(v, 0x77);
  const uint8_t* s = static_cast<const uint8_t*>(GlobalLock(small));
  for (int i = 0; i < 1000; ++i)
    if (s[i] != 0x33) {
      ADD_FAILURE() << "the small block was written at " << i;
      break;
    }
  GlobalUnlock(small);
  EXPECT_EQ(LockCount(good), 0u);
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
  free(heap);
  GlobalFree(small);
  GlobalFree(discarded);
  GlobalFree(good);
}

constexpr TW_UINT16 F = TWRC_FAILURE;
constexpr TW_UINT16 B = TWCC_BUMMER;
constexpr char kTooBig[] = "Setting Area and Resolution is Too Big.";

INSTANTIATE_TEST_SUITE_P(
    Descriptors, MemXferBadInput,
    testing::Values(BadCase{"appPointerNull", TWMF_APPOWNS | TWMF_POINTER, 65535, kNull, F, B, nullptr},
                    BadCase{"noOwnerPointerNull", TWMF_POINTER, 65535, kNull, F, B, nullptr},
                    BadCase{"appHandleNull", TWMF_APPOWNS | TWMF_HANDLE, 65535, kNull, F, B, nullptr},
                    BadCase{"noOwnerHandleNull", TWMF_HANDLE, 65535, kNull, F, B, nullptr},
                    BadCase{"handleIsStackMemory", TWMF_APPOWNS | TWMF_HANDLE, 65535, kStack, F, B, nullptr},
                    BadCase{"handleIsHeapPointer", TWMF_APPOWNS | TWMF_HANDLE, 65535, kMalloc, F, B, nullptr},
                    BadCase{"handleIsWild", TWMF_APPOWNS | TWMF_HANDLE, 65535, kWild, F, B, nullptr},
                    BadCase{"handleIsWildOdd", TWMF_DSMOWNS | TWMF_HANDLE, 65535, kWildOdd, F, B, nullptr},
                    BadCase{"handleFreed", TWMF_APPOWNS | TWMF_HANDLE, 65535, kFreed, F, B, nullptr},
                    BadCase{"handleSmallerThanLength", TWMF_APPOWNS | TWMF_HANDLE, 65535, kSmall, F, B, nullptr},
                    BadCase{"handleDiscarded", TWMF_APPOWNS | TWMF_HANDLE, 65535, kDiscarded, F, B, nullptr},
                    BadCase{"flagsZero", 0, 65535, kGood, F, B, nullptr},
                    BadCase{"ownerWithoutForm", TWMF_APPOWNS, 65535, kGood, F, B, nullptr},
                    BadCase{"sourceOwnedWithoutForm", TWMF_DSOWNS, 65535, kGood, F, B, nullptr},
                    BadCase{"lengthZero", TWMF_APPOWNS | TWMF_HANDLE, 0, kGood, TWRC_CANCEL, TWCC_SUCCESS, kTooBig}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemXferTest, NullRecordAndWrongMessage) {
  PrepareJobWithoutDevice();
  EXPECT_EQ(src.Call(&app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  EXPECT_TRUE(catcher.boxes.empty());
  TW_IMAGEMEMXFER x;
  Fill(x);
  const TW_IMAGEMEMXFER before = x;
  EXPECT_EQ(src.Call(&app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_SET, &x), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
  EXPECT_EQ(Texts(), std::vector<std::string>{"General failure in response to DAT_IMAGEMEMXFER.  Bad protocol error."});
  EXPECT_EQ(memcmp(&x, &before, sizeof x), 0);
  EXPECT_EQ(gScanJob.prepared, 0);
}

// No job can exist: no device at open, an image info that could not prepare the job (and told
// the user why), or a device that does not answer the prepare. Each is refused with a record of
// no rows; what the user was told about is a failure, not the user's cancel, and is told once.
TEST_F(MemXferTest, WithoutAJobTheCallIsRefused) {
  struct Case {
    const char* name;
    uint16_t resolution;
    int32_t placeholder;
    std::vector<std::string> boxes;
    TW_UINT16 rc, code;
  };
  const Case cases[] = {{"no device at open", 0, 0, {}, TWRC_CANCEL, TWCC_SUCCESS},
                        {"image info failed", 600, 1, {}, TWRC_FAILURE, TWCC_OPERATIONERROR},
                        {"device gone", 600, 0, {"Scanner not ready"}, TWRC_FAILURE, TWCC_OPERATIONERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    catcher.boxes.clear();
    gScanJob.geometry = {};
    gScanJob.prepared = 0;
    gDevice.opticalResolution = c.resolution;
    gScanJob.imageInfoFailed = c.placeholder;
    AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 65535);
    TW_IMAGEMEMXFER x;
    EXPECT_EQ(GetInto(buf, x), c.rc);
    EXPECT_EQ(x.Rows, 0u);
    EXPECT_EQ(x.BytesWritten, 0u);
    EXPECT_EQ(x.XOffset, 0u);
    EXPECT_EQ(x.YOffset, 0u);
    EXPECT_EQ(Status(), c.code);
    EXPECT_EQ(Texts(), c.boxes);
    EXPECT_EQ(gScanJob.prepared, 0);
    EXPECT_EQ(gMemTransfer.active, 0);
    for (uint8_t v : buf.plain) ASSERT_EQ(v, 0xEE);
  }
}

// A bad descriptor in the middle of an image fails that call only; the image goes on from where
// it was. A smaller buffer in the middle ends the image, and the next call starts a new one.
TEST_F(MemXferTest, MidImageBadDescriptorAndSmallerBuffer) {
  StartSim();
  SetScan(1, 300, {0, 100, 827, 30});  // 2481 x 90 grey
  Pnm page;
  Prepare(&page);
  AppBuffer buf(TWMF_APPOWNS | TWMF_POINTER, 65535);
  TW_IMAGEMEMXFER x;
  ASSERT_EQ(GetInto(buf, x), TWRC_SUCCESS);
  Bytes image(size_t(2484) * page.height, 0);
  memcpy(&image[0], buf.plain.data(), x.BytesWritten);

  Fill(x);
  x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 65535, nullptr};
  EXPECT_EQ(Get(x), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BUMMER);
  EXPECT_EQ(x.Rows, 0u);
  EXPECT_EQ(x.YOffset, 26u);
  EXPECT_EQ(gMemTransfer.active, 1);

  Strips rest = Transfer(buf);
  ASSERT_EQ(rest.codes.back(), TWRC_XFERDONE);
  EXPECT_EQ(rest.records[0].YOffset, 26u);
  memcpy(&image[26 * 2484], rest.image.data() + 26 * 2484, rest.image.size() - 26 * 2484);
  EXPECT_TRUE(image == ExpectedRows(page, 2484));
  EXPECT_TRUE(catcher.boxes.empty());

  // The next image: a buffer of one stride in its middle.
  Prepare(&page);
  ASSERT_EQ(GetInto(buf, x), TWRC_SUCCESS);
  AppBuffer tooSmall(TWMF_APPOWNS | TWMF_POINTER, 2484);
  EXPECT_EQ(GetInto(tooSmall, x), TWRC_CANCEL);
  EXPECT_EQ(x.YOffset, 26u);
  EXPECT_EQ(x.Rows, 0u);
  EXPECT_EQ(Texts(), std::vector<std::string>{kTooBig});
  ExpectImageEnded();
  EXPECT_EQ(GetInto(buf, x), TWRC_SUCCESS);
  EXPECT_EQ(x.YOffset, 0u);
  EXPECT_EQ(x.Rows, 26u);
}

// ---- through the loaded library ----------------------------------------------------------------

std::string LastParams(const hvtest::SimProcess& sim) {
  std::string last;
  for (const std::string& line : sim.LogLines())
    if (line.rfind("CMD_SET_PARAMS ", 0) == 0) last = line.substr(15 + 12, 26);
  return last;
}

// Open, enable without dialogs, image info, a source-owned memory transfer, status, pending
// transfers, disable, close: the rows are the device's page.
TEST(MemXferEntry, WholeRoadGivesTheDevicePage) {
  hvtest::PrivateTemp temp;
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(temp, sim.addressValue,
                        {{"Paper Size", "22"}, {"Scan Mode", "1"}, {"Resolution", "300"}, {"Left", "0"},
                         {"Top", "100"}, {"Width", "827"}, {"Length", "60"}, {"Right", "827"}, {"Bottom", "160"}});
  hvtest::SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  hvtest::MessageCatcher catcher;
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  TW_IMAGEINFO info = {};
  ASSERT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  ASSERT_EQ(info.ImageWidth, 2481);
  ASSERT_EQ(info.ImageLength, 180);
  TW_SETUPMEMXFER setup = {};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(setup.MinBufSize, 2u * 2484);
  Pnm page;
  ASSERT_TRUE(RenderPage(sim, LastParams(sim), &page));
  ASSERT_EQ(page.width, 2481);

  Bytes image(size_t(2484) * 180, 0xEE);
  void* sourceMem = nullptr;
  uint32_t y = 0;
  TW_UINT16 rc = TWRC_SUCCESS;
  for (int call = 0; call < 100 && rc == TWRC_SUCCESS; ++call) {
    TW_IMAGEMEMXFER x;
    Fill(x);
    x.Memory = {TWMF_DSOWNS | TWMF_POINTER, setup.Preferred, nullptr};
    rc = lib.Call(&app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
    if (call == 0) {
      sourceMem = x.Memory.TheMem;
      ASSERT_NE(sourceMem, nullptr);
      EXPECT_EQ(lib.Status(&app), TWCC_SUCCESS);
    }
    EXPECT_EQ(x.Memory.TheMem, sourceMem);
    EXPECT_EQ(x.YOffset, y);
    EXPECT_EQ(x.BytesPerRow, 2484u);
    EXPECT_EQ(x.Rows, std::min(26u, 180 - y));
    ASSERT_LE(size_t(x.YOffset) * 2484 + x.BytesWritten, image.size());
    memcpy(&image[size_t(x.YOffset) * 2484], x.Memory.TheMem, x.BytesWritten);
    y += x.Rows;
  }
  EXPECT_EQ(rc, TWRC_XFERDONE);
  EXPECT_TRUE(image == ExpectedRows(page, 2484));
  EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
  TW_PENDINGXFERS pending = {0xEEEE, 0};
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(pending.Count, 0);
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  EXPECT_FALSE(hvtest::FileExists(temp.Path("XXQRMXX0.tmp")));
}

// A fresh load, never opened: there is no transfer to make, the call is out of sequence, and
// nothing is started or written.
TEST(MemXferEntry, FreshLoadRefusesWithoutAJob) {
  hvtest::PrivateTemp temp;
  hvtest::WriteSettings(temp, 0);
  hvtest::SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  hvtest::MessageCatcher catcher;
  Bytes buffer(65535, 0xEE);
  TW_IMAGEMEMXFER x;
  Fill(x);
  x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 65535, buffer.data()};
  EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text,
            "General failure in response to DAT_IMAGEMEMXFER.  DG DAT MSG is out of expected sequence.");
  for (uint8_t v : buffer) ASSERT_EQ(v, 0xEE);
}

}  // namespace
