// Simulator: the geometry a parameter block yields, block decoding, announcement parsing and
// the command line.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_geometry.h"
#include "sim_options.h"
#include "sim_protocol.h"
#include "sim_server.h"

namespace hv::sim {
namespace {

// One table row pairs a request with the layout it must yield. The expected byte total has no
// field: the test multiplies rawBytesPerLine by rawLines.
struct GeometryCase {
  const char* what;
  ScanRequest request;
  ScanGeometry geometry;
  uint32_t rawBytesPerLine;
};

TEST(SimGeometry, DerivedFromTheParameterBlock) {
  // Areas are in 1/600 inch, so 300, 150 and 50 dpi divide by 2, 4 and 12 and drop the remainder:
  // the prescan's 7016 points give 584 pixels. The non-zero raw widths are multiples of 128 wider
  // than the image. A raw line takes 3 bytes a pixel in colour (2560 x 3 = 7680), one in grey and
  // one bit in text and photo (1408 / 8 = 176). An area is cut at the glass edge: 100 points
  // starting at 7000 leave 20.
  const GeometryCase cases[] = {
      {"A4 colour 300 dpi", {1, kModeColour, 5, 0, 0, 0, 4960, 7016, 0}, {2560, 3508, 2480, 3508}, 7680},
      {"prescan block", {0xFF, kModeColour, 5, 0xFF, 0, 0, 7016, 10200, 0}, {768, 850, 584, 850}, 2304},
      {"whole glass grey 600", {2, kModeGrey, 5, 0, 0, 0, 7020, 10200, 0}, {7168, 10200, 7020, 10200}, 7168},
      {"text 150 dpi", {0, kModeText, 5, 0, 0, 0, 4960, 7016, 1}, {1408, 1754, 1240, 1754}, 176},
      {"photo 300, odd width", {1, kModePhoto, 1, 0, 100, 100, 601, 3, 0}, {384, 1, 300, 1}, 48},
      {"clipped at the right edge", {2, kModeGrey, 5, 0, 7000, 0, 100, 10, 0}, {128, 10, 20, 10}, 128},
      {"clipped at the bottom", {1, kModeGrey, 5, 0, 0, 10190, 20, 600, 0}, {128, 5, 10, 5}, 128},
      {"narrower than a pixel", {0, kModeColour, 5, 0, 0, 0, 3, 400, 0}, {0, 0, 0, 0}, 0},
      {"area off the glass", {2, kModeColour, 5, 0, 7020, 0, 600, 600, 0}, {0, 0, 0, 0}, 0},
  };
  for (const GeometryCase& c : cases) {
    JobLayout job;
    // An area without a whole pixel on the glass still derives: the call returns 1 with sizes of
    // 0, so callers must check for an empty job themselves.
    ASSERT_EQ(DeriveJob(c.request, &job), 1) << c.what;
    EXPECT_EQ(job.geometry.rawPixels, c.geometry.rawPixels) << c.what;
    EXPECT_EQ(job.geometry.rawLines, c.geometry.rawLines) << c.what;
    EXPECT_EQ(job.geometry.imagePixels, c.geometry.imagePixels) << c.what;
    EXPECT_EQ(job.geometry.imageLines, c.geometry.imageLines) << c.what;
    EXPECT_EQ(job.rawBytesPerLine, c.rawBytesPerLine) << c.what;
    EXPECT_EQ(job.totalBytes, c.rawBytesPerLine * c.geometry.rawLines) << c.what;
  }
}

TEST(SimGeometry, RejectsCodesOutOfRange) {
  const ScanRequest good{1, kModeGrey, 5, 0, 0, 0, 600, 600, 0};
  // Each copy gets one bad field, so a refusal can be blamed on that field alone. Brightness is
  // tried on both sides of its range, 1 to 9.
  ScanRequest bad[] = {good, good, good, good, good};
  bad[0].resolutionCode = 3;
  bad[1].modeCode = 4;
  bad[2].brightness = 0;
  bad[3].brightness = 10;
  bad[4].source = 3;
  JobLayout job;
  EXPECT_EQ(DeriveJob(good, &job), 1);
  for (const ScanRequest& r : bad) EXPECT_EQ(DeriveJob(r, &job), 0);
}

// Whatever the width, a raw line covers the image line with margin, and a bi-level raw line
// covers the image row as the driver rounds it (to 4 bytes), so cropping never reads past it.
TEST(SimGeometry, RawLinesAlwaysCoverThePaddedImageRow) {
  for (uint8_t res : {uint8_t(0), uint8_t(1), uint8_t(2), kPrescanResolution})
    for (uint32_t width = 1; width <= kGlassWidth; ++width) {
      JobLayout job;
      ASSERT_EQ(DeriveJob({res, kModeText, 5, 0, 0, 0, uint16_t(width), 600, 0}, &job), 1);
      const ScanGeometry& g = job.geometry;
      // At 50 dpi a width below 12 points gives no pixel, and the raw width is then 0 too, so the
      // margin rule holds only for non-empty images.
      if (!g.imagePixels) continue;
      ASSERT_GE(g.rawPixels, g.imagePixels + kRawMargin);
      ASSERT_EQ(g.rawPixels % kRawAlign, 0u);
      // Whole bytes first, then up to a multiple of 4: 584 pixels need 73 bytes and are padded to
      // 76.
      uint32_t imageRowBytes = ((g.imagePixels + 7) / 8 + 3) & ~3u;
      ASSERT_GE(job.rawBytesPerLine, imageRowBytes) << width;
    }
}

TEST(SimGeometry, ParameterBytesRoundTrip) {
  // The 16-bit fields are little-endian: 0x68, 0x1B is 0x1B68 = 7016 and 0xD8, 0x27 is 0x27D8 =
  // 10200.
  const uint8_t prescan[kParamsSize] = {0xFF, 0x03, 0x05, 0xFF, 0, 0, 0, 0, 0x68, 0x1B, 0xD8, 0x27, 0};
  ScanRequest r;
  ASSERT_EQ(DecodeScanParams(prescan, &r), 1);
  EXPECT_EQ(r.width, 7016);
  EXPECT_EQ(r.length, 10200);
  EXPECT_EQ(r.modeCode, kModeColour);
  uint8_t back[kParamsSize];
  EncodeScanParams(r, back);
  EXPECT_EQ(std::memcmp(back, prescan, kParamsSize), 0);
  // One byte short of a full parameter block is refused rather than decoded in part.
  EXPECT_EQ(DecodeScanParams(std::span<const uint8_t>(prescan, 12), &r), 0);
}

TEST(SimProtocol, ParsesEveryOpcodeAndFlagsIllFormedBlocks) {
  // The count byte is not the reply length in general: CMD_READ_DATA counts its 4 payload bytes,
  // but its fixed reply is a 5-byte header.
  const struct {
    uint8_t opcode, count;
    const char* name;
    uint8_t reply;
  } table[] = {
      {0x08, 0x04, "CMD_START_SCAN", 0},    {0x09, 0x01, "CMD_GET_STATUS", 1},
      {0x0A, 0x00, "CMD_ABORT_SCAN", 0},    {0x0B, 0x08, "CMD_GET_GEOMETRY", 8},
      {0x0C, 0x0D, "CMD_SET_PARAMS", 0},    {0x0D, 0x0A, "CMD_GET_CONDITION", 10},
      {0x0E, 0x04, "CMD_READ_DATA", 5},     {0x0F, 0x01, "CMD_PUSH_POLL", 1},
      {0x10, 0x01, "CMD_PUSH_ARM", 1},      {0x11, 0x01, "CMD_PUSH_RELEASE", 1},
  };
  for (const auto& t : table) {
    uint8_t bytes[kBlockSize] = {0x03, t.opcode, t.count};
    Block b;
    ASSERT_EQ(ParseBlock(bytes, &b), 1) << t.name;
    EXPECT_TRUE(b.headerOk) << t.name;
    EXPECT_STREQ(BlockName(b), t.name);
    EXPECT_EQ(b.info->replyLength, t.reply) << t.name;
    // Flipping one bit makes the count wrong whatever it was, and flipping it again below restores
    // it, so the reserved byte is then the sole error.
    bytes[2] ^= 0x40;
    ParseBlock(bytes, &b);
    EXPECT_FALSE(b.headerOk) << t.name << " with a wrong count byte";
    bytes[2] ^= 0x40;
    bytes[4] = 1;
    ParseBlock(bytes, &b);
    EXPECT_FALSE(b.headerOk) << t.name << " with a non-zero reserved byte";
  }
  uint8_t unknown[kBlockSize] = {0x03, 0x20, 0x01};
  Block b;
  EXPECT_EQ(ParseBlock(unknown, &b), 0);
  EXPECT_STREQ(BlockName(b), "CMD_UNKNOWN");
  uint8_t noMarker[kBlockSize] = {0x05, 0x09, 0x01};
  // Both failures return 0; the name tells an unknown opcode from a block that lacks the 0x03
  // marker.
  EXPECT_EQ(ParseBlock(noMarker, &b), 0);
  EXPECT_STREQ(BlockName(b), "BAD_BLOCK");
}

TEST(SimProtocol, HexTextAndBack) {
  const uint8_t bytes[] = {0x04, 0x01, 0x00, 0x23, 0x37, 0xAB};
  char text[13];
  EXPECT_EQ(HexText(bytes, text), 12u);
  EXPECT_STREQ(text, "0401002337ab");
  char small[12];
  // Six bytes need 12 digits and a terminator, 13 characters in all. With one fewer the result is
  // 0, not a shortened text.
  EXPECT_EQ(HexText(bytes, small), 0u);
  uint8_t back[6];
  EXPECT_EQ(ParseHex("0401002337AB", back), 6);
  EXPECT_EQ(std::memcmp(back, bytes, 6), 0);
  EXPECT_EQ(ParseHex("040", back), -1);
  EXPECT_EQ(ParseHex("04zz", back), -1);
  EXPECT_EQ(ParseHex("04010023370000", back), -1);  // longer than the buffer
}

TEST(SimDiscovery, AnswersOnlyAnnouncements) {
  const struct {
    // A std::string, because one datagram ends in a zero byte that a plain C string would lose.
    std::string datagram;
    const char* answer;  // nullptr: no answer
  } cases[] = {
      {"901510.0.0.5", "10.0.0.5"},
      {"9015127.0.77.200", "127.0.77.200"},
      {"9015", nullptr},
      {"9016 10.0.0.5", nullptr},
      {"901610.0.0.5", nullptr},
      {"90151.2.3", nullptr},
      {"9015300.0.0.1", nullptr},
      {std::string("901510.0.0.5\0", 13), nullptr},
      {"901510.0.0.5" + std::string(300, ' '), nullptr},
      {"9015 10.0.0.5", nullptr},
  };
  for (const auto& c : cases) {
    // Zero-filled, so the string comparison below finds a terminator whether or not the call
    // writes one.
    char answer[256] = {};
    size_t n = AnnouncementAnswer(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.datagram.data()),
                                 c.datagram.size()),
        answer);
    if (c.answer) {
      EXPECT_EQ(n, std::strlen(c.answer)) << c.datagram;
      EXPECT_STREQ(answer, c.answer);
    } else {
      EXPECT_EQ(n, 0u) << c.datagram;
    }
  }
}

