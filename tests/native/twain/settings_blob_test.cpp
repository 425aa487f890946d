// The saved-settings block of DAT_CUSTOMDSDATA: its exact layout (the same bytes in the 32- and
// 64-bit source, so a profile saved by one restores in the other), the checksum, and every way a
// block from an application can be wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "twain/settings_blob.h"

using namespace hv;

namespace {

// Builds valid settings blocks, reads them back, and damages them to see which BlobCheck comes
// out. Block makes a valid block from kText and Map through WriteSettingsBlob; LayoutIsFixed looks
// at its bytes, and NamesWhatIsWrong hands it to one entry of kSpoils before ReadSettingsBlob sees
// it. Offset 61 in the tests rests on kText being 41 bytes long, and a change to kText or Map also
// changes the known checksum.
constexpr char kText[] = "Paper Size=22\nScan Mode=1\nResolution=150\n";

std::vector<uint8_t> Map() {
  std::vector<uint8_t> m(10);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 7 + 3);
  return m;
}

std::vector<uint8_t> Block(std::string_view text = kText, const std::vector<uint8_t>& map = Map()) {
  std::vector<uint8_t> b(SettingsBlobSize(text.size(), map.size()));
  EXPECT_TRUE(WriteSettingsBlob(b, text, map));
  return b;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

TEST(SettingsBlob, Crc32IsTheStandardOne) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0xCBF43926u);
  // Over no bytes the initial and the final inversion cancel, 0xFFFFFFFF ^ 0xFFFFFFFF, which
  // leaves 0.
  EXPECT_EQ(Crc32({}), 0u);
}

// The header of a known block, byte for byte (worked out apart from this code: zlib's CRC-32 of
// the text and the map): magic, version 1, header 20, text 41, map 10, checksum.
TEST(SettingsBlob, LayoutIsFixed) {
  const std::vector<uint8_t> b = Block();
  ASSERT_EQ(b.size(), 20u + 41u + 10u);
  // Numbers are stored low byte first: 29000000 is 0x29, or 41, and the last four bytes 3d273581
  // are the checksum 0x8135273d.
  EXPECT_EQ(Hex(b.data(), 20), "4856534401001400290000000a0000003d273581");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 20), 41), kText);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 61, b.end()), Map());
}

TEST(SettingsBlob, ReadGivesBackTheTextAndTheMap) {
  const std::vector<uint8_t> b = Block();
  std::string_view text;
  std::span<const uint8_t> map;
  ASSERT_EQ(ReadSettingsBlob(b, &text, &map), BlobCheck::kOk);
  EXPECT_EQ(text, kText);
  EXPECT_EQ(std::vector<uint8_t>(map.begin(), map.end()), Map());
  // An empty section and map are a block too.
  const std::vector<uint8_t> empty = Block("", {});
  EXPECT_EQ(empty.size(), kSettingsBlobHeaderBytes);
  EXPECT_EQ(ReadSettingsBlob(empty, &text, &map), BlobCheck::kOk);
  // Both still held the results of the first read, so being empty shows that the second read set
  // them.
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(map.empty());
}

struct Spoil {
  const char* name;
  void (*apply)(std::vector<uint8_t>*);
  BlobCheck want;
};
// GoogleTest finds this by argument-dependent lookup; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const Spoil& s, std::ostream* os) { *os << s.name; }

class SettingsBlobRefused : public testing::TestWithParam<Spoil> {};

TEST_P(SettingsBlobRefused, NamesWhatIsWrong) {
  std::vector<uint8_t> b = Block();
  GetParam().apply(&b);
  std::string_view text = "untouched";
  std::span<const uint8_t> map;
  EXPECT_EQ(ReadSettingsBlob(b, &text, &map), GetParam().want);
  EXPECT_EQ(text, "untouched") << "nothing is given out of a bad block";
}

