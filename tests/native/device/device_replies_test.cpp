// Reply decoding: the fields used, and refusal of short, long and over-announcing replies.
#include <gtest/gtest.h>

#include <vector>

#include "device/device_replies.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(DeviceReplies, StatusValuesAboveBusyCountAsReady) {
  struct {
    uint8_t raw;
    int state;
  } cases[] = {{0, hv::DeviceReady}, {1, hv::DeviceJam}, {2, hv::DeviceError},
               {3, hv::DeviceBusy},  {4, hv::DeviceReady}, {255, hv::DeviceReady}};
  for (auto c : cases) {
    // Reset for each case, so a decoder that wrote nothing could not pass on the previous state.
    int state = -1;
    uint8_t reply[] = {c.raw};
    EXPECT_EQ(hv::DecodeStatus(reply, &state), 1);
    EXPECT_EQ(state, c.state) << int(c.raw);
  }
  int state = -1;
  // The reply must be exactly one byte. Empty and two-byte replies return 0 and leave state at the
  // -1 set above, which keeps a refusal apart from a real state.
  EXPECT_EQ(hv::DecodeStatus({}, &state), 0);
  EXPECT_EQ(hv::DecodeStatus(Bytes{0, 0}, &state), 0);
  EXPECT_EQ(state, -1);
  EXPECT_EQ(hv::DecodeStatus(Bytes{0}, nullptr), 0);
}

TEST(DeviceReplies, ConditionBitsAndSize) {
  hv::DeviceCondition c{};
  // The first two bytes are the bitwise complement of those in the second reply below, so
  // duplexUnit and feederLoaded must both flip between the two.
  Bytes reply = {0x80, 0x01, 0xAA, 0, 0, 0, 0, 0, 0, 0x55};
  ASSERT_EQ(hv::DecodeCondition(reply, &c), 1);
  EXPECT_TRUE(c.duplexUnit);
  EXPECT_TRUE(c.feederLoaded);
  EXPECT_FALSE(c.paperJam);
  // Index 9 is the last of the ten bytes, so the raw copy has to reach the end of the reply.
  EXPECT_EQ(c.raw[9], 0x55);

  // The neighbouring bits mean nothing.
  reply = {0x7F, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0};
  // The same struct is decoded into again, so flags set by the first reply must be cleared, not
  // just left unset.
  ASSERT_EQ(hv::DecodeCondition(reply, &c), 1);
  EXPECT_FALSE(c.duplexUnit);
  EXPECT_FALSE(c.feederLoaded);
  EXPECT_TRUE(c.paperJam);

  EXPECT_EQ(hv::DecodeCondition(Bytes(9, 0), &c), 0);
  EXPECT_EQ(hv::DecodeCondition(Bytes(11, 0), &c), 0);
}

TEST(DeviceReplies, GeometryIsLittleEndianAndExactlyEightBytes) {
  hv::ScanGeometry g{};
  // Raw pixels, raw lines, image pixels, image lines, low byte first: 00 0A is 0x0A00 = 2560,
  // where the other order would give 10. FF FF must come out as 65535, not -1.
  ASSERT_EQ(hv::DecodeGeometry(Bytes{0x00, 0x0A, 0xB4, 0x0D, 0xB0, 0x09, 0xFF, 0xFF}, &g), 1);
  EXPECT_EQ(g.rawPixelsPerLine, 2560);
  EXPECT_EQ(g.rawLines, 3508);
  EXPECT_EQ(g.imagePixelsPerLine, 2480);
  EXPECT_EQ(g.imageLines, 65535);
  EXPECT_EQ(hv::DecodeGeometry(Bytes(7, 1), &g), 0);
  EXPECT_EQ(hv::DecodeGeometry(Bytes(9, 1), &g), 0);
  EXPECT_EQ(g.rawPixelsPerLine, 2560) << "a refused reply leaves the last geometry";
}

