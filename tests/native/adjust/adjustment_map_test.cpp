// The map file's byte layout: offsets, round trip, short files, the Curves box by mode and
// garbage made safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "adjust/adjustment_map.h"
#include "common/bytes.h"

namespace {

using hv::AdjustmentState;
using hv::CurveBox;
using File = std::array<uint8_t, hv::kAdjustmentMapFileSize>;
// The tables part is 3 banks of 4 tables of 256 bytes (3072) plus the 42-byte hue and saturation
// block, so the record starts at byte 3114.
constexpr size_t kRec = hv::kAdjustmentTablesSize;  // record offsets are relative to this

// Packing these gives the bytes that a load must produce for a part the file is too short to hold,
// so several tests use this state as their reference.
AdjustmentState Defaults() {
  AdjustmentState s{};
  hv::ResetAdjustmentTables(s);
  hv::ResetAdjustmentMap(s);
  return s;
}

// The 0xEE fill makes a byte that packing leaves unwritten differ from zero, so the checks for
// zeroed empty slots and spare bytes really test that they are written.
File Pack(const AdjustmentState& s) {
  File f;
  f.fill(0xEE);
  hv::PackAdjustmentMap(s, f);
  return f;
}

// Fields are little-endian and signed, so a stored F9 FF FF FF reads back as -7.
int32_t At(const File& f, size_t recordOffset) {
  return int32_t(hv::LoadLe32(f.data() + kRec + recordOffset));
}

// A valid state that differs from the defaults almost everywhere.
AdjustmentState Edited() {
  AdjustmentState s = Defaults();
  // The cast wraps at 256, so bank 0 table 0 runs down from 255 while bank 0 table 1 begins at 0
  // (255 + 1). Shifting by bank and table keeps neighbouring tables different.
  for (int b = 0; b < 3; ++b)
    for (int t = 0; t < 4; ++t)
      for (int i = 0; i < 256; ++i) s.banks[b].table[t][i] = uint8_t(255 - i + b + t);
  for (size_t i = 0; i < hv::kHueSatBlockSize; ++i) s.hueSatBlock[i] = uint8_t(i * 7 + 1);
  s.brightness = -7;
  s.contrast = 42;
  s.balanceRange = 2;
  // Runs from 0 down to -26, so sign handling is exercised; range 1, value 1 is 10 - 3 - 20 = -13,
  // which the slot test looks up.
  for (int r = 0; r < 3; ++r)
    for (int v = 0; v < 3; ++v) s.balance[r][v] = 10 * r - 3 * v - 20;
  // The order is in white, in black, out white, out black, exponent. The third set keeps white
  // just one above black, the smallest gap a load accepts unchanged.
  s.balanceChannel[0] = {200, 30, 240, 12, 1.2195f};
  s.balanceChannel[1] = {255, 0, 255, 0, 0.1f};
  s.balanceChannel[2] = {128, 127, 1, 0, 9.99f};
  for (int c = 0; c < 4; ++c) {
    s.levels[c] = {10 + c, 245 - c, 20 + c, 200 + c, 50 + 100 * c};
    s.levelsTriangle[c] = 100 + c;
  }
  // In black, in white, out black, out white, gamma. The colour master has gaps of exactly 8 on
  // both sides (5 to 13, 0 to 8) and the two gammas sit at the limits 999 and 10, so a load must
  // leave these edge values alone.
  s.levelsGrayMaster = {1, 240, 3, 250, 999};
  s.levelsColourMaster = {5, 13, 0, 8, 10};
  hv::CurvesState& cv = s.curves;
  // The initialiser order is left, top, right, bottom, whereas the file stores left, right, top,
  // bottom.
  cv.groups[0].box = {20, 200, 300, 480};
  cv.groups[1].box = {10, 100, 200, 300};
  cv.box = cv.groups[0].box;
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 5; ++k) {
      // Points must stay inside their box with x rising, or a load would alter them and the round
      // trip would fail. Here the largest x is 20 + 240 + 3 = 263, below the right edge 300, and
      // the smallest y is 480 - 200 - 3 = 277, above the top 200.
      cv.points[c][k] = {20 + 60 * k + c, 480 - 50 * k - c};
      cv.groups[0].points[c][k] = {21 + 55 * k + c, 470 - 40 * k};
    }
    cv.gamma[c] = -100 + 30 * c;
    cv.groups[0].gamma[c] = 100 - 25 * c;
  }
  for (int k = 0; k < 5; ++k) cv.groups[1].points[0][k] = {10 + 40 * k, 299 - 45 * k};
  cv.groups[1].gamma[0] = -55;
  // The current, colour and gray types are not all equal, so the test can tell the colour slot,
  // which holds 1, from the other two, which hold 3.
  cv.type = hv::kCurveGamma;
  cv.groups[0].type = hv::kCurveSegments;
  cv.groups[1].type = hv::kCurveGamma;
  cv.channel = 3;
  return s;
}

