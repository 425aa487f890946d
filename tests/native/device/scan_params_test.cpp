// The parameter block built from the settings, and the job geometry taken from the device's
// geometry reply.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "device/scan_params.h"
#include "settings/paper_table.h"

namespace {

using hv::ScanSettings;

// A4 SEF, grey, 300 dpi, Auto, flatbed: the settings of a first run on a metric machine.
ScanSettings A4Grey() {
  ScanSettings s{};
  s.paperSize = 2;
  s.scanMode = 1;
  s.resolution = 300;
  s.areaLeft = 0;
  s.areaTop = 0;
  s.areaRight = 827;
  s.areaBottom = 1170;
  s.areaWidth = 827;
  s.areaLength = 1170;
  hv::DeriveSettings(s);
  return s;
}

std::array<uint8_t, 13> Bytes(const ScanSettings& s, int32_t brightness = 0,
                              std::array<uint8_t, 10> condition = {}) {
  std::array<uint8_t, 13> out;
  out.fill(0xEE);
  hv::BuildScanParams(s, brightness, condition, out);
  return out;
}

TEST(ScanParams, BlockForA4GreyAt300) {
  std::array<uint8_t, 13> expect = {0x01, 0x02, 0x05, 0x02, 0, 0, 0, 0, 0x60, 0x13, 0x67, 0x1B, 0x00};
  EXPECT_EQ(Bytes(A4Grey()), expect);  // 4960 x 7015 from the glass corner
}

TEST(ScanParams, PageFromTableBelowRow8AndFromAreaFrom8) {
  struct Case {
    int32_t paperSize;
    uint16_t left, top, width, length;
  } cases[] = {
      {0, 0, 0, 7015, 9921},
      {7, 0, 0, 5197, 7795},        // last row sent by its table size; the area is not read
      {8, 600, 300, 4866, 7962},    // from here the area x 6
      {13, 600, 300, 4866, 7962},
      {22, 600, 300, 4866, 7962},   // Custom
      {-1, 600, 300, 4866, 7962},   // a row no table has: the area, never a table read
      {23, 600, 300, 4866, 7962},
  };
  for (const Case& c : cases) {
    ScanSettings s = A4Grey();
    s.paperSize = c.paperSize;
    s.areaLeft = 100;
    s.areaTop = 50;
    s.areaWidth = 811;
    s.areaLength = 1327;
    hv::ScanParams p = hv::ComputeScanParams(s, 0, std::span<const uint8_t>());
    EXPECT_EQ(p.left, c.left) << c.paperSize;
    EXPECT_EQ(p.top, c.top) << c.paperSize;
    EXPECT_EQ(p.width, c.width) << c.paperSize;
    EXPECT_EQ(p.length, c.length) << c.paperSize;
  }
}

TEST(ScanParams, AreaThatSettingsShouldNeverHoldIsHeldNotWrapped) {
  ScanSettings s = A4Grey();
  s.paperSize = 22;
  s.areaLeft = -5;
  s.areaWidth = 20000;  // x 6 = 120000 would wrap to 54464
  hv::ScanParams p = hv::ComputeScanParams(s, 0, std::span<const uint8_t>());
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.width, 0xFFFF);
}

TEST(ScanParams, PaperCodeIsTheLowByte) {
  ScanSettings s = A4Grey();
  s.paperSize = 22;
  s.paperCode = 255;
  EXPECT_EQ(Bytes(s)[3], 0xFF);
  s.paperCode = 0x10C;
  EXPECT_EQ(Bytes(s)[3], 0x0C);
}

TEST(ScanParams, ResolutionAndModeCodes) {
  struct Case {
    uint16_t resolution;
    int32_t scanMode;
    uint8_t resolutionCode, modeCode;
  } cases[] = {
      {150, 0, 0, 3}, {300, 1, 1, 2}, {600, 2, 2, 1}, {200, 5, 2, 0},
  };
  for (const Case& c : cases) {
    ScanSettings s = A4Grey();
    s.resolution = c.resolution;
    s.scanMode = c.scanMode;
    hv::DeriveSettings(s);
    std::array<uint8_t, 13> b = Bytes(s);
    EXPECT_EQ(b[0], c.resolutionCode) << c.resolution;
    EXPECT_EQ(b[1], c.modeCode) << c.scanMode;
  }
}

