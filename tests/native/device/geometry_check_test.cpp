// Device geometry validation against the mode and the buffer limits of a scan.
#include <gtest/gtest.h>

#include "device/command_blocks.h"
#include "device/geometry_check.h"

namespace {

TEST(GeometryCheck, FaultsAndDerivedCounts) {
  // Facts are raw line bytes, total raw bytes, lines per read and lines per slot. Colour with 2560
  // pixels gives 2560 x 3 = 7680 bytes a line; 65535 / 7680 rounds down to 8 lines per read and
  // 131072 / 7680 to 17 per slot. Around the limits, 21845 colour pixels make exactly 65535 bytes
  // and pass, 21846 exceed a read, and 43691 make 131073 and exceed a slot. That last line is also
  // over a read, so the slot fault takes precedence.
  struct Case {
    const char* name;
    hv::ScanGeometry g;
    uint8_t mode;
    int fault;
    hv::GeometryFacts facts;
  } cases[] = {
      {"colour letter 300", {2560, 3508, 2480, 3508}, hv::ModeColour, hv::GeometryOk, {7680, 26941440, 8, 17}},
      {"b/w photo", {2480, 3508, 2480, 3508}, hv::ModeBwPhoto, hv::GeometryOk, {310, 1087480, 211, 422}},
      {"text, partial byte", {9, 1, 9, 1}, hv::ModeText, hv::GeometryOk, {2, 2, 32767, 65536}},
      {"grey, one pixel", {1, 1, 1, 1}, hv::ModeGrey, hv::GeometryOk, {1, 1, 65535, 131072}},
      {"more raw lines than image lines", {100, 200, 90, 150}, hv::ModeGrey, hv::GeometryOk, {100, 20000, 655, 1310}},
      {"grey, largest", {65535, 65535, 65535, 65535}, hv::ModeGrey, hv::GeometryOk, {65535, 4294836225u, 1, 2}},
      {"colour, largest readable", {21845, 10, 21845, 10}, hv::ModeColour, hv::GeometryOk, {65535, 655350, 1, 2}},
      {"colour, one read too long", {21846, 10, 21846, 10}, hv::ModeColour, hv::GeometryLineOverRead, {}},
      {"colour, slot-sized", {43690, 10, 100, 10}, hv::ModeColour, hv::GeometryLineOverRead, {}},
      {"colour, over a slot", {43691, 10, 100, 10}, hv::ModeColour, hv::GeometryLineOverSlot, {}},
      {"unknown mode", {100, 100, 100, 100}, 4, hv::GeometryBadMode, {}},
      {"mode byte 0xFF", {100, 100, 100, 100}, 0xFF, hv::GeometryBadMode, {}},
      {"no raw pixels", {0, 100, 0, 100}, hv::ModeGrey, hv::GeometryZeroField, {}},
      {"no raw lines", {100, 0, 100, 0}, hv::ModeGrey, hv::GeometryZeroField, {}},
      {"no image pixels", {100, 100, 0, 100}, hv::ModeGrey, hv::GeometryZeroField, {}},
      {"no image lines", {100, 100, 100, 0}, hv::ModeGrey, hv::GeometryZeroField, {}},
      {"image wider", {2480, 3508, 2481, 3508}, hv::ModeText, hv::GeometryImageWider, {}},
      {"image taller", {2480, 3508, 2480, 3509}, hv::ModeColour, hv::GeometryImageTaller, {}},
  };
  for (const Case& c : cases) {
    // Starts at ones because the refused cases expect zeros: CheckGeometry must clear the facts on
    // a fault, not leave old counts behind.
    hv::GeometryFacts f = {1, 1, 1, 1};
    EXPECT_EQ(hv::CheckGeometry(c.g, c.mode, &f), c.fault) << c.name;
    EXPECT_EQ(f.rawLineBytes, c.facts.rawLineBytes) << c.name;
    EXPECT_EQ(f.totalRawBytes, c.facts.totalRawBytes) << c.name;
    EXPECT_EQ(f.linesPerRead, c.facts.linesPerRead) << c.name;
    EXPECT_EQ(f.linesPerSlot, c.facts.linesPerSlot) << c.name;
    // Refused cases have zero facts, which would meet both bounds without proving anything.
    if (c.fault == hv::GeometryOk) {
      // The counts a scan derives must always move at least one whole line and stay in bounds.
      EXPECT_LE(f.linesPerRead * f.rawLineBytes, hv::kMaxReadBytes) << c.name;
      EXPECT_LE(f.linesPerSlot * f.rawLineBytes, hv::kSpoolSlotBytes) << c.name;
    }
  }
  // The facts are optional; a caller that only wants the verdict may pass null.
  EXPECT_EQ(hv::CheckGeometry({100, 100, 100, 100}, hv::ModeGrey, nullptr), hv::GeometryOk);
}

TEST(GeometryCheck, RawLineBytesPerMode) {
  EXPECT_EQ(hv::RawLineBytes(hv::ModeColour, 2480), 7440u);
  EXPECT_EQ(hv::RawLineBytes(hv::ModeGrey, 2480), 2480u);
  // Bilevel modes pack eight pixels to a byte and round up: 2481 / 8 is 310.125, so 311.
  EXPECT_EQ(hv::RawLineBytes(hv::ModeBwPhoto, 2481), 311u);
  EXPECT_EQ(hv::RawLineBytes(hv::ModeText, 8), 1u);
  // Times three this is 0x120000000, which 32 bits would cut to 0x20000000. Zero is the refusal
  // value, also used for the unknown mode below.
  EXPECT_EQ(hv::RawLineBytes(hv::ModeColour, 0x60000000), 0u) << "a wrap is refused, not truncated";
  EXPECT_EQ(hv::RawLineBytes(7, 100), 0u);
}

}  // namespace