TEST(AdjustmentMap, DefaultRecordLaysOutAtItsOffsets) {
  File f = Pack(Defaults());
  EXPECT_EQ(f[0], 0);
  // Byte 1025 is 4 x 256 + 1, entry 1 of the fifth table, and byte 3071 is the last entry of the
  // twelfth; an identity table holds 1 and 255 there.
  EXPECT_EQ(f[1025], 1);
  EXPECT_EQ(f[3071], 255);
  for (size_t i = 3072; i < 3114; ++i) EXPECT_EQ(f[i], 0) << i;
  EXPECT_EQ(At(f, 0), 0);
  EXPECT_EQ(At(f, 4), 0);
  EXPECT_EQ(At(f, 8), 0);
  for (int r = 0; r < 3; ++r) {
    // Three balance values, in white, in black, out white and out black, then the exponent times
    // 100. Eight fields make 32 bytes, so three ranges fill offsets 12 to 107.
    const int32_t expect[8] = {0, 0, 0, 255, 0, 255, 0, 100};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(At(f, 12 + 32 * r + 4 * i), expect[i]) << r << i;
  }
  for (int c = 0; c < 4; ++c) {
    const int32_t expect[6] = {0, 255, 0, 255, 100, 128};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(f, 108 + 24 * c + 4 * i), expect[i]) << c << i;
  }
  // The two master sets are interleaved: in black, gamma and in white for gray, then the same for
  // colour, then the output pairs for gray and colour.
  const int32_t masters[10] = {0, 100, 255, 0, 100, 255, 0, 255, 0, 255};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(At(f, 204 + 4 * i), masters[i]) << i;
  const int32_t box[4] = {22, 279, 205, 462};  // left, right, top, bottom
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(At(f, 244 + 4 * i), box[i]);
    EXPECT_EQ(At(f, 260 + 4 * i), box[i]);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(f, 276 + 4 * i), 0);
  // The identity curve in the default box steps by 64: x goes from 22 to 278, one short of the
  // right edge 279, while y starts on the bottom edge 462 and ends at 206.
  const int32_t xs[5] = {22, 86, 150, 214, 278}, ys[5] = {462, 398, 334, 270, 206};
  for (int c = 0; c < 4; ++c) {
    // A channel block is eight 16-byte slots and two gammas, 136 bytes. The five points take slots
    // 2 to 6, and four blocks end at 292 + 544 = 836, where the gray curve begins.
    size_t o = 292 + 136 * c;
    for (int j : {0, 1, 7})
      for (int i = 0; i < 4; ++i) EXPECT_EQ(At(f, o + 16 * j + 4 * i), 0) << "empty slot " << j;
    for (int k = 0; k < 5; ++k) {
      // A slot pairs the working point with the stored colour point: x and y of the first, then x
      // and y of the second. In the default state both are the same.
      size_t slot = o + 16 * (k + 2);
      EXPECT_EQ(At(f, slot), xs[k]);
      EXPECT_EQ(At(f, slot + 4), ys[k]);
      EXPECT_EQ(At(f, slot + 8), xs[k]);
      EXPECT_EQ(At(f, slot + 12), ys[k]);
    }
    EXPECT_EQ(At(f, o + 128), 0);
    EXPECT_EQ(At(f, o + 132), 0);
  }
  for (int k = 0; k < 5; ++k) {
    // The gray curve has a single channel, so its slots are only 8 bytes, again with the points in
    // slots 2 to 6; eight slots lead to the channel field at 900.
    EXPECT_EQ(At(f, 836 + 8 * (k + 2)), xs[k]);
    EXPECT_EQ(At(f, 836 + 8 * (k + 2) + 4), ys[k]);
  }
  for (size_t i = 900; i < 920; ++i) EXPECT_EQ(f[kRec + i], 0) << "channel and spare " << i;
}

