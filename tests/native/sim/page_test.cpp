// Simulator: the pages it scans — the chart's consistency across areas and resolutions, the
// raw line layout of each mode, image-file pages and the PNM reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sim_device.h"
#include "sim_page.h"
#include <unistd.h>

#include "process_temp_path.h"

namespace hv::sim {
namespace {

JobLayout Job(uint8_t res, uint8_t mode, uint16_t left, uint16_t top, uint16_t width,
              uint16_t length, uint8_t brightness = 5) {
  JobLayout job;
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value. A
  // failed derivation therefore marks the test failed but still returns a layout.
  EXPECT_EQ(DeriveJob({res, mode, brightness, 0, left, top, width, length, 0}, &job), 1);
  return job;
}

// Renders the whole job as packed image rows, without the raw lines' overhang. With no page given,
// the source is the built-in chart.
std::vector<uint8_t> Image(const JobLayout& job, const PageSource& page = {}) {
  std::vector<uint8_t> rows;
  RenderJobImage(page, job, &rows);
  return rows;
}

// Areas chosen over the busiest parts of the chart: patches, lines, text, zone plate.
const uint16_t kAreas[][4] = {{240, 240, 1200, 600}, {2400, 4000, 960, 480},
                              {300, 5380, 1200, 480}, {4560, 7800, 1200, 600}};

// Each pixel is the mean of the page points it covers, so a coarser scan is the truncated
// mean of the finer one's pixels, exactly.
TEST(SimPage, LowerResolutionsAreMeansOfTheFinerScan) {
  for (const auto& a : kAreas) {
    auto fine = Image(Job(2, kModeColour, a[0], a[1], a[2], a[3]));
    // At 600 dpi a pixel is one page point, so the fine row is as wide as the area itself.
    uint32_t fw = a[2];
    // The second number is the count of page points along a pixel's side: 600 / 300 = 2, 600 / 150
    // = 4, 600 / 50 = 12. The areas' widths and lengths divide by 12, so each coarse pixel has a
    // full block of fine ones.
    for (auto [res, s] : {std::pair<uint8_t, uint32_t>{1, 2}, {0, 4}, {kPrescanResolution, 12}}) {
      JobLayout job = Job(res, kModeColour, a[0], a[1], a[2], a[3]);
      auto coarse = Image(job);
      for (uint32_t y = 0; y < job.geometry.imageLines; ++y)
        for (uint32_t x = 0; x < job.geometry.imagePixels; ++x)
          for (uint32_t k = 0; k < 3; ++k) {
            uint32_t sum = 0;
            // Blocks are counted from the area's own corner. With s = 2, coarse pixel x = 2, y = 1
            // sums fine columns 4 and 5 of rows 2 and 3.
            for (uint32_t dy = 0; dy < s; ++dy)
              for (uint32_t dx = 0; dx < s; ++dx) sum += fine[((y * s + dy) * fw + x * s + dx) * 3 + k];
            ASSERT_EQ(coarse[(y * job.geometry.imagePixels + x) * 3 + k], sum / (s * s))
                << "dpi " << job.dpi << " at " << x << "," << y;
          }
    }
  }
}

TEST(SimPage, SubAreasMatchTheEnclosingScan) {
  JobLayout big = Job(1, kModeColour, 2400, 4000, 1600, 1300);
  auto whole = Image(big);
  // The offsets are multiples of 2 points, one pixel at 300 dpi, so both scans average the same
  // points. An odd offset would shift the pixel grid and the bytes could differ.
  JobLayout part = Job(1, kModeColour, 2400 + 2 * 37, 4000 + 2 * 101, 2 * 250, 2 * 90);
  auto sub = Image(part);
  for (uint32_t y = 0; y < 90; ++y)
    ASSERT_EQ(std::memcmp(&sub[y * 250 * 3], &whole[((y + 101) * big.geometry.imagePixels + 37) * 3], 250 * 3), 0)
        << "line " << y;
}

TEST(SimPage, GreyAndBiLevelFollowFromTheColourScan) {
  for (const auto& a : kAreas) {
    auto colour = Image(Job(0, kModeColour, a[0], a[1], a[2], a[3]));
    JobLayout gj = Job(0, kModeGrey, a[0], a[1], a[2], a[3]);
    auto grey = Image(gj);
    auto text = Image(Job(0, kModeText, a[0], a[1], a[2], a[3]));
    auto photo = Image(Job(0, kModePhoto, a[0], a[1], a[2], a[3]));
    // Bi-level rows are padded to whole bytes: 300 pixels take 38 bytes, the last one half used.
    uint32_t w = gj.geometry.imagePixels, rowBytes = (w + 7) / 8;
    static const uint8_t bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (uint32_t y = 0; y < gj.geometry.imageLines; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* c = &colour[(y * w + x) * 3];
        uint8_t g = grey[y * w + x];
        // The weights add up to 256 and 128 rounds to nearest: pure red gives (77 x 255 + 128) >>
        // 8 = 77, and white stays 255.
        ASSERT_EQ(g, (77 * c[0] + 150 * c[1] + 29 * c[2] + 128) >> 8);
        // The leftmost pixel is the top bit and a set bit is black: pixel 10 is bit 5 of byte 1.
        bool textBlack = (text[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        ASSERT_EQ(textBlack, g < 128) << x << "," << y;
        // The dither pattern is fixed to the page, not to the area, so neighbouring areas join
        // without a seam. The third area starts at pixel 75, 1345, which is column 3, row 1 of the
        // matrix, and would fail if the pattern began at its corner.
        uint32_t gx = a[0] / 4 + x, gy = a[1] / 4 + y;
        bool photoBlack = (photo[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        // The thresholds run from 8 to 248 in steps of 16, so grey 0 prints black and 255 white at
        // each matrix position.
        ASSERT_EQ(photoBlack, g < bayer[gy & 3][gx & 3] * 16 + 8) << x << "," << y;
      }
  }
}

TEST(SimPage, ChartHasItsDetail) {
  // Black on white text, fine lines at the finest pitch, saturated patches.
  EXPECT_EQ(ChartPixel(10, 10, 0).r, 0);     // the corner mark
  EXPECT_EQ(ChartPixel(310, 310, 0).r, 255);  // the white gap around the patches
  Rgb red = ChartPixel(500, 500, 0);
  EXPECT_TRUE(red.r == 255 && red.g == 0 && red.b == 0);
  uint32_t black = 0, white = 0;
  // One row of points across the text must hold plenty of pure black and pure white, which blurred
  // or missing text would not give.
  for (uint32_t x = 300; x < 4500; ++x) {
    Rgb c = ChartPixel(x, 5400 + 5, 0);
    black += c.r == 0;
    white += c.r == 255;
  }
  EXPECT_GT(black, 500u);
  EXPECT_GT(white, 500u);
  EXPECT_NE(ChartPixel(300, 4100, 0).r, ChartPixel(301, 4100, 0).r);  // 1/600 inch lines
}

TEST(SimPage, StampMarksOnlyItsBarCode) {
  JobLayout job = Job(kPrescanResolution, kModeGrey, 0, 0, 7020, 10200);
  auto flatbed = Image(job, {nullptr, 600, 0});
  auto sheet3back = Image(job, {nullptr, 600, 7});
  ASSERT_EQ(flatbed.size(), sheet3back.size());
  uint32_t differ = 0, w = job.geometry.imagePixels;
  for (size_t i = 0; i < flatbed.size(); ++i)
    if (flatbed[i] != sheet3back[i]) {
      ++differ;
      // Turns the pixel index back into page points, 12 to a pixel at 50 dpi. The allowed box is
      // thus pixel rows 4 to 14 and columns 24 to 174.
      uint32_t x = uint32_t(i % w) * 12, y = uint32_t(i / w) * 12;
      ASSERT_TRUE(y >= 48 && y < 180 && x >= 288 && x < 2100) << x << "," << y;
    }
  // Without this the test would also pass if the stamp drew nothing.
  EXPECT_GT(differ, 0u);
}

TEST(SimPage, RawLinesInTheDeviceLayout) {
  const PageSource chart;
  JobLayout colour = Job(1, kModeColour, 300, 300, 1050, 200);  // red, green patches: 525 px
  JobLayout grey = Job(1, kModeGrey, 300, 300, 1050, 200);
  JobLayout text = Job(1, kModeText, 300, 300, 1050, 200);
  // The scratch buffer needs 3 bytes for each image pixel, in grey and text too, while the output
  // buffers span the wider raw line.
  std::vector<uint8_t> scratch(3 * 525), raw(colour.rawBytesPerLine), g(grey.rawBytesPerLine),
      t(text.rawBytesPerLine);
  // Planes are spaced by the raw width, not the image width, so green for pixel 100 is at rp +
  // 100.
  const uint32_t rp = colour.geometry.rawPixels;
  RenderRawLine(chart, colour, 50, raw, scratch);
  RenderRawLine(chart, grey, 50, g, scratch);
  RenderRawLine(chart, text, 50, t, scratch);
  // Pixel 100 lies in the red patch, 400 in the green one: planes R, G, B in that order.
  EXPECT_EQ(raw[100], 255);
  EXPECT_EQ(raw[rp + 100], 0);
  EXPECT_EQ(raw[2 * rp + 100], 0);
  EXPECT_EQ(raw[400], 0);
  EXPECT_EQ(raw[rp + 400], 255);
  for (uint32_t i = 525; i < rp; ++i) {  // the overhang reads black
    ASSERT_EQ(raw[i], 0);
    ASSERT_EQ(raw[rp + i], 0);
    ASSERT_EQ(raw[2 * rp + i], 0);
    ASSERT_EQ(g[i], 0);
    // Black is a set bit here but a zero byte in grey and colour, so the overhang has opposite
    // values in the two layouts.
    ASSERT_EQ((t[i / 8] >> (7 - i % 8)) & 1, 1);
  }
  EXPECT_EQ(g[100], GreyOf({255, 0, 0}));
}

TEST(SimPage, BrightnessShiftsEveryChannel) {
  JobLayout neutral = Job(0, kModeColour, 240, 240, 1200, 600, 5);
  auto base = Image(neutral);
  for (uint8_t code : {1, 3, 9}) {
    auto shifted = Image(Job(0, kModeColour, 240, 240, 1200, 600, code));
    // Each code is a step of 16 around the neutral 5: code 1 subtracts 64, code 9 adds 64. A
    // channel of 230 at code 9 would reach 294 and is held at 255.
    int delta = (code - 5) * 16;
    for (size_t i = 0; i < base.size(); ++i)
      ASSERT_EQ(shifted[i], std::clamp(base[i] + delta, 0, 255)) << int(code);
  }
}

// Threads render ahead of the reads; the result must be the line-by-line rendering.
TEST(SimPage, ThreadedScanEqualsLineByLineRendering) {
  JobLayout job = Job(kPrescanResolution, kModeColour, 0, 0, 7020, 10200);
  PageSource page{nullptr, 600, 4};
  auto scan = StartRawScan(page, job, 4);
  // The buffer is still being filled after the scan starts, so the whole job must be waited for
  // before comparing.
  WaitRawBytes(*scan, job.totalBytes);
  std::vector<uint8_t> line(job.rawBytesPerLine), scratch(3 * job.geometry.imagePixels);
  for (uint32_t y = 0; y < job.geometry.rawLines; ++y) {
    RenderRawLine(page, job, y, line, scratch);
    ASSERT_EQ(std::memcmp(line.data(), scan->data.get() + size_t(y) * job.rawBytesPerLine, line.size()), 0) << y;
  }
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The --render image is the scan's raw lines cropped to the image (planes interleaved), and
// the written file reads back as the same pixels.
TEST(SimPage, RenderedImageIsTheCroppedScan) {
  for (uint8_t mode : {kModeColour, kModeGrey, kModeText}) {
    JobLayout job = Job(0, mode, 300, 5380, 1234, 480);  // 308 pixels: not a multiple of 8
    auto rows = Image(job);
    auto scan = StartRawScan({}, job, 2);
    WaitRawBytes(*scan, job.totalBytes);
    const ScanGeometry& g = job.geometry;
    uint32_t rowBytes = mode == kModeColour ? 3 * g.imagePixels : mode == kModeGrey ? g.imagePixels : (g.imagePixels + 7) / 8;
    ASSERT_EQ(rows.size(), size_t(rowBytes) * g.imageLines);
    for (uint32_t y = 0; y < g.imageLines; ++y) {
      const uint8_t* raw = scan->data.get() + size_t(y) * job.rawBytesPerLine;
      const uint8_t* row = &rows[size_t(y) * rowBytes];
      for (uint32_t i = 0; i < rowBytes; ++i) {
        // Output byte i is channel i % 3 of pixel i / 3. Byte 7 is the green of pixel 2, found at
        // rawPixels + 2 in the raw line.
        uint8_t want = mode == kModeColour ? raw[(i % 3) * g.rawPixels + i / 3] : raw[i];
        // Bits past the image are black in the raw line but clear in the image. For 308 pixels,
        // 0xFF00 >> 4 leaves the mask 0xF0. At a multiple of 8 the mask would be 0, so the width
        // chosen above matters.
        if (mode == kModeText && i == rowBytes - 1) want &= uint8_t(0xFF00u >> (g.imagePixels % 8));
        ASSERT_EQ(row[i], want) << int(mode) << " line " << y << " byte " << i;
      }
    }
    if (mode == kModeText) continue;
    const ProcessTempFile pnm("sim_render_test.pnm");
    const std::string& path = pnm.path;
    ASSERT_EQ(WriteJobPnm(path.c_str(), job, rows), 1);
    PnmImage back;
    char err[80];
    ASSERT_EQ(LoadPnm(path.c_str(), &back, err), 1) << err;
    EXPECT_EQ(back.width, g.imagePixels);
    EXPECT_EQ(back.height, g.imageLines);
    EXPECT_TRUE(back.pixels == rows);
  }
}

TEST(SimPage, ImageFilePagesAreSampledAsTheyAre) {
  std::string header = "P6\n# a comment\n40 30\n255\n";
  std::string body;
  // The values stay below 251, so no file byte can be taken for the white (255) beyond the image.
  for (int i = 0; i < 40 * 30 * 3; ++i) body += char(i * 7 % 251);
  PnmImage im;
  char err[80];
  ASSERT_EQ(ParsePnm(Bytes(header + body), &im, err), 1) << err;
  // At 600 dpi a 600-dpi scan returns the file's pixels; beyond the file the glass is white.
  JobLayout job = Job(2, kModeColour, 0, 0, 48, 30);
  auto rows = Image(job, {&im, 600, 0});
  for (uint32_t y = 0; y < 30; ++y) {
    ASSERT_EQ(std::memcmp(&rows[y * 48 * 3], &body[y * 40 * 3], 40 * 3), 0) << y;
    for (uint32_t x = 40 * 3; x < 48 * 3; ++x) ASSERT_EQ(rows[y * 48 * 3 + x], 255);
  }
  // At 300 dpi each file pixel covers 2 x 2 page points.
  JobLayout job2 = Job(2, kModeColour, 0, 0, 8, 8);
  auto rows2 = Image(job2, {&im, 300, 0});
  // Pixel 5, 3 halves to file pixel 2, 1, whose first byte is 126 x 7 % 251 = 129. The cast is
  // needed because char may be signed.
  EXPECT_EQ(rows2[(3 * 8 + 5) * 3], uint8_t(body[(1 * 40 + 2) * 3]));

  std::string grey = "P5 4 2 15\n";
  // The length is given because the data starts with a zero byte, which would otherwise end the
  // string at once.
  grey += std::string("\x00\x0f\x07\x10\x01\x02\x03\x04", 8);
  ASSERT_EQ(ParsePnm(Bytes(grey), &im, err), 1) << err;
  EXPECT_EQ(im.channels, 1u);
  EXPECT_EQ(im.pixels[1], 255);
  EXPECT_EQ(im.pixels[2], 7 * 255 / 15);
  EXPECT_EQ(im.pixels[3], 255);  // above maxval: clamped
}

TEST(SimPage, MalformedPnmIsRefused) {
  // The 65535 case carries 24 bytes, enough for two-byte samples, so it is not refused for lack of
  // data. The 11-byte case is one short of 2 x 2 x 3.
  const std::string bad[] = {
      "P3\n2 2\n255\n............",  "P6\n0 2\n255\n",        "P6\n2 2\n65535\n" + std::string(24, 'x'),
      "P6\n2 2\n255\n" + std::string(11, 'x'), "P6\n2 2\n",     "P5\n99999999 2\n255\n",
      "P5\n70000 2\n255\n",           "P6 2",                   "",
  };
  for (const std::string& s : bad) {
    PnmImage im;
    char err[80];
    EXPECT_EQ(ParsePnm(Bytes(s), &im, err), 0) << s.substr(0, 16);
  }
}

}  // namespace
}  // namespace hv::sim