TEST(ScanParams, BrightnessCode) {
  struct Case {
    int32_t automatic, brightness;
    uint8_t code;
  } cases[] = {
      {1, -100, 1}, {1, 0, 5}, {1, 100, 9}, {1, -79, 1}, {1, -78, 2}, {1, 98, 9},
      {1, -1000, 1}, {1, 1000, 9},  // outside the tool's range: the nearer end
      {0, -100, 5}, {0, 100, 5},
  };
  for (const Case& c : cases) {
    ScanSettings s = A4Grey();
    s.automatic = c.automatic;
    EXPECT_EQ(Bytes(s, c.brightness)[2], c.code) << c.automatic << " " << c.brightness;
  }
}

TEST(ScanParams, SourceFromDuplexAndFeeder) {
  struct Case {
    int32_t duplex;
    uint8_t conditionByte1;
    uint8_t source;
  } cases[] = {
      {1, 0x01, 2}, {1, 0x00, 0}, {0, 0x01, 1}, {0, 0x00, 0},
      {0, 0xFE, 0},  // only bit 0 says a document is there
      {2, 0x01, 0},  // a duplex value the settings do not define
  };
  for (const Case& c : cases) {
    ScanSettings s = A4Grey();
    s.duplex = c.duplex;
    std::array<uint8_t, 10> cond = {};
    cond[1] = c.conditionByte1;
    EXPECT_EQ(Bytes(s, 0, cond)[12], c.source) << c.duplex << " " << int(c.conditionByte1);
  }
  ScanSettings s = A4Grey();
  uint8_t oneByte[1] = {0xFF};
  EXPECT_EQ(hv::ComputeScanParams(s, 0, oneByte).source, hv::SourceFlatbed);
}

TEST(JobGeometry, RowBytesKindsAndRawUnits) {
  struct Case {
    uint8_t mode;
    uint16_t rawPixels;
    uint16_t rawLineUnit, rowBytes;
    int bits, kind;
  } cases[] = {
      {hv::ModeText, 2560, 320, 312, 1, hv::kPixelKindBilevel},
      {hv::ModeBwPhoto, 2560, 320, 312, 1, hv::kPixelKindBilevel},
      {hv::ModeGrey, 2560, 2560, 2480, 8, hv::kPixelKindGrey},
      {hv::ModeColour, 2560, 2560, 7440, 24, hv::kPixelKindColour},
      {hv::ModeText, 2563, 321, 312, 1, hv::kPixelKindBilevel},  // a partial byte of raw pixels
  };
  for (const Case& c : cases) {
    hv::ScanJob job{};
    ASSERT_EQ(hv::ComputeJobGeometry({c.rawPixels, 3508, 2480, 3507}, c.mode, 300, 300, &job),
              hv::GeometryOk);
    EXPECT_EQ(job.rawLineUnit, c.rawLineUnit) << int(c.mode);
    EXPECT_EQ(job.rawLines, 3508);
    EXPECT_EQ(job.rawLinesLeft, 3508);
    EXPECT_EQ(job.imageWidth, 2480);
    EXPECT_EQ(job.imageHeight, 3507);
    EXPECT_EQ(job.imageRowBytes, c.rowBytes) << int(c.mode);
    EXPECT_EQ(job.bitsPerPixel, c.bits);
    EXPECT_EQ(job.pixelKind, c.kind);
    EXPECT_EQ(job.xResolution, 300);
    EXPECT_EQ(job.yResolution, 300);
  }
}

TEST(JobGeometry, BilevelRowsAreWholeBytesInMultiplesOfFour) {
  struct Case {
    uint32_t pixels, bytes;
  } cases[] = {{1, 4}, {8, 4}, {32, 4}, {33, 8}, {2480, 312}, {2496, 312}, {2497, 316}};
  for (const Case& c : cases) EXPECT_EQ(hv::ImageRowBytesFor(hv::ModeText, c.pixels), c.bytes) << c.pixels;
}