TEST(AdjustmentMap, EditedValuesLandInTheirSlots) {
  File f = Pack(Edited());
  EXPECT_EQ(f[0], 255);
  EXPECT_EQ(f[3072], 1);
  const uint8_t minus7[4] = {0xF9, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(f.data() + kRec, minus7, 4), 0);
  EXPECT_EQ(At(f, 4), 42);
  EXPECT_EQ(At(f, 8), 2);
  EXPECT_EQ(At(f, 12 + 32 * 1 + 4), -13);  // range 1 magenta-green
  EXPECT_EQ(At(f, 12 + 12), 200);          // red in white
  EXPECT_EQ(At(f, 12 + 16), 30);           // red in black
  EXPECT_EQ(At(f, 12 + 20), 240);
  EXPECT_EQ(At(f, 12 + 24), 12);
  EXPECT_EQ(At(f, 12 + 28), 121);          // 1.2195 x 100 truncated
  EXPECT_EQ(At(f, 12 + 32 + 28), 10);
  EXPECT_EQ(At(f, 12 + 64 + 28), 999);
  EXPECT_EQ(At(f, 108 + 24 * 2 + 16), 250); // green gamma
  EXPECT_EQ(At(f, 108 + 24 * 3 + 20), 103); // blue triangle
  const int32_t masters[10] = {1, 999, 240, 5, 10, 13, 3, 250, 0, 8};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(At(f, 204 + 4 * i), masters[i]) << i;
  EXPECT_EQ(At(f, 244 + 4), 300);          // colour right
  EXPECT_EQ(At(f, 260 + 8), 100);          // gray top
  EXPECT_EQ(At(f, 276), -55);
  EXPECT_EQ(At(f, 280), 3);
  EXPECT_EQ(At(f, 284), 3);
  EXPECT_EQ(At(f, 288), 1);
  // Point 1 is in slot 3, and for channel 2 its working x is 20 + 60 + 2 = 82. The stored colour y
  // next to it is 470 - 40 = 430, so the two curves cannot be mixed up unnoticed.
  EXPECT_EQ(At(f, 292 + 136 * 2 + 16 * 3), 82);       // working x of green point 1
  EXPECT_EQ(At(f, 292 + 136 * 2 + 16 * 3 + 12), 430);  // stored colour y of green point 1
  EXPECT_EQ(At(f, 292 + 136 * 1 + 128), -70);
  EXPECT_EQ(At(f, 292 + 136 * 1 + 132), 75);
  EXPECT_EQ(At(f, 836 + 8 * 6), 170);      // gray point 4 x
  EXPECT_EQ(At(f, 900), 3);
}

// Bytes are compared, not states, because storing is lossy: an exponent of 1.2195 is written as
// 121 and comes back as 1.21. A second pack must lose nothing more.
TEST(AdjustmentMap, PackUnpackPackGivesTheSameBytes) {
  AdjustmentState edited = Edited();
  File first = Pack(edited);
  AdjustmentState loaded = Defaults();
  EXPECT_EQ(hv::UnpackAdjustmentMap(first, 0, loaded), hv::kMapLoadedAll);
  File second = Pack(loaded);
  EXPECT_EQ(memcmp(first.data(), second.data(), first.size()), 0);
  EXPECT_EQ(loaded.balanceChannel[0].exponent, 1.21f);
  EXPECT_EQ(loaded.curves.channel, 3);
  EXPECT_EQ(loaded.curves.box.right, 300);

  // In a gray mode the working curve lives in the gray box.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 5; ++k) edited.curves.points[c][k] = {10 + 45 * k, 300 - 40 * k};
  // The record has no field for the working box; a load picks the colour or gray box by mode. Mode
  // 2 picks the gray one, so the working points have to fit it or they would be clamped and the
  // bytes would change.
  edited.curves.box = edited.curves.groups[1].box;
  first = Pack(edited);
  EXPECT_EQ(hv::UnpackAdjustmentMap(first, 2, loaded), hv::kMapLoadedAll);
  second = Pack(loaded);
  EXPECT_EQ(memcmp(first.data(), second.data(), first.size()), 0);
}

