// The document-size table: spot rows, the shared and unused codes, and untrusted indexes.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "settings/paper_table.h"

namespace {

TEST(PaperSizeTable, RowsCarryTheirSizesAndCodes) {
  const hv::PaperSize& a4 = hv::PaperSizeRow(2);
  EXPECT_EQ(a4.stringId, hv::ids::kPaperNameA4Sef);
  EXPECT_EQ(a4.widthHundredths, 827);
  EXPECT_EQ(a4.lengthHundredths, 1170);
  EXPECT_EQ(a4.widthTenthMm, 2100);
  EXPECT_EQ(a4.lengthTenthMm, 2970);
  // Pixels follow the metric size at 600 per inch with the fraction dropped: 2100 / 254 * 600 is
  // 4960.6. Working from 827 hundredths would give 4962, so the columns cannot be derived from one
  // another exactly.
  EXPECT_EQ(a4.widthPixels, 4960);
  EXPECT_EQ(a4.lengthPixels, 7015);
  EXPECT_EQ(a4.paperCode, 2);

  const hv::PaperSize& letter = hv::PaperSizeRow(15);
  EXPECT_EQ(letter.stringId, hv::ids::kPaperNameLetterSef);
  EXPECT_EQ(letter.widthHundredths, 850);
  EXPECT_EQ(letter.lengthHundredths, 1100);
  // Row number and paper code are different things: row 15 has code 12 and row 13 has code 9, so
  // neither may be used in place of the other.
  EXPECT_EQ(letter.paperCode, 12);

  const hv::PaperSize& tabloid = hv::PaperSizeRow(13);
  EXPECT_EQ(tabloid.lengthPixels, 10200);
  EXPECT_EQ(tabloid.paperCode, 9);

  const hv::PaperSize& k16 = hv::PaperSizeRow(21);
  EXPECT_EQ(k16.widthTenthMm, 2700);
  EXPECT_EQ(k16.paperCode, 18);
}

// The device's length rule: 1/100 inch goes out as 1/600 inch (16 bits), and whole pixels come
// back, the rest of the last one dropped.
TEST(PaperSizeTable, DeviceUnitsAndDeliveredPixels) {
  struct Case {
    int32_t hundredths, dpi;
    uint16_t units;
    int32_t pixels;
  };
  const Case cases[] = {
      {827, 300, 4962, 2481}, {285, 150, 1710, 427}, {654, 150, 3924, 981}, {101, 300, 606, 303},
      {33, 300, 198, 99},     {1, 150, 6, 1},        {1, 50, 6, 0},         {1170, 600, 7020, 7020},
      {0, 300, 0, 0},         {-5, 300, 0, 0},       {20000, 600, 0xFFFF, 65535}, {100, 0, 600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hundredths) + " at " + std::to_string(c.dpi));
    EXPECT_EQ(hv::DeviceUnitsOfHundredths(c.hundredths), c.units);
    EXPECT_EQ(hv::DeliveredPixels(hv::DeviceUnitsOfHundredths(c.hundredths), c.dpi), c.pixels);
  }
  // A table page: its 600 dpi pixels divided down as the device divides them.
  EXPECT_EQ(hv::DeliveredPixels(uint32_t(hv::PaperSizeRow(2).lengthPixels), 300), 3507);
}

TEST(PaperSizeTable, NamesDifferAndCodesAreAsTheDeviceKnowsThem) {
  // Each row's exact name text is checked with the string table (tests/native/resources).
  std::set<int32_t> names;
  for (int i = 0; i < hv::kPaperSizeCount; ++i) {
    // The insert reports false for an id already in the set, which catches two rows sharing a
    // name.
    EXPECT_TRUE(names.insert(hv::PaperSizeTable[i].stringId).second) << "row " << i;
    EXPECT_NE(hv::PaperSizeTable[i].paperCode, 10) << "code 10 is unused";
    EXPECT_EQ(hv::PaperSizeTable[i].fixedSize, i != hv::kPaperSizeCustom);
  }
  // Five rows share this code, so a code alone cannot be turned back into a row.
  for (int i = 5; i <= 9; ++i) EXPECT_EQ(hv::PaperSizeRow(i).paperCode, 5) << i;
  // Every fixed size fits the glass of 1170 x 1700.
  for (int i = 0; i < hv::kPaperSizeCustom; ++i) {
    EXPECT_LE(hv::PaperSizeTable[i].widthHundredths, 1170) << i;
    EXPECT_LE(hv::PaperSizeTable[i].lengthHundredths, 1700) << i;
  }
  EXPECT_EQ(hv::PaperSizeRow(22).paperCode, 255);
  // The custom row holds no width of its own, so a caller cannot take a usable size from it.
  EXPECT_EQ(hv::PaperSizeRow(22).widthHundredths, 0);
}

TEST(PaperSizeTable, BadIndexesGetTheCustomRow) {
  // The values -1 and 23 lie just outside the valid range of 0 to 22.
  for (int32_t bad : {-1, 23, 99, 128, INT_MAX, INT_MIN}) {
    EXPECT_EQ(hv::PaperSizeValid(bad), 0) << bad;
    // Comparing addresses proves that the table's own row is returned, not a copy with equal
    // contents.
    EXPECT_EQ(&hv::PaperSizeRow(bad), &hv::PaperSizeTable[hv::kPaperSizeCustom]) << bad;
  }
  EXPECT_EQ(hv::PaperSizeValid(0), 1);
  EXPECT_EQ(hv::PaperSizeValid(22), 1);
  EXPECT_EQ(&hv::PaperSizeRow(0), &hv::PaperSizeTable[0]);
}

}  // namespace