// A text spoiled in place, with the checksum made right again, so that only the text is wrong.
void SetText(std::vector<uint8_t>* b, const char* text) {
  // The map has to be copied out before *b is replaced, and offset 61 is right only while *b still
  // holds the 41-byte kText.
  std::vector<uint8_t> map(b->begin() + 61, b->end());
  *b = std::vector<uint8_t>(SettingsBlobSize(strlen(text), map.size()));
  // The header is written by hand because WriteSettingsBlob refuses a text without an equals sign,
  // as the last test shows. Only the low byte of each length is set, so text and map must stay
  // under 256 bytes.
  memcpy(b->data(), "HVSD", 4);
  (*b)[4] = 1;
  (*b)[6] = 20;
  (*b)[8] = uint8_t(strlen(text));
  (*b)[12] = uint8_t(map.size());
  memcpy(b->data() + 20, text, strlen(text));
  memcpy(b->data() + 20 + strlen(text), map.data(), map.size());
  // The checksum covers the text and the map but not the header, so the cases that change the
  // magic, the version or a length leave it valid.
  const uint32_t crc = Crc32(std::span<const uint8_t>(*b).subspan(20));
  for (int i = 0; i < 4; ++i) (*b)[16 + i] = uint8_t(crc >> (8 * i));
}

// In MapLengthWraps the map length becomes 0xFFFFFFF6. In 32 bits 20 + 41 + 0xFFFFFFF6 wraps to
// 51, less than the 71 bytes present, so a sum of that width would make the block look long
// enough.
const Spoil kSpoils[] = {
    {"Empty", [](std::vector<uint8_t>* b) { b->clear(); }, BlobCheck::kShort},
    {"HeaderCut", [](std::vector<uint8_t>* b) { b->resize(19); }, BlobCheck::kShort},
    {"Magic", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }, BlobCheck::kMagic},
    {"Version", [](std::vector<uint8_t>* b) { (*b)[4] = 2; }, BlobCheck::kVersion},
    {"HeaderSize", [](std::vector<uint8_t>* b) { (*b)[6] = 24; }, BlobCheck::kVersion},
    {"OneByteShort", [](std::vector<uint8_t>* b) { b->pop_back(); }, BlobCheck::kLength},
    {"OneByteLong", [](std::vector<uint8_t>* b) { b->push_back(0); }, BlobCheck::kLength},
    {"TextLengthHuge", [](std::vector<uint8_t>* b) { (*b)[11] = 0xFF; }, BlobCheck::kLength},
    {"MapLengthWraps", [](std::vector<uint8_t>* b) { (*b)[12] = 0xF6; (*b)[13] = (*b)[14] = (*b)[15] = 0xFF; }, BlobCheck::kLength},
    {"ChecksumFlipped", [](std::vector<uint8_t>* b) { (*b)[16] ^= 1; }, BlobCheck::kChecksum},
    {"MapByteChanged", [](std::vector<uint8_t>* b) { b->back() ^= 0x40; }, BlobCheck::kChecksum},
    {"LineWithoutEquals", [](std::vector<uint8_t>* b) { SetText(b, "Paper Size\n"); }, BlobCheck::kText},
    {"SectionHeader", [](std::vector<uint8_t>* b) { SetText(b, "[Other]=1\n"); }, BlobCheck::kText},
    {"Comment", [](std::vector<uint8_t>* b) { SetText(b, ";x=1\n"); }, BlobCheck::kText},
    {"EmptyKey", [](std::vector<uint8_t>* b) { SetText(b, "=1\n"); }, BlobCheck::kText},
    {"ControlCharacter", [](std::vector<uint8_t>* b) { SetText(b, "Scan Mode=1\r\n"); }, BlobCheck::kText},
    {"LastLineUnended", [](std::vector<uint8_t>* b) { SetText(b, "Scan Mode=1"); }, BlobCheck::kText},
};
INSTANTIATE_TEST_SUITE_P(Cases, SettingsBlobRefused, testing::ValuesIn(kSpoils),
                         [](const testing::TestParamInfo<Spoil>& i) { return std::string(i.param.name); });

TEST(SettingsBlob, WriteRefusesWhatCouldNotBeRead) {
  std::vector<uint8_t> b(SettingsBlobSize(5, 0));
  EXPECT_FALSE(WriteSettingsBlob(b, "a=1", {}));  // 3 bytes into a 25-byte block
  // 24 bytes is the right size for this text, so the size cannot be the reason for the refusal.
  std::vector<uint8_t> c(SettingsBlobSize(4, 0));
  EXPECT_FALSE(WriteSettingsBlob(c, "a 1\n", {}));
  EXPECT_EQ(SettingsBlobSize(kSettingsBlobMaxText + 1, 0), 0u);
  EXPECT_EQ(SettingsBlobSize(0, kSettingsBlobMaxMap + 1), 0u);
}

}  // namespace