// A load divides the stored number by 100 and packing multiplies and truncates, so a float just
// under the whole number would lose one. Trying the full accepted range, 10 to 1000, rules that
// out.
TEST(AdjustmentMap, EveryStoredExponentSurvivesTheRoundTrip) {
  File f = Pack(Defaults());
  for (int32_t stored = 10; stored <= 1000; ++stored) {
    hv::StoreLe32(f.data() + kRec + 12 + 28, uint32_t(stored));
    AdjustmentState s = Defaults();
    hv::UnpackAdjustmentMap(f, 0, s);
    File again = Pack(s);
    ASSERT_EQ(At(again, 12 + 28), stored);
  }
}

// Packing does not clamp the exponent to the range a load enforces. It truncates, keeps the low 16
// bits and extends the sign: 40000 - 65536 = -25536.
TEST(AdjustmentMap, ExponentIsNarrowedTo16BitsAndSignExtended) {
  AdjustmentState s = Defaults();
  s.balanceChannel[0].exponent = 400.0f;   // 40000 -> -25536
  s.balanceChannel[1].exponent = -0.019f;  // -1.9 -> -1
  s.balanceChannel[2].exponent = 1e30f;    // saturates before narrowing
  File f = Pack(s);
  EXPECT_EQ(At(f, 12 + 28), -25536);
  EXPECT_EQ(At(f, 12 + 32 + 28), -1);
  EXPECT_EQ(At(f, 12 + 64 + 28), -1);      // INT32_MAX narrowed: 0xFFFF
}

// The two parts load separately: 3114 bytes are enough for the tables and 3114 + 920 = 4034 for
// the record. One byte less and that whole part falls back to its defaults; bytes beyond 4034 are
// ignored.
TEST(AdjustmentMap, ShortFilesLoadTheDefaults) {
  const File edited = Pack(Edited());
  const File defaults = Pack(Defaults());
  struct Case { size_t size; int result; bool tables; bool record; } cases[] = {
      {0, hv::kMapLoadedNone, false, false},    {100, hv::kMapLoadedNone, false, false},
      {3113, hv::kMapLoadedNone, false, false}, {3114, hv::kMapLoadedTables, true, false},
      {4033, hv::kMapLoadedTables, true, false}, {4034, hv::kMapLoadedAll, true, true},
      {5000, hv::kMapLoadedAll, true, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.size, 0xAB);
    if (c.size) memcpy(bytes.data(), edited.data(), std::min(c.size, edited.size()));
    // Starting from an edited state with two odd values shows that a part not loaded is reset, not
    // left as the caller had it.
    AdjustmentState s = Edited();
    s.brightness = 99;  // must not survive any load
    s.banks[0].table[0][0] = 77;
    EXPECT_EQ(hv::UnpackAdjustmentMap(bytes, 0, s), c.result) << c.size;
    File got = Pack(s);
    const File& tables = c.tables ? edited : defaults;
    const File& record = c.record ? edited : defaults;
    EXPECT_EQ(memcmp(got.data(), tables.data(), kRec), 0) << c.size;
    EXPECT_EQ(memcmp(got.data() + kRec, record.data() + kRec, hv::kAdjustmentMapRecordSize), 0)
        << c.size;
  }
}

TEST(AdjustmentMap, CurrentCurveBoxFollowsTheModeClass) {
  AdjustmentState s = Edited();  // colour box right 300, gray box right 200
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 5; ++k) s.curves.points[c][k] = {20 + 40 * k, 299 - 40 * k};
  File f = Pack(s);
  // The box follows the mode modulo 3: 0, 3 and 6 take the colour box, the others the gray one.
  for (int32_t mode : {0, 1, 2, 3, 5, 6}) {
    AdjustmentState loaded = Defaults();
    hv::UnpackAdjustmentMap(f, mode, loaded);
    EXPECT_EQ(loaded.curves.box.right, mode % 3 == 0 ? 300 : 200) << mode;
    EXPECT_EQ(loaded.curves.box.top, mode % 3 == 0 ? 200 : 100) << mode;
  }
}

