// Container layouts as written for the application and as read from it (with the blocks an
// application may get wrong), and the size table against the paper table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "settings/paper_table.h"
#include "twain/cap_containers.h"
#include "twain/capability_tables.h"

using namespace hv;

namespace {

// Takes ints so that the tables can mix decimal, hex and character values without a cast on each;
// every one is cut to its low byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(uint8_t(b));
  return out;
}

// A one-value is a 2-byte type and a 4-byte item; a range is the type and five 4-byte fields. An
// enumeration has 14 header bytes (type, count, current index, default index) and an array 6
// (type, count). Both add one byte to their items, so three UINT16 items take 14 + 6 + 1 = 21.
TEST(CapContainers, AllocatedSizes) {
  EXPECT_EQ(kOneValueBytes, 6u);
  EXPECT_EQ(kRangeBytes, 22u);
  EXPECT_EQ(EnumerationBytes(TWTY_UINT16, 3), 21u);  // 3 x 2 + 15
  EXPECT_EQ(EnumerationBytes(TWTY_FIX32, 3), 27u);
  EXPECT_EQ(ArrayBytes(TWTY_UINT16, 29), 65u);       // 29 x 2 + 7
}

TEST(CapContainers, WrittenLayouts) {
  std::vector<uint8_t> e(EnumerationBytes(TWTY_FIX32, 3), 0xEE);
  // All fields are little-endian without padding: type 7, count 3, current and default index 1,
  // then 150, 300 (0x012C) and 600 (0x0258). The extra byte at the end is part of the size but is
  // not written, so the 0xEE stays.
  ASSERT_EQ(WriteEnumeration(e, kResolutionTemplate), 1);
  EXPECT_EQ(e, Bytes({7, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  //
                      150, 0, 0, 0, 0x2C, 1, 0, 0, 0x58, 2, 0, 0, 0xEE}));
  // 26 bytes would hold the header and the three items, yet the block is refused: the writer wants
  // the full size that EnumerationBytes gives.
  EXPECT_EQ(WriteEnumeration(std::span<uint8_t>(e).first(26), kResolutionTemplate), 0);

  uint8_t one[kOneValueBytes] = {};
  // A 16-bit item fills only the low half of the 4-byte field: -1 is written as FF FF 00 00 and is
  // not sign-extended.
  WriteOneValue(one, TWTY_INT16, TW_UINT32(-1));
  EXPECT_EQ(std::vector<uint8_t>(one, one + 6), Bytes({1, 0, 0xFF, 0xFF, 0, 0}));

  uint8_t range[kRangeBytes] = {};
  // The arguments follow the order of the fields: minimum, maximum, step, default, current. A
  // FIX32 keeps its whole part in the low 16 bits, so -1000 is 0xFC18 and the current value -5 is
  // 0xFFFB.
  WriteRange(range, TWTY_FIX32, 0x0000FC18u, 1000, 1, 0, 0x0000FFFBu);
  EXPECT_EQ(std::vector<uint8_t>(range, range + 22),
            Bytes({7, 0, 0x18, 0xFC, 0, 0, 0xE8, 3, 0, 0, 1, 0, 0, 0,  //
                   0, 0, 0, 0, 0xFB, 0xFF, 0, 0}));

  const TW_UINT32 caps[] = {0x0001, 0x112B};
  std::vector<uint8_t> a(ArrayBytes(TWTY_UINT16, 2), 0xEE);
  // The items are given as 32-bit values and stored at the width of the type, so 0x112B becomes 2B
  // 11.
  ASSERT_EQ(WriteArray(a, TWTY_UINT16, caps), 1);
  EXPECT_EQ(a, Bytes({4, 0, 2, 0, 0, 0, 1, 0, 0x2B, 0x11, 0xEE}));
}