TEST(DeviceReplies, ReadHeaderNeverAnnouncesMoreThanFits) {
  // A header is a status byte, a 16-bit length with the low byte first, and two bytes that do not
  // affect the result. The length must fit both wanted and room: 101 fails against wanted 100, and
  // 100 fails against room 99. A nonzero status wins over the length check, so 0xFFFF there is no
  // fault. Lengths of 0x8000 and up must be compared unsigned.
  struct Case {
    const char* name;
    Bytes header;
    uint32_t wanted;
    size_t room;
    int result;
    int fault;
    uint16_t length;
  } cases[] = {
      {"exact", {0, 0x64, 0x00, 0xEE, 0xEE}, 100, 100, hv::ReadHeaderData, hv::ReadFaultNone, 100},
      {"fewer than asked", {0, 0x20, 0x00, 0, 0}, 100, 4096, hv::ReadHeaderData, hv::ReadFaultNone, 32},
      {"largest", {0, 0xFF, 0xFF, 0, 0}, 65535, 65535, hv::ReadHeaderData, hv::ReadFaultNone, 65535},
      {"one more than asked", {0, 0x65, 0x00, 0, 0}, 100, 4096, hv::ReadHeaderFailed, hv::ReadFaultOverlong, 101},
      {"more than the buffer", {0, 0x64, 0x00, 0, 0}, 200, 99, hv::ReadHeaderFailed, hv::ReadFaultOverlong, 100},
      {"high byte set", {0, 0x00, 0x80, 0, 0}, 0x7FFF, 65535, hv::ReadHeaderFailed, hv::ReadFaultOverlong, 0x8000},
      {"zero length", {0, 0, 0, 0, 0}, 100, 100, hv::ReadHeaderFailed, hv::ReadFaultEmpty, 0},
      {"device status", {1, 0xFF, 0xFF, 0, 0}, 100, 100, hv::ReadHeaderNoData, hv::ReadFaultNone, 0xFFFF},
      {"four bytes", {0, 0x10, 0, 0}, 100, 100, hv::ReadHeaderFailed, hv::ReadFaultShort, 0},
      {"six bytes", {0, 0x10, 0, 0, 0, 0}, 100, 100, hv::ReadHeaderFailed, hv::ReadFaultShort, 0},
      {"empty", {}, 100, 100, hv::ReadHeaderFailed, hv::ReadFaultShort, 0},
  };
  for (const Case& c : cases) {
    hv::ReadHeader h{};
    EXPECT_EQ(hv::DecodeReadHeader(c.header, c.wanted, c.room, &h), c.result) << c.name;
    EXPECT_EQ(h.fault, c.fault) << c.name;
    // The announced length is reported even when refused, as with 101 for an overlong reply. It
    // stays 0 when the header is not five bytes.
    EXPECT_EQ(h.length, c.length) << c.name;
  }
  // The header itself is valid here, one byte wanted and one byte of room, so only the missing
  // output makes it fail.
  EXPECT_EQ(hv::DecodeReadHeader(Bytes{0, 1, 0, 0, 0}, 1, 1, nullptr), hv::ReadHeaderFailed);
}

TEST(DeviceReplies, PushStateAndAcceptance) {
  // Both decoders read the same reply but agree on little: only a single byte 1 counts as
  // accepted, while the push state falls back to waiting for an unknown value or a wrong length.
  // So {2, 2} is not a pressed start button.
  struct {
    Bytes reply;
    int state;
    int accepted;
  } cases[] = {{{0}, hv::PushWaiting, 0},      {{1}, hv::PushOtherState1, 1}, {{2}, hv::PushStartPressed, 0},
               {{3}, hv::PushOtherState3, 0},  {{4}, hv::PushWaiting, 0},     {{0xFF}, hv::PushWaiting, 0},
               {{}, hv::PushWaiting, 0},       {{2, 2}, hv::PushWaiting, 0},  {{1, 1}, hv::PushWaiting, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(hv::DecodePushState(c.reply), c.state) << testing::PrintToString(c.reply);
    EXPECT_EQ(hv::DecodeAccepted(c.reply), c.accepted) << testing::PrintToString(c.reply);
  }
}

}  // namespace