// Every value a later stage could use as an index, coordinate or divisor is in range.
void ExpectSafe(const AdjustmentState& s) {
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  EXPECT_TRUE(in(s.brightness, -100, 100) && in(s.contrast, -100, 100));
  EXPECT_TRUE(in(s.balanceRange, 0, 2));
  for (int r = 0; r < 3; ++r) {
    for (int v = 0; v < 3; ++v) EXPECT_TRUE(in(s.balance[r][v], -100, 100));
    const hv::BalanceChannel& ch = s.balanceChannel[r];
    EXPECT_TRUE(in(ch.inBlack, 0, 254) && in(ch.inWhite, ch.inBlack + 1, 255));
    EXPECT_TRUE(in(ch.outBlack, 0, 254) && in(ch.outWhite, ch.outBlack + 1, 255));
    EXPECT_TRUE(ch.exponent >= 0.1f && ch.exponent <= 10.0f);
  }
  for (const hv::LevelSet* set : {&s.levels[0], &s.levels[1], &s.levels[2], &s.levels[3],
                                  &s.levelsGrayMaster, &s.levelsColourMaster}) {
    // Levels need white at least 8 above black, so black stops at 247; the balance channels above
    // need a gap of only 1.
    EXPECT_TRUE(in(set->inBlack, 0, 247) && in(set->inWhite, set->inBlack + 8, 255));
    EXPECT_TRUE(in(set->outBlack, 0, 247) && in(set->outWhite, set->outBlack + 8, 255));
    EXPECT_TRUE(in(set->gamma, 10, 999));
  }
  for (int32_t t : s.levelsTriangle) EXPECT_TRUE(in(t, 0, 255));
  const hv::CurvesState& cv = s.curves;
  auto curveSafe = [&](const hv::CurvePoint (&p)[5], const CurveBox& b) {
    EXPECT_TRUE(in(b.left, 0, 32767) && in(b.right, b.left + 2, 32767));
    EXPECT_TRUE(in(b.top, 0, 32767) && in(b.bottom, b.top + 2, 32767));
    for (int k = 0; k < 5; ++k) {
      // The right edge is excluded but the bottom edge is allowed, which matches the identity
      // curve's first point lying on the bottom.
      EXPECT_TRUE(in(p[k].x, b.left, b.right - 1) && in(p[k].y, b.top, b.bottom));
      if (k) EXPECT_GT(p[k].x, p[k - 1].x);
    }
  };
  for (int c = 0; c < 4; ++c) {
    curveSafe(cv.points[c], cv.box);
    curveSafe(cv.groups[0].points[c], cv.groups[0].box);
    curveSafe(cv.groups[1].points[c], cv.groups[1].box);
    EXPECT_TRUE(in(cv.gamma[c], -100, 100) && in(cv.groups[0].gamma[c], -100, 100) &&
                in(cv.groups[1].gamma[c], -100, 100));
  }
  for (int32_t t : {cv.type, cv.groups[0].type, cv.groups[1].type})
    EXPECT_TRUE(t == 0 || t == 1 || t == 3) << t;
  EXPECT_TRUE(in(cv.channel, 0, 3));
}

TEST(AdjustmentMap, GarbageRecordsAreMadeSafe) {
  // The fill byte doubles as the mode. Modulo 3 the five values give 0, 0, 1, 2 and 1, so both box
  // choices meet garbage.
  for (uint8_t fill : {0x00, 0xFF, 0x7F, 0x80, 0x01}) {
    File f;
    f.fill(fill);
    AdjustmentState s = Defaults();
    EXPECT_EQ(hv::UnpackAdjustmentMap(f, fill, s), hv::kMapLoadedAll);
    ExpectSafe(s);
  }
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    File f;
    // The fixed seed makes a failing round repeatable. The top byte is used because the low bits
    // of such a generator repeat after short periods.
    for (uint8_t& b : f) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    AdjustmentState s = Defaults();
    hv::UnpackAdjustmentMap(f, round, s);
    ExpectSafe(s);
  }
}

// A loaded curve's five x strictly increase. In a box too narrow for five distinct x even the
// identity curve that replaces a bad one would repeat an x, so such a box is not kept.
TEST(AdjustmentMap, ACurveBoxNeedsRoomForFiveDistinctX) {
  // With x limited to left through right - 1, a width of 5 leaves exactly five positions, 100 to
  // 104, and is the narrowest box kept; 4 brings back the default 22 to 279.
  for (int32_t width : {2, 4, 5, 6}) {
    SCOPED_TRACE(width);
    File f = Pack(Edited());
    hv::StoreLe32(f.data() + kRec + 244, 100);          // colour box left
    hv::StoreLe32(f.data() + kRec + 248, 100 + width);  // ... and right
    AdjustmentState s = Defaults();
    hv::UnpackAdjustmentMap(f, 0, s);
    const CurveBox& b = s.curves.groups[0].box;
    EXPECT_EQ(b.left, width < 5 ? 22 : 100);
    EXPECT_EQ(b.right, width < 5 ? 279 : 100 + width);
    for (int c = 0; c < 4; ++c)
      for (int k = 1; k < 5; ++k) {
        ASSERT_GT(s.curves.groups[0].points[c][k].x, s.curves.groups[0].points[c][k - 1].x) << c << " " << k;
        ASSERT_GT(s.curves.points[c][k].x, s.curves.points[c][k - 1].x) << c << " " << k;
      }
  }
}