TEST(CapContainers, OneValueItemTypes) {
  struct Case {
    std::vector<uint8_t> block;
    int result;
    TW_UINT32 value;
  };
  // Bytes beyond the width of the type hold junk such as 0x12, 0x34 and must not reach the value.
  // Signed types are sign-extended to 32 bits and unsigned ones zero-extended. The block need only
  // hold the type and the bytes it uses: 4 are enough for a UINT16, while a FIX32 needs all 6.
  const Case cases[] = {
      {Bytes({0, 0, 0xFF, 0, 0, 0}), kReadOk, 0xFFFFFFFFu},            // INT8 -1
      {Bytes({3, 0, 0xFF, 0x12, 0x34, 0x56}), kReadOk, 0xFFu},         // UINT8: one byte only
      {Bytes({1, 0, 0xFB, 0xFF, 0x12, 0x34}), kReadOk, 0xFFFFFFFBu},   // INT16 -5
      {Bytes({4, 0, 0x2C, 0x01, 0x12, 0x34}), kReadOk, 300u},          // UINT16
      {Bytes({6, 0, 1, 0, 0x12, 0x34}), kReadOk, 1u},                  // BOOL
      {Bytes({2, 0, 0x78, 0x56, 0x34, 0x12}), kReadOk, 0x12345678u},   // INT32
      {Bytes({7, 0, 0x58, 0x02, 0x00, 0x80}), kReadOk, 0x80000258u},   // FIX32 600.5
      {Bytes({4, 0, 5, 0}), kReadOk, 5u},                              // just long enough
      {Bytes({8, 0, 0, 0, 0, 0}), kReadBadItemType, 0},                // TWTY_FRAME
      {Bytes({9, 0, 'a', 0, 0, 0}), kReadBadItemType, 0},              // TWTY_STR32
      {Bytes({12, 0, 0, 0, 0, 0}), kReadBadItemType, 0},               // TWTY_STR255
      {Bytes({0x40, 0, 0, 0, 0, 0}), kReadBadItemType, 0},             // no such type
      {Bytes({7, 0, 1, 0, 0}), kReadBadBlock, 0},                      // FIX32 cut short
      {Bytes({4, 0, 5}), kReadBadBlock, 0},
      {Bytes({4}), kReadBadBlock, 0},
      {{}, kReadBadBlock, 0},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    TW_UINT32 value = 0;
    EXPECT_EQ(ReadOneValue(cases[k].block, &value), cases[k].result) << "case " << k;
    // The value has a meaning only after a successful read, so it is not compared for refused
    // blocks.
    if (cases[k].result == kReadOk) EXPECT_EQ(value, cases[k].value) << "case " << k;
  }
}

TEST(CapContainers, EnumerationCountMustFitItsBlock) {
  // Two UINT16 items: 14 header bytes + 4.
  std::vector<uint8_t> e = Bytes({4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0});
  TW_UINT16 type = 0;
  TW_UINT32 count = 0, item = 0;
  ASSERT_EQ(ReadEnumerationCount(e, &type, &count), kReadOk);
  EXPECT_EQ(type, TWTY_UINT16);
  EXPECT_EQ(count, 2u);
  // Item indexes start at 0, so index 1 is the last of two and index 2 is refused.
  ASSERT_EQ(ReadEnumerationItem(e, 1, &item), kReadOk);
  EXPECT_EQ(item, 2u);
  EXPECT_EQ(ReadEnumerationItem(e, 2, &item), kReadBadBlock);

  struct Case {
    uint32_t numItems;
    uint16_t itemType;
    size_t blockSize;
    int result;
  };
  // The large counts would pass a check done in 32 bits: 0x40000000 x 4 wraps to 0, and 0xFFFFFFFF
  // + 14 header bytes wraps to 13, less than the 18 given. The 64-byte blocks have ample room, so
  // only the item type can be the reason for their refusal.
  const Case cases[] = {
      {2, TWTY_UINT16, 18, kReadOk},
      {3, TWTY_UINT16, 18, kReadBadBlock},            // one item beyond the block
      {0x80000000u, TWTY_UINT16, 18, kReadBadBlock},  // the byte count wraps to 0 in 32 bits
      {0x40000000u, TWTY_FIX32, 18, kReadBadBlock},
      {0xFFFFFFFFu, TWTY_UINT8, 18, kReadBadBlock},
      {0, TWTY_UINT16, 14, kReadOk},                  // an empty list is a list
      {0, TWTY_UINT16, 13, kReadBadBlock},            // header cut short
      {1, TWTY_FRAME, 64, kReadBadItemType},
      {1, TWTY_STR32, 64, kReadBadItemType},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(c.blockSize, 0);
    if (block.size() >= 6) {
      // The type codes used here fit in one byte, so byte 1 stays 0; the count follows at offset
      // 2, low byte first.
      block[0] = uint8_t(c.itemType);
      block[2] = uint8_t(c.numItems);
      block[3] = uint8_t(c.numItems >> 8);
      block[4] = uint8_t(c.numItems >> 16);
      block[5] = uint8_t(c.numItems >> 24);
    }
    EXPECT_EQ(ReadEnumerationCount(block, &type, &count), c.result)
        << c.numItems << " items of type " << c.itemType << " in " << c.blockSize;
    // Reading an item checks the block again by itself: item 0 exists exactly when the header is
    // accepted and the list is not empty.
    EXPECT_EQ(ReadEnumerationItem(block, 0, &item) == kReadOk,
              c.result == kReadOk && c.numItems > 0);
  }
}

