// twscan's reading of what a source hands back (containers, DIBs, memory strips) never reads
// outside the block, and its value parsing round-trips the standard's numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "client/image_files.h"
#include "client/values.h"
#include "common/bytes.h"

using namespace hv;

namespace {

// A TW_FIX32 counts 65536ths: 8.28 x 65536 = 542638.08 is stored as 542638. That is slightly less
// than 8.28, so the formatter must round to give the same text back.
TEST(TwscanValues, Fix32TextBothWays) {
  struct Case {
    const char* text;
    int32_t raw;
    const char* printed;
  } cases[] = {{"8.28", 542638, "8.28"},  {"300", 300 << 16, "300"}, {"-0.5", -32768, "-0.5"},
               {"11.7", 766771, "11.7"}, {"0", 0, "0"},            {"-1000", -1000 * 65536, "-1000"}};
  for (const Case& c : cases) {
    TW_FIX32 f;
    ASSERT_TRUE(ParseFix32(c.text, &f)) << c.text;
    EXPECT_EQ(Fix32Raw(f), c.raw) << c.text;
    EXPECT_EQ(FormatFix32(f), c.printed) << c.text;
  }
  TW_FIX32 f;
  // 40000 is beyond the signed 16-bit whole part, which ends at 32767. "1.5x" shows that text left
  // over after a valid number is refused too.
  for (const char* bad : {"", "x", "1.5x", "40000", "nan"}) EXPECT_FALSE(ParseFix32(bad, &f)) << bad;
}

TEST(TwscanValues, CapValuesBuildTheStandardContainers) {
  CapValue v;
  std::string error;
  ASSERT_TRUE(ParseCapValue("1", TWTY_UINT16, &v, &error));
  std::vector<uint8_t> one = BuildContainer(v);
  // The type code 4 comes first, low byte first, then the item, which takes four bytes even for a
  // 16-bit value.
  EXPECT_EQ(one, (std::vector<uint8_t>{4, 0, 1, 0, 0, 0}));
  // The int16 prefix overrides the type passed in, otherwise -1 would be refused as it is in the
  // list below.
  ASSERT_TRUE(ParseCapValue("enum:int16:-1,2", TWTY_UINT16, &v, &error));
  std::vector<uint8_t> e = BuildContainer(v);
  // 14 header bytes are the type (2) and the count, current and default indexes (4 each). Two
  // 16-bit items follow, and one byte more.
  ASSERT_EQ(e.size(), 14u + 4 + 1);
  EXPECT_EQ(LoadLe16(e.data()), TWTY_INT16);
  EXPECT_EQ(LoadLe32(e.data() + 2), 2u);
  EXPECT_EQ(LoadLe16(e.data() + 14), 0xFFFF);
  EXPECT_EQ(FormatContainer(TWON_ENUMERATION, e, 0x0101),
            " con=enum type=int16 count=2 current=0 default=0 items=-1,2");
  ASSERT_TRUE(ParseCapValue("fix32:300", TWTY_UINT16, &v, &error));
  EXPECT_EQ(FormatContainer(TWON_ONEVALUE, BuildContainer(v), 0x1118), " con=one type=fix32 value=300");
  // Each text breaks another rule: above 65535, negative for an unsigned type, no items, a boolean
  // other than 0 or 1, and 34 characters, which leave no room for the terminator in a 34-byte
  // string.
  for (const char* bad : {"70000", "-1", "enum:", "bool:2", "str32:0123456789012345678901234567890123"})
    EXPECT_FALSE(ParseCapValue(bad, TWTY_UINT16, &v, &error)) << bad;
}

TEST(TwscanValues, ContainersThatClaimMoreThanTheirBlockAreCut) {
  // An enumeration that claims 1000 items in a block that holds three.
  std::vector<uint8_t> e(14 + 6, 0);
  StoreLe16(e.data(), TWTY_UINT16);
  StoreLe32(e.data() + 2, 1000);
  for (int i = 0; i < 3; ++i) StoreLe16(e.data() + 14 + 2 * i, uint16_t(i));
  // The claimed count is printed as it stands, but only the items inside the block are read, and
  // truncated=1 marks the difference.
  EXPECT_EQ(FormatContainer(TWON_ENUMERATION, e, 0x0101),
            " con=enum type=uint16 count=1000 current=0 default=0 items=0,1,2 truncated=1");
  // A range needs 22 bytes. With 10 none of its fields is printed, only the block size.
  EXPECT_EQ(FormatContainer(TWON_RANGE, std::span(e.data(), 10), 0x1101),
            " con=range blocksize=10 truncated=1");
  // Three bytes hold the type but not the value, so the type alone is shown.
  EXPECT_EQ(FormatContainer(TWON_ONEVALUE, std::span(e.data(), 3), 0x1101),
            " con=one type=uint16 truncated=1");
  std::vector<uint8_t> caps(6 + 4, 0);
  StoreLe16(caps.data(), TWTY_UINT16);
  StoreLe32(caps.data() + 2, 2);
  StoreLe16(caps.data() + 6, 0x0101);
  // For this capability the items are themselves capability numbers: known ones print by name,
  // others in hex.
  StoreLe16(caps.data() + 8, 0x7777);
  EXPECT_EQ(FormatContainer(TWON_ARRAY, caps, 0x1005),
            " con=array type=uint16 count=2 items=ICAP_PIXELTYPE,0x7777");
}

// Builds a packed DIB of zero pixels: header, colour table, then rows padded to four bytes. The
// table is sized by `colours` alone, so 0 gives none even at 8 bits, and a test can make a block
// too small for what its header implies.
std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bits, uint32_t colours, size_t extra) {
  uint32_t stride = (uint32_t(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> d(40 + colours * 4 + stride * uint32_t(height < 0 ? -height : height) + extra, 0);
  StoreLe32(d.data(), 40);
  StoreLe32(d.data() + 4, uint32_t(width));
  StoreLe32(d.data() + 8, uint32_t(height));
  StoreLe16(d.data() + 12, 1);
  StoreLe16(d.data() + 14, bits);
  StoreLe32(d.data() + 32, colours);
  return d;
}

TEST(TwscanValues, PackedDibsAreCheckedAgainstTheirBlock) {
  DibFacts f;
  std::string error;
  std::vector<uint8_t> good = Dib(2481, 3, 1, 2, 0);
  ASSERT_TRUE(CheckPackedDib(good, &f, &error)) << error;
  // 40 header bytes and two 4-byte colours make 48. A row of 2481 bits is padded to 312 bytes. The
  // block ends exactly there, so one byte less must fail.
  EXPECT_EQ(f.headerBytes, 48u);
  EXPECT_EQ(f.imageBytes, 312u * 3);
  EXPECT_FALSE(CheckPackedDib(std::span(good.data(), good.size() - 1), &f, &error));
  std::vector<uint8_t> grey = Dib(37, -5, 8, 0, 0);  // no colour count: the full 256
  EXPECT_FALSE(CheckPackedDib(grey, &f, &error)) << "the 256-entry table does not fit";
  // The block does hold all 300 entries. It is refused because 8 bits can address only 256.
  std::vector<uint8_t> bad = Dib(4, 4, 8, 300, 0);
  EXPECT_FALSE(CheckPackedDib(bad, &f, &error));
  std::vector<uint8_t> huge = Dib(1, 1, 24, 0, 0);
  // In 32 bits, 0x7FFFFFFF x 24 + 31 wraps to 7, which gives a stride of 0 that would fit any
  // block.
  StoreLe32(huge.data() + 4, 0x7FFFFFFF);  // width x bits overflows 32 bits
  EXPECT_FALSE(CheckPackedDib(huge, &f, &error));
  StoreLe32(huge.data(), 0x10000);  // header larger than the block
  EXPECT_FALSE(CheckPackedDib(huge, &f, &error));
  EXPECT_FALSE(CheckPackedDib(std::span(good.data(), 39), &f, &error));
}

TEST(TwscanValues, MemoryStripsMustLieInsideImageAndBuffer) {
  RowImage img;
  ASSERT_TRUE(MakeRowImage(2481, 10, 24, &img));
  EXPECT_EQ(img.rowBytes, 7443u);
  EXPECT_EQ(img.stride, 7444u);
  std::string error;
  // Rows 6 to 9 of 10 end exactly at the last row, so this is the furthest a four-row strip may
  // start.
  Strip ok{0, 7444, 2481, 4, 0, 6, 7444 * 4, 65000};
  EXPECT_TRUE(CheckStrip(img, ok, &error)) << error;
  // Each case departs from the accepted strip. In the last, 0xFFFFFFFF + 2 wraps to 1 in 32 bits,
  // which would look as if it lay within the height of 10.
  Strip cases[] = {
      {0, 7444, 2481, 5, 0, 6, 7444 * 5, 65000},  // rows 6..10 run past the height
      {0, 7444, 2481, 4, 0, 6, 7444 * 4, 20000},  // more written than the buffer holds
      {0, 7440, 2481, 4, 0, 0, 7440 * 4, 65000},  // BytesPerRow short of a row
      {0, 7444, 2480, 4, 0, 0, 7444 * 4, 65000},  // other width
      {1, 7444, 2481, 4, 0, 0, 7444 * 4, 65000},  // compressed
      {0, 7444, 2481, 0xFFFFFFFF, 0, 2, 0, 65000},  // a row count that wraps
  };
  for (const Strip& s : cases) EXPECT_FALSE(CheckStrip(img, s, &error)) << s.rows << " " << s.yOffset;
  uint8_t src[6] = {1, 2, 3, 4, 5, 6}, dst[8];
  RowImage two;
  ASSERT_TRUE(MakeRowImage(2, 1, 24, &two));
  // Red and blue change places in each pixel, and the 6 bytes are padded to the stride of 8. dst
  // starts uninitialised, so the two zeros must be written by ConvertRow.
  ConvertRow(two, src, dst);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 0, 0}));
  EXPECT_FALSE(MakeRowImage(0, 1, 24, &img));
  // 100000 x 100000 x 3 is 30 billion bytes, more than 32 bits can count.
  EXPECT_FALSE(MakeRowImage(100000, 100000, 24, &img));
  EXPECT_FALSE(MakeRowImage(10, 10, 16, &img));
}

// Without %d the first page keeps the name and later ones get "-n" before the extension, so pages
// don't overwrite each other. The dot in "out.d" belongs to a folder and must not be taken for an
// extension.
TEST(TwscanValues, PageFileNames) {
  EXPECT_EQ(PageFileName("scan-%d.bmp", 3), "scan-3.bmp");
  EXPECT_EQ(PageFileName("scan.bmp", 1), "scan.bmp");
  EXPECT_EQ(PageFileName("scan.bmp", 2), "scan-2.bmp");
  EXPECT_EQ(PageFileName("out.d\\page", 2), "out.d\\page-2");
}

TEST(TwscanValues, Quoting) {
  EXPECT_EQ(Quote("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
  char field[4] = {'a', 'b', 'c', 'd'};  // unterminated fixed-size field
  // The size bounds the read, since the field has no terminator to stop at.
  EXPECT_EQ(Quote(field, sizeof field), "\"abcd\"");
  // A line break becomes \x0A, so a quoted value can't split an output line in two.
  EXPECT_EQ(Quote("x\ny"), "\"x\\x0Ay\"");
}

}  // namespace