TEST(SimOptions, ParsesTheCommandLine) {
  const char* argv[] = {"scanner-sim", "--listen", "127.0.0.9:5000", "--sheets", "3",
                        "--duplex-unit", "--status", "2", "--jam", "--hello", "040002",
                        "--short-reply", "0x0b", "--drop-after", "100", "--read-header-extra", "7",
                        "--no-discovery", "--press-start-after", "250"};
  Options o;
  char err[128] = {};
  ASSERT_EQ(ParseOptions(int(std::size(argv)), argv, &o, err), 1) << err;
  EXPECT_EQ(o.server.port, 5000);
  EXPECT_EQ(ntohl(o.server.listenAddr.s_addr), 0x7F000009u);
  EXPECT_EQ(o.device.sheets, 3u);
  EXPECT_TRUE(o.device.duplexUnit);
  EXPECT_EQ(o.device.status, 2);
  EXPECT_TRUE(o.device.jam);
  EXPECT_EQ(o.server.hello, (std::vector<uint8_t>{4, 0, 2}));
  EXPECT_EQ(o.server.shortReplyOpcode, 0x0B);
  EXPECT_EQ(o.server.dropAfter, 100);
  EXPECT_EQ(o.device.readHeaderExtra, 7u);
  EXPECT_FALSE(o.server.discovery);
  EXPECT_EQ(o.device.pressStartAfterMs, 250u);

  const char* render[] = {"scanner-sim", "--render", "x.pbm", "--mode", "bw", "--dpi", "50",
                          "--area", "10,20,300,400", "--sheet", "2", "--side", "back"};
  Options r;
  ASSERT_EQ(ParseOptions(int(std::size(render)), render, &r, err), 1) << err;
  EXPECT_EQ(r.render.request.modeCode, kModeText);
  EXPECT_EQ(r.render.request.resolutionCode, kPrescanResolution);
  EXPECT_EQ(r.render.request.left, 10);
  EXPECT_EQ(r.render.request.length, 400);
  // The stamp is twice the sheet number, plus one for the back: sheet 2 back gives 5.
  EXPECT_EQ(r.render.stamp, 5u);

  // These cover a host name, a value beyond a byte, an opcode that has no reply to shorten, an
  // unsupported resolution, a missing area field, a missing value, an unknown option and a
  // negative count.
  const std::vector<std::vector<const char*>> bad = {
      {"scanner-sim", "--listen", "localhost"},  {"scanner-sim", "--status", "256"},
      {"scanner-sim", "--short-reply", "0x08"},  {"scanner-sim", "--dpi", "200"},
      {"scanner-sim", "--area", "1,2,3"},        {"scanner-sim", "--sheets"},
      {"scanner-sim", "--frobnicate"},           {"scanner-sim", "--sheets", "-1"},
  };
  for (const auto& v : bad) {
    Options b;
    EXPECT_EQ(ParseOptions(int(v.size()), v.data(), &b, err), 0) << v[1];
  }
}

}  // namespace
}  // namespace hv::sim