// Ties three tables together: a TWAIN size leads to a row of the paper table with the same width
// and length in 1/100 inch, and to its own place in the size template. Row and paper code are
// separate numbers: US ledger is row 13 with code 9.
TEST(CapSizes, EachSizeNamesItsPaperTableRow) {
  struct Expected {
    TW_UINT16 twss;
    int32_t row, paperCode;
  };
  const Expected expected[] = {
      {TWSS_A3, 0, 0},        {TWSS_B4, 1, 1},        {TWSS_A4LETTER, 2, 2},
      {TWSS_B5LETTER, 3, 3},  {TWSS_A5, 4, 4},        {TWSS_USLEDGER, 13, 9},
      {TWSS_USLEGAL, 14, 11}, {TWSS_USLETTER, 15, 12},
  };
  for (const Expected& e : expected) {
    const SupportedSize* s = FindSupportedSize(e.twss);
    ASSERT_NE(s, nullptr) << e.twss;
    EXPECT_EQ(s->paperRow, e.row) << e.twss;
    const PaperSize& row = PaperSizeRow(s->paperRow);
    EXPECT_EQ(row.paperCode, e.paperCode) << e.twss;
    EXPECT_EQ(row.widthHundredths, s->width) << e.twss;
    EXPECT_EQ(row.lengthHundredths, s->length) << e.twss;
    // The template lists the size at the index the size table sets.
    EXPECT_EQ(kSupportedSizesTemplate.items[s->index], e.twss);
  }
  // A size without an entry gives null, and so does TWSS_NONE, so a caller has to test the result
  // before using it.
  EXPECT_EQ(FindSupportedSize(TWSS_B6), nullptr);
  EXPECT_EQ(FindSupportedSize(TWSS_NONE), nullptr);
}

TEST(CapSizes, ModeClassGivesPixelTypeAndDepth) {
  // Modes 2 and 5 both count as black and white with a depth of 1; colour is 24 bits for the whole
  // pixel, not 8 per sample.
  const int32_t modes[] = {0, 1, 2, 5};
  const TW_UINT16 pixelTypes[] = {TWPT_RGB, TWPT_GRAY, TWPT_BW, TWPT_BW};
  const TW_UINT16 depths[] = {24, 8, 1, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(PixelTypeOfMode(modes[k]), pixelTypes[k]) << modes[k];
    EXPECT_EQ(BitDepthOfMode(modes[k]), depths[k]) << modes[k];
    // The bit-depth template lists each depth at its pixel type's index.
    EXPECT_EQ(kBitDepthTemplate.items[pixelTypes[k]], depths[k]);
  }
  // 29, and the three TWAIN 2 ones last.
  EXPECT_EQ(kSupportedCaps.size(), 32u);
  // The positions are checked as well as the count, so a capability inserted ahead of these three
  // makes the test fail.
  EXPECT_EQ(kSupportedCaps[29], CAP_ENABLEDSUIONLY);
  EXPECT_EQ(kSupportedCaps[30], CAP_CUSTOMDSDATA);
  EXPECT_EQ(kSupportedCaps[31], CAP_SUPPORTEDDATS);
}

}  // namespace
