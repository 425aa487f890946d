// Shared by the native and file transfer tests, on top of the scan fixture: the rows a neutral
// scan delivers from the device's page, the DIB they make, the pages every transfer is checked on.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "device/scan_job.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "job/run_scan_job.h"
#include "job/spool.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "scan_fixture.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "device/device_facts.h"
#include "twain/session.h"
#include "ui/progress.h"

namespace xfer {

using hvtest::Area;
using hvtest::Bytes;
using hvtest::cancelsSent;
using hvtest::cancelTitle;
using hvtest::Env;
using hvtest::FilesLike;
using hvtest::Hex;
using hvtest::Pnm;
using hvtest::RenderPage;
using hvtest::RenderPreparedPage;
using hvtest::SetScan;

inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// ---- the device's page -----------------------------------------------------------------------

// The image rows a neutral scan of the page delivers, top row first, each rowBytes long:
// colour red-green-blue, grey as is, bi-level the complement of the device's bits (1 = white)
// with the bits past the last pixel 0.
inline std::vector<Bytes> DeliveredRows(const Pnm& page, size_t rowBytes) {
  const Bytes all = hvtest::ExpectedRows(page, rowBytes);
  std::vector<Bytes> rows(size_t(page.height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y].assign(&all[y * rowBytes], &all[y * rowBytes] + rowBytes);
  return rows;
}

// The pixel area of a bottom-up DIB or BMP of those rows: blue-green-red, padded to 4 bytes.
inline Bytes DibPixels(const std::vector<Bytes>& rows, size_t rowBytes, bool colour) {
  const size_t stride = (rowBytes + 3) / 4 * 4;
  Bytes out(stride * rows.size(), 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    uint8_t* dst = &out[(rows.size() - 1 - y) * stride];
    memcpy(dst, rows[y].data(), rowBytes);
    if (colour)
      for (size_t i = 0; i + 2 < rowBytes; i += 3) std::swap(dst[i], dst[i + 2]);
  }
  return out;
}

// The first mismatching byte, or -1.
inline long FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

// The BITMAPINFOHEADER and colour table every DIB and BMP of the job must carry.
inline void ExpectDibHeader(const uint8_t* h, const hv::ScanJob& job) {
  const uint32_t stride = (job.imageRowBytes + 3u) / 4 * 4;
  const int bpp = job.bitsPerPixel;
  EXPECT_EQ(Le32(h + 0), 40u);
  EXPECT_EQ(int32_t(Le32(h + 4)), job.imageWidth);
  EXPECT_EQ(int32_t(Le32(h + 8)), job.imageHeight);
  EXPECT_EQ(Le16(h + 12), 1);
  EXPECT_EQ(Le16(h + 14), bpp);
  EXPECT_EQ(Le32(h + 16), 0u);
  EXPECT_EQ(Le32(h + 20), stride * uint32_t(job.imageHeight));
  const uint32_t ppm = job.xResolution == 300 ? 11811u : job.xResolution == 150 ? 5905u
                                                                                 : uint32_t(job.xResolution) * 10000 / 254;
  EXPECT_EQ(Le32(h + 24), ppm);
  EXPECT_EQ(Le32(h + 28), ppm);
  EXPECT_EQ(Le32(h + 32), bpp == 1 ? 2u : bpp == 8 ? 256u : 0u);
  EXPECT_EQ(Le32(h + 36), 0u);
  const uint8_t* t = h + 40;
  if (bpp == 1) {
    const uint8_t want[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    EXPECT_EQ(memcmp(t, want, 8), 0);
  } else if (bpp == 8) {
    int bad = 0;
    for (int i = 0; i < 256; ++i) bad += t[4 * i] != i || t[4 * i + 1] != i || t[4 * i + 2] != i || t[4 * i + 3] != 0;
    EXPECT_EQ(bad, 0);
  }
}

// ---- scan settings ---------------------------------------------------------------------------

// The pages every transfer is checked on: each class at 150 and 300 dpi, and the odd width of
// 2481 pixels (8.27 in at 300 dpi) whose rows need padding.
struct PageCase {
  const char* name;
  int mode;
  int dpi;
  Area area;
};
inline void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

inline const PageCase kPageCases[] = {
    {"colour150", 0, 150, {30, 40, 210, 40}},     // 315 pixels: rows of 945 bytes
    {"colour2481", 0, 300, {0, 100, 827, 20}},    // rows of 7443 bytes, stride 7444
    {"grey150", 1, 150, {20, 30, 250, 40}},       // 375 pixels: stride 376
    {"grey2481", 1, 300, {0, 100, 827, 20}},      // stride 2484
    {"text150", 5, 150, {10, 10, 400, 40}},       // 600 pixels
    {"photo2481", 2, 300, {0, 100, 827, 20}},     // 2481 bits in 312 bytes
};

// ---- cancelling a progress dialog ---------------------------------------------------------------

// The title of the dialog the transfers fill their image under.
inline constexpr char kTransferTitle[] = "Transferring Image...";

// ---- fixture ----------------------------------------------------------------------------------

struct XferTest : hvtest::ScanFixture {
  void SetUp() override {
    ScanFixture::SetUp();
    hv::gSession.state = hv::kStateXferReady;
    hv::gDevice.opticalResolution = 600;
    hv::gSession.ownApplication = 0;
    hv::gScanJob.prepared = 0;
    hv::gScanJob.phase = 0;
    hv::ConditionCode() = 0;
  }
  void TearDown() override {
    catcher.onDialog = nullptr;
    hv::DiscardOutputFile();
    hv::DiscardSpool();
    hv::CloseScanner();
    hv::DiscardKeptProgress();
  }
  // CMD_ABORT_SCAN lines once the simulator has logged what it received so far.
  size_t AbortsLogged() const {
    hv::CloseScanner();
    sim->WaitIdle();
    return Count("CMD_ABORT_SCAN");
  }
  bool ScanFilesGone() const { return FilesLike(temp.dir, {"XXQRMXX0", "VRL"}).empty(); }
};

}  // namespace xfer
