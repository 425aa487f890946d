// The scan frame's conversions in the three units, the clip to the glass, and the document a
// frame names.
#include <gtest/gtest.h>

#include "settings/paper_table.h"
#include "twain/layout_math.h"

namespace {

using hv::TW_FIX32;
using hv::TW_FRAME;

int32_t Raw(TW_FIX32 f) { return int32_t(uint32_t(uint16_t(f.Whole)) << 16 | f.Frac); }

TW_FIX32 Fix(int16_t whole, uint16_t frac = 0) { return TW_FIX32{whole, frac}; }

// The nearest TW_FIX32 to a decimal value, as an application would make it.
TW_FIX32 FixOf(double v) {
  int32_t n = int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
  return TW_FIX32{int16_t(n >> 16), uint16_t(n & 0xFFFF)};
}

TW_FRAME Frame(TW_FIX32 l, TW_FIX32 t, TW_FIX32 r, TW_FIX32 b) { return TW_FRAME{l, t, r, b}; }

TEST(LayoutMath, ReportedEdgesInTheThreeUnits) {
  struct Case {
    int32_t v, unit;
    double offset;
    int32_t raw;  // Whole << 16 | Frac
  } cases[] = {
      {827, hv::kUnitInches, hv::kLayoutOffsetX, 542638},  // Whole 8, Frac 18350
      {1170, hv::kUnitInches, hv::kLayoutOffsetY, 768737},
      {1170, hv::kUnitInches, hv::kLayoutOffsetX, 767427},
      {1700, hv::kUnitInches, hv::kLayoutOffsetY, 1116078},
      {0, hv::kUnitInches, hv::kLayoutOffsetX, 655},
      {0, hv::kUnitInches, hv::kLayoutOffsetY, 1966},
      {827, hv::kUnitCentimetres, hv::kLayoutOffsetX, 1378301},  // 21.03 cm
      {1700, hv::kUnitCentimetres, hv::kLayoutOffsetY, 2834838},
      {827, hv::kUnitPixels, hv::kLayoutOffsetX, 4800 << 16},    // whole inches x 600
      {1700, hv::kUnitPixels, hv::kLayoutOffsetY, 10200 << 16},
      {98, hv::kUnitPixels, hv::kLayoutOffsetX, 0},
      {827, 7, hv::kLayoutOffsetX, 542638},                      // an unknown unit reads as inches
  };
  for (const Case& c : cases)
    EXPECT_EQ(Raw(hv::HundredthsToFix32(c.v, c.unit, c.offset, 600)), c.raw)
        << c.v << " unit " << c.unit;
  TW_FIX32 f = hv::HundredthsToFix32(827, hv::kUnitInches, hv::kLayoutOffsetX, 600);
  EXPECT_EQ(f.Whole, 8);
  EXPECT_EQ(f.Frac, 18350);
  // Pixels with no device probed: the optical resolution is 0.
  EXPECT_EQ(Raw(hv::HundredthsToFix32(827, hv::kUnitPixels, hv::kLayoutOffsetX, 0)), 0);
}

TEST(LayoutMath, ApplicationEdgesToHundredths) {
  struct Case {
    TW_FIX32 f;
    int32_t unit;
    uint16_t resolution;
    int32_t hundredths;
  } cases[] = {
      {Fix(8, 32768), hv::kUnitInches, 0, 850},
      {Fix(11), hv::kUnitInches, 0, 1100},
      {Fix(8, 18350), hv::kUnitInches, 0, 827},    // what the layout reports for 827 reads back
      {Fix(21, 38666), hv::kUnitCentimetres, 0, 849},  // 21.59 cm falls just short of 8.5 in
      {Fix(21, 39322), hv::kUnitCentimetres, 0, 850},  // 21.6 cm
      {Fix(5100, 0xFFFF), hv::kUnitPixels, 600, 850},  // Frac ignored
      {Fix(2550), hv::kUnitPixels, 300, 850},
      {Fix(2549), hv::kUnitPixels, 300, 849},        // integer division
      {Fix(2550), hv::kUnitPixels, 0, 0xFFFF},       // no resolution: off the glass
      {Fix(-1), hv::kUnitInches, 0, -100},            // before the glass: clipped by the caller
      {Fix(-300), hv::kUnitPixels, 300, -100},
      {Fix(-1, 32768), hv::kUnitInches, 0, -50},
      {Fix(700), hv::kUnitInches, 0, 70000},
      {Fix(32767, 0xFFFF), hv::kUnitInches, 0, 3276799},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hv::Fix32ToHundredths(c.f, c.unit, c.resolution), c.hundredths)
        << c.f.Whole << "+" << c.f.Frac << " unit " << c.unit;
}

TEST(LayoutMath, PixelsUseTheResolutionOfEachDirection) {
  hv::LayoutArea a = hv::FrameToArea(Frame(Fix(150), Fix(600), Fix(1275), Fix(6600)),
                                     hv::kUnitPixels, 150, 600);
  EXPECT_EQ(a.left, 100);
  EXPECT_EQ(a.top, 100);
  EXPECT_EQ(a.right, 850);
  EXPECT_EQ(a.bottom, 1100);
}

TEST(LayoutMath, ClipToTheGlass) {
  struct Case {
    hv::LayoutArea in;
    int fit;
    hv::LayoutArea out;  // for a frame that is taken
  } cases[] = {
      {{0, 0, 1170, 1700}, hv::kFrameOnGlass, {0, 0, 1170, 1700}},
      {{100, 200, 300, 400}, hv::kFrameOnGlass, {100, 200, 300, 400}},
      {{0, 0, 1171, 1100}, hv::kFrameClipped, {0, 0, 1170, 1100}},
      {{0, 0, 850, 1701}, hv::kFrameClipped, {0, 0, 850, 1700}},
      {{-100, -50, 850, 1100}, hv::kFrameClipped, {0, 0, 850, 1100}},
      {{-100, 0, 70000, 1800}, hv::kFrameClipped, {0, 0, 1170, 1700}},
      {{500, 0, 500, 1100}, hv::kFrameRefused, {}},    // empty
      {{600, 0, 500, 1100}, hv::kFrameRefused, {}},    // inside out
      {{0, 900, 850, 800}, hv::kFrameRefused, {}},
      {{0, 900, 850, 900}, hv::kFrameRefused, {}},
      {{1200, 0, 1300, 1100}, hv::kFrameRefused, {}},  // wholly beside the glass
      {{0, -300, 850, -100}, hv::kFrameRefused, {}},   // wholly above it
  };
  for (const Case& c : cases) {
    hv::LayoutArea a = c.in;
    EXPECT_EQ(hv::ClipLayoutArea(&a, 1170, 1700), c.fit) << c.in.left << "," << c.in.right;
    const hv::LayoutArea expect = c.fit == hv::kFrameRefused ? c.in : c.out;
    EXPECT_EQ(a.left, expect.left);
    EXPECT_EQ(a.top, expect.top);
    EXPECT_EQ(a.right, expect.right);
    EXPECT_EQ(a.bottom, expect.bottom);
  }
}

TEST(LayoutMath, FrameSizesNameDocumentsWithinTenEitherWay) {
  struct Case {
    int32_t width, length, row;
  } cases[] = {
      {550, 850, 16},  {587, 827, 4},   {717, 1012, 3},  {776, 1075, 20},
      {827, 1170, 2},  {827, 1300, 5},  {850, 1100, 15}, {850, 1400, 14},
      {840, 1090, 15}, {860, 1110, 15},  // the tolerance is inclusive
      {839, 1100, 22}, {850, 1111, 22},  // and ends there
      {583, 827, 4},                     // the table's A5 is inside the A5 frame's tolerance
      {1170, 1654, 22},                  // A3 is not among the frames a layout names
      {0, 0, 22},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hv::MatchLayoutPaper(c.width, c.length), c.row) << c.width << "x" << c.length;
}

struct Applied {
  int32_t left, top, right, bottom, width, length, paperSize, paperCode;
};

Applied Apply(const TW_FRAME& f, int32_t unit, uint16_t resolution = 300, int* fit = nullptr) {
  hv::ScanSettings s{};
  s.unit = unit;
  s.resolution = resolution;
  s.xResolution = resolution;
  s.yResolution = resolution;
  s.paperSize = 13;
  s.paperCode = 9;
  const int result = hv::ApplyLayoutFrame(s, f, 1170, 1700);
  if (fit) *fit = result;
  return {s.areaLeft, s.areaTop, s.areaRight, s.areaBottom, s.areaWidth, s.areaLength,
          s.paperSize, s.paperCode};
}

void ExpectApplied(const Applied& a, const Applied& e, const char* name) {
  EXPECT_EQ(a.left, e.left) << name;
  EXPECT_EQ(a.top, e.top) << name;
  EXPECT_EQ(a.right, e.right) << name;
  EXPECT_EQ(a.bottom, e.bottom) << name;
  EXPECT_EQ(a.width, e.width) << name;
  EXPECT_EQ(a.length, e.length) << name;
  EXPECT_EQ(a.paperSize, e.paperSize) << name;
  EXPECT_EQ(a.paperCode, e.paperCode) << name;
}

TEST(LayoutMath, LayoutSetStoresTheAreaAndTheDocumentTheScanWillUse) {
  struct Case {
    const char* name;
    TW_FRAME frame;
    int32_t unit;
    Applied expect;
    int fit = hv::kFrameOnGlass;
    uint16_t resolution = 300;
  } cases[] = {
      {"letter in inches", Frame(Fix(0), Fix(0), Fix(8, 32768), Fix(11)), hv::kUnitInches,
       {0, 0, 850, 1100, 850, 1100, 15, 12}},
      // What lies on the glass is taken, and the caller is told the frame was cut.
      {"right beyond the glass", Frame(Fix(0), Fix(0), Fix(12), Fix(11)), hv::kUnitInches,
       {0, 0, 1170, 1100, 1170, 1100, 22, 255}, hv::kFrameClipped},
      {"negative left", Frame(Fix(-1), Fix(0), Fix(8), Fix(11)), hv::kUnitInches,
       {0, 0, 800, 1100, 800, 1100, 22, 255}, hv::kFrameClipped},
      // Letter once cut to the glass: the document the rest names.
      {"letter from above the glass", Frame(Fix(0), Fix(-1), Fix(8, 32768), Fix(11)), hv::kUnitInches,
       {0, 0, 850, 1100, 850, 1100, 15, 12}, hv::kFrameClipped},
      // No area: refused, and the settings keep what they held.
      {"inside out", Frame(Fix(8), Fix(0), Fix(2), Fix(11)), hv::kUnitInches,
       {0, 0, 0, 0, 0, 0, 13, 9}, hv::kFrameRefused},
      {"zero width", Frame(Fix(2), Fix(0), Fix(2), Fix(11)), hv::kUnitInches,
       {0, 0, 0, 0, 0, 0, 13, 9}, hv::kFrameRefused},
      {"px without resolution", Frame(Fix(0), Fix(0), Fix(2400), Fix(3300)), hv::kUnitPixels,
       {0, 0, 0, 0, 0, 0, 13, 9}, hv::kFrameRefused, 0},
      // A4 in millimetres as an application rounds them: taken as A4 and made exactly A4, the
      // page the device scans for that row; the edges that moved make it kFrameSnapped.
      {"a4 in cm", Frame(Fix(0), Fix(0), FixOf(21.0), FixOf(29.7)), hv::kUnitCentimetres,
       {0, 0, 827, 1170, 827, 1170, 2, 2}, hv::kFrameSnapped},
      {"a4 exactly", Frame(Fix(0), Fix(0), Fix(8, 17695), Fix(11, 45876)), hv::kUnitInches,
       {0, 0, 827, 1170, 827, 1170, 2, 2}},
      {"a4 in pixels at 300", Frame(Fix(0), Fix(0), Fix(2480), Fix(3508)), hv::kUnitPixels,
       {0, 0, 827, 1170, 827, 1170, 2, 2}, hv::kFrameSnapped},
      {"a4 near the corner", Frame(FixOf(0.05), FixOf(0.1), FixOf(8.3), FixOf(11.8)),
       hv::kUnitInches, {0, 0, 827, 1170, 827, 1170, 2, 2}, hv::kFrameSnapped},
      // The same size away from the corner: the device would scan A4 from the corner, so only
      // Custom, which sends the area, scans what the frame says. (12.7 as the nearest TW_FIX32
      // lies just under 12.7, and the edge is truncated.)
      {"a4 size elsewhere", Frame(Fix(1), Fix(1), FixOf(9.27), FixOf(12.7)), hv::kUnitInches,
       {100, 100, 927, 1269, 827, 1169, 22, 255}},
      // Rows from 8 send the area: the frame stays as given wherever it is.
      {"invoice elsewhere", Frame(Fix(1), Fix(2), FixOf(6.5), FixOf(10.5)), hv::kUnitInches,
       {100, 200, 650, 1050, 550, 850, 16, 13}},
      {"16k", Frame(Fix(0), Fix(0), FixOf(7.76), FixOf(10.75)), hv::kUnitInches,
       {0, 0, 775, 1075, 775, 1075, 20, 17}},
      {"legal", Frame(Fix(0), Fix(0), FixOf(8.5), Fix(14)), hv::kUnitInches,
       {0, 0, 850, 1400, 850, 1400, 14, 11}},
      {"fls", Frame(Fix(0), Fix(0), FixOf(8.25), Fix(13)), hv::kUnitInches,
       {0, 0, 827, 1300, 827, 1300, 5, 5}, hv::kFrameSnapped},
      {"b5", Frame(Fix(0), Fix(0), FixOf(7.17), FixOf(10.12)), hv::kUnitInches,
       {0, 0, 717, 1012, 717, 1012, 3, 3}, hv::kFrameSnapped},
      {"a5 frame", Frame(Fix(0), Fix(0), FixOf(5.87), FixOf(8.27)), hv::kUnitInches,
       {0, 0, 583, 827, 583, 827, 4, 4}, hv::kFrameSnapped},
      {"odd size", Frame(Fix(0), Fix(0), Fix(4), Fix(6)), hv::kUnitInches,
       {0, 0, 400, 600, 400, 600, 22, 255}},
  };
  for (const Case& c : cases) {
    int fit = -1;
    ExpectApplied(Apply(c.frame, c.unit, c.resolution, &fit), c.expect, c.name);
    EXPECT_EQ(fit, c.fit) << c.name;
  }
}

TEST(LayoutMath, ReportedFrameOfAnArea) {
  hv::LayoutArea a{0, 0, 827, 1170};
  TW_FRAME f = hv::AreaToFrame(a, false, hv::kUnitInches, 600);
  EXPECT_EQ(Raw(f.Left), 655);
  EXPECT_EQ(Raw(f.Top), 1966);
  EXPECT_EQ(Raw(f.Right), 542638);
  EXPECT_EQ(Raw(f.Bottom), 768737);
  // A fixed page and the default frame: Left and Top are plain zeros.
  f = hv::AreaToFrame({500, 500, 827, 1170}, true, hv::kUnitInches, 600);
  EXPECT_EQ(Raw(f.Left), 0);
  EXPECT_EQ(Raw(f.Top), 0);
  EXPECT_EQ(Raw(f.Right), 542638);  // 8.28
  EXPECT_EQ(Raw(f.Bottom), 768737); // 11.73
}

// What an application that reads the frame and sets it back gets.
TEST(LayoutMath, ReadAndSetBackKeepsADocumentInEveryUnit) {
  for (int32_t unit : {hv::kUnitInches, hv::kUnitCentimetres}) {
    TW_FRAME f = hv::AreaToFrame({0, 0, 827, 1170}, false, unit, 600);
    ExpectApplied(Apply(f, unit), {0, 0, 827, 1170, 827, 1170, 2, 2}, unit ? "cm" : "in");
  }
  // Pixels are whole inches at the optical resolution, so at 600 dpi a whole-inch frame comes
  // back as it went.
  TW_FRAME f = hv::AreaToFrame({100, 200, 900, 1300}, false, hv::kUnitPixels, 600);
  EXPECT_EQ(f.Right.Whole, 5400);
  EXPECT_EQ(f.Bottom.Whole, 7800);
  ExpectApplied(Apply(f, hv::kUnitPixels, 600), {100, 200, 900, 1300, 800, 1100, 22, 255}, "px");
}

}  // namespace