TEST(AdjustmentMap, SpecificGarbageClamps) {
  File f = Pack(Edited());
  // Overwrites one field of an otherwise valid packed record, so the checks below can also show
  // that its neighbours are untouched.
  auto put = [&](size_t off, int32_t v) { hv::StoreLe32(f.data() + kRec + off, uint32_t(v)); };
  put(0, 500);                  // brightness
  put(8, 7);                    // balance range
  put(12, -1000000000);         // shadows cyan-red
  put(12 + 12, 3);              // red in white below in black 30
  put(12 + 28, -5);             // exponent
  put(108, 300);                // master in black
  put(108 + 4, 100);            // master in white below black
  put(108 + 16, 0);             // master gamma
  put(108 + 20, -9);            // triangle
  put(260, 50), put(260 + 4, 51);  // gray box only 1 pixel wide
  put(280, 2);                  // current type
  put(284, -1);                 // gray type
  put(292 + 16 * 2, 0);         // working master point 0 left of the box
  put(292 + 16 * 2 + 4, 99999); // ... and below it
  put(292 + 136 + 16 * 4, 10);  // working red point 2 behind point 1
  put(900, 0x12340007);         // channel 7 in the low 16 bits
  AdjustmentState s = Defaults();
  hv::UnpackAdjustmentMap(f, 0, s);
  EXPECT_EQ(s.brightness, 100);
  EXPECT_EQ(s.balanceRange, 2);
  EXPECT_EQ(s.balance[0][0], -100);
  EXPECT_EQ(s.balanceChannel[0].inBlack, 30);
  // Black is settled first and white is then pushed above it: the stored 3 becomes 30 + 1 = 31.
  EXPECT_EQ(s.balanceChannel[0].inWhite, 31);
  EXPECT_EQ(s.balanceChannel[0].exponent, 0.1f);
  // The same order for levels: 300 is cut to 247, and white, stored as 100, is raised to 247 + 8 =
  // 255.
  EXPECT_EQ(s.levels[0].inBlack, 247);
  EXPECT_EQ(s.levels[0].inWhite, 255);
  EXPECT_EQ(s.levels[0].gamma, 10);
  EXPECT_EQ(s.levelsTriangle[0], 0);
  EXPECT_EQ(s.levels[1].inBlack, 11) << "sets in range are kept";
  EXPECT_EQ(s.curves.groups[1].box.left, 22) << "unusable box becomes the default";
  EXPECT_EQ(s.curves.groups[1].box.bottom, 462);
  EXPECT_EQ(s.curves.groups[0].box.right, 300) << "a good box is kept";
  EXPECT_EQ(s.curves.type, 0);
  EXPECT_EQ(s.curves.groups[1].type, 0);
  EXPECT_EQ(s.curves.groups[0].type, 1);
  EXPECT_EQ(s.curves.points[0][0].x, 20);   // clamped to the box's left
  EXPECT_EQ(s.curves.points[0][0].y, 480);  // and bottom
  // Clamping comes before the order check: point 0 moves to x 20, still left of 80, so the curve
  // survives.
  EXPECT_EQ(s.curves.points[0][1].x, 80) << "the rest of a still-increasing curve is kept";
  // Red point 2 was set to x 10, behind point 1 at 81 even after clamping to 20, so the whole
  // channel is replaced, not just that point.
  for (int k = 0; k < 5; ++k) {
    hv::CurvePoint id = hv::IdentityCurvePoint(s.curves.box, k);
    EXPECT_EQ(s.curves.points[1][k].x, id.x) << "non-increasing curve becomes the identity";
    EXPECT_EQ(s.curves.points[1][k].y, id.y);
  }
  EXPECT_EQ(s.curves.points[2][1].x, 82) << "other channels are kept";
  EXPECT_EQ(s.curves.channel, 3);
}

}  // namespace
