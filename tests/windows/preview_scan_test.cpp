// The preview and the scan agree: one set of input pixels, adjusted once as a thumbnail bitmap
// (blue first, bottom-up) by ApplyAdjustments and once as scan lines (red first, top-down) by
// the band stages of a final scan, with every adjustment on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adjust/thumbnails.h"
#include "common/dib.h"
#include "device/scan_job.h"
#include "job/band_processing.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"

namespace {

using namespace hv;
using Bytes = std::vector<uint8_t>;

uint8_t Sample(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h = (x * 2654435761u) ^ (y * 2246822519u) ^ (c * 3266489917u);
  h ^= h >> 13;
  return uint8_t(((x + y) * (c + 3) * 5 + (h & 63)) & 255);
}

void EveryAdjustment(int32_t scanMode, int32_t sharp) {
  ResetAdjustmentTables(gAdjust);
  ResetAdjustmentMap(gAdjust);
  gSettings.scanMode = scanMode;
  gSettings.sharp = sharp;
  gAdjust.brightness = 12;
  gAdjust.contrast = 25;
  gAdjust.levelsColourMaster = gAdjust.levelsGrayMaster = {6, 240, 4, 250, 120};
  gAdjust.levels[2] = {0, 230, 0, 255, 100};
  CurvesState& c = gAdjust.curves;
  c.points[0][2].y -= 20;
  c.points[3][1].y -= 10;
  gAdjust.balance[0][0] = 10;
  gAdjust.balance[1][1] = -20;
  gAdjust.balance[2][2] = 15;
  for (HueSatSet& s : gAdjust.hueSat) s = {0, 0, 0};
  gAdjust.hueSat[0] = {-40, 30, 10};
  gThumbnails.adjustmentTool = kToolNone;
  BuildToneLut(gThumbnails.scratchLut, ModeToneLut());
}

struct Case {
  int32_t scanMode;
  int32_t sharp;
  uint32_t width, height;
};

class PreviewScanTest : public ::testing::TestWithParam<Case> {};

TEST_P(PreviewScanTest, SamePixels) {
  const Case c = GetParam();
  EveryAdjustment(c.scanMode, c.sharp);
  const bool colour = c.scanMode % 3 == 0;
  const uint32_t bpp = colour ? 3 : 1;
  const uint32_t W = c.width, H = c.height;

  // The scan: interleaved lines as band processing has them before the sharpening.
  gScanJob.geometry = ScanJob{};
  gScanJob.geometry.bitsPerPixel = colour ? 24 : 8;
  gScanJob.geometry.rawLineUnit = uint16_t(W);
  gScanJob.geometry.rawLines = uint16_t(H);
  gScanJob.geometry.imageWidth = int32_t(W);
  gScanJob.geometry.imageHeight = int32_t(H);
  gScanJob.geometry.imageRowBytes = uint16_t(bpp * W);
  Bytes scan(size_t(bpp) * W * H);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x)
      for (uint32_t k = 0; k < bpp; ++k) scan[(size_t(y) * W + x) * bpp + k] = Sample(x, y, k);
  if (c.sharp) {
    ASSERT_EQ(AcquireSharpenBuffers(RawBytesPerLine()), 1);
    ResetSharpenImage();
    ASSERT_EQ(SharpenLines(scan, H, colour ? kSharpenColourLines : kSharpenGreyLines, W), 1);
    ReleaseSharpenBuffers();
  }
  ToneBandLines(scan, H, kBandFinal);

  // The preview: the same pixels as a thumbnail bitmap.
  const uint32_t stride = DibStride(8 * bpp, W);
  const size_t offset = kDibHeaderBytes + (colour ? 0 : kDibPaletteBytes);
  Bytes dib(offset + size_t(stride) * H + kThumbnailSpareBytes, 0);
  StoreDibHeader(dib.data(), {int32_t(W), int32_t(H), 1, uint16_t(8 * bpp), 0, stride * H, 0, 0, colour ? 0u : 256u, 0});
  for (uint32_t m = 0; m < H; ++m)
    for (uint32_t x = 0; x < W; ++x)
      for (uint32_t k = 0; k < bpp; ++k) dib[offset + size_t(m) * stride + x * bpp + (bpp - 1 - k)] = Sample(x, H - 1 - m, k);
  ASSERT_EQ(ApplyAdjustments(dib.data(), dib.size(), ModeToneLut()), 1);

  int differ = 0;
  for (uint32_t m = 0; m < H; ++m)
    for (uint32_t x = 0; x < W; ++x)
      for (uint32_t k = 0; k < bpp; ++k) {
        const uint8_t s = scan[(size_t(H - 1 - m) * W + x) * bpp + k];
        const uint8_t p = dib[offset + size_t(m) * stride + x * bpp + (bpp - 1 - k)];
        if (s != p && differ++ < 5) ADD_FAILURE() << "line " << H - 1 - m << " pixel " << x << " sample " << k << ": scan " << int(s) << " preview " << int(p);
      }
  EXPECT_EQ(differ, 0);
  // Something did change: the comparison is not of two untouched copies.
  EXPECT_NE(scan[bpp * (W + 1)], Sample(1, 1, 0));
}

// 585 pixels: 35 bitmap rows would fill a 65000-byte band, so 90 rows cross two band edges;
// 37 pixels leave padding after every 8-bit row.
INSTANTIATE_TEST_SUITE_P(Modes, PreviewScanTest,
                         ::testing::Values(Case{0, 2, 585, 90}, Case{0, -2, 585, 90}, Case{0, 0, 37, 20},
                                           Case{1, 3, 585, 90}, Case{1, -1, 37, 40}, Case{1, 1, 37, 40}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return std::string(c.scanMode == 0 ? "Colour" : "Gray") + "Sharp" +
                                  (c.sharp < 0 ? "Minus" + std::to_string(-c.sharp) : std::to_string(c.sharp)) + "_" +
                                  std::to_string(c.width) + "x" + std::to_string(c.height);
                         });

}  // namespace