TEST(JobGeometry, NonsenseGeometryLeavesTheJobAlone) {
  struct Case {
    hv::ScanGeometry g;
    uint8_t mode;
  } cases[] = {
      {{0, 0, 0, 0}, hv::ModeGrey},
      {{2560, 3508, 2561, 3508}, hv::ModeGrey},     // image wider than the raw line
      {{2560, 3508, 2480, 3509}, hv::ModeColour},   // more image lines than raw lines
      {{30000, 10, 30000, 10}, hv::ModeColour},     // raw line over one read
      {{2560, 3508, 2480, 3508}, 4},                // a mode the device does not define
  };
  for (const Case& c : cases) {
    hv::ScanJob job;
    memset(&job, 0x5A, sizeof job);
    hv::ScanJob before = job;
    EXPECT_NE(hv::ComputeJobGeometry(c.g, c.mode, 300, 300, &job), hv::GeometryOk);
    EXPECT_EQ(memcmp(&job, &before, sizeof job), 0);
  }
}

// Geometries no transfer can deliver as one job are refused before any scan: the largest a
// device can announce, and the first past the limit on either side.
TEST(JobGeometry, JobsBeyondTheLimitAreRefused) {
  struct Case {
    hv::ScanGeometry g;
    uint8_t mode;
    int want;
  } cases[] = {
      {{65535, 65535, 65535, 65535}, hv::ModeGrey, hv::GeometryOverLimit},   // 4 GB image and scan
      {{65535, 65535, 1000, 1000}, hv::ModeGrey, hv::GeometryOverLimit},     // a 4 GB scan of a small image
      {{65535, 32766, 65535, 32766}, hv::ModeGrey, hv::GeometryOk},          // just under 2 GiB: fits
      {{65535, 65535, 65535, 65535}, hv::ModeBwPhoto, hv::GeometryOk},       // 537 MB
      {{21504, 10200, 7020, 10200}, hv::ModeColour, hv::GeometryOk},         // the whole glass at 600 dpi
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.g.rawLines) * 100 + c.mode);
    hv::ScanJob job{};
    EXPECT_EQ(hv::ComputeJobGeometry(c.g, c.mode, 600, 600, &job), c.want);
  }
}

// The geometry at the start of a run against the prepared job: any field that sizes a line or
// the image differs, or the mode does.
TEST(JobGeometry, RunGeometryMatchesThePreparedJobOnlyWhenEqual) {
  const hv::ScanGeometry prepared = {2560, 3508, 2480, 3508};
  hv::ScanJob job{};
  ASSERT_EQ(hv::ComputeJobGeometry(prepared, hv::ModeGrey, 300, 300, &job), hv::GeometryOk);
  job.rawLinesLeft = 17;  // counted down by a run: not part of the geometry
  EXPECT_TRUE(hv::GeometryMatchesJob(prepared, hv::ModeGrey, job));
  const hv::ScanGeometry others[] = {
      {2688, 3508, 2480, 3508}, {2560, 3507, 2480, 3507}, {2560, 3508, 2479, 3508},
      {2560, 3508, 2480, 3507}, {1, 1, 1, 1}, {0, 0, 0, 0}};
  for (const hv::ScanGeometry& g : others) EXPECT_FALSE(hv::GeometryMatchesJob(g, hv::ModeGrey, job));
  EXPECT_FALSE(hv::GeometryMatchesJob(prepared, hv::ModeColour, job));
}

TEST(JobGeometry, ImageSizeInKiBRoundsUp) {
  hv::ScanJob job{};
  job.imageRowBytes = 7440;
  job.imageHeight = 3508;
  EXPECT_EQ(hv::JobImageKiB(job), 25488.0);  // 26099520 bytes
  job.imageRowBytes = 1024;
  job.imageHeight = 3;
  EXPECT_EQ(hv::JobImageKiB(job), 3.0);
  job.imageHeight = -1;
  EXPECT_EQ(hv::JobImageKiB(job), 0.0);
  job.imageRowBytes = 65535;
  job.imageHeight = 65535;
  EXPECT_EQ(hv::JobImageKiB(job), 4194177.0);  // 4294836225 bytes: no 32-bit wrap
}

}  // namespace
