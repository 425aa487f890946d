// Command block layouts byte for byte, the reply-length table and the parameter block.
#include <gtest/gtest.h>

#include <vector>

#include "device/command_blocks.h"

namespace {

using hv::CommandBlock;

std::vector<uint8_t> Bytes(const CommandBlock& b) { return {b.bytes, b.bytes + sizeof b.bytes}; }

// The expected block: the given leading bytes, zeros up to 64.
std::vector<uint8_t> Expect(std::vector<uint8_t> head) {
  // Bytes() takes its length from the array and this from the constant, so the two must agree or
  // the vectors differ in size.
  head.resize(hv::kCommandBlockBytes, 0);
  return head;
}

CommandBlock ReadBlock(uint32_t wanted) {
  CommandBlock b{};
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper has to
  // return a block.
  EXPECT_EQ(hv::BuildReadData(wanted, &b), 1);
  return b;
}

TEST(CommandBlocks, EveryOpcodeHasItsExactLayout) {
  // No two fields share a value, so swapped fields show up in the bytes. The parameters start at
  // byte 6 and the 16-bit ones go low byte first: left 600 is 0x0258 and becomes 58 02, width 5100
  // is 0x13EC and becomes EC 13.
  const hv::ScanParams grey300 = {hv::Resolution300, hv::ModeGrey, 7, 4, 600, 1200, 5100, 6600, hv::SourceFeeder};
  struct Case {
    const char* name;
    CommandBlock block;
    std::vector<uint8_t> head;
  } cases[] = {
      {"start scan", hv::BuildStartScan(1087480), {0x03, 0x08, 0x04, 0, 0, 0, 0xF8, 0x97, 0x10, 0x00, 0x01}},
      {"start scan, top byte", hv::BuildStartScan(0xA1B2C3D4), {0x03, 0x08, 0x04, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 0x01}},
      {"status", hv::BuildGetStatus(), {0x03, 0x09, 0x01}},
      {"abort", hv::BuildAbortScan(), {0x03, 0x0A, 0x00}},
      {"geometry", hv::BuildGetGeometry(), {0x03, 0x0B, 0x08}},
      {"set params", hv::BuildSetParams(grey300),
       {0x03, 0x0C, 0x0D, 0, 0, 0, 0x01, 0x02, 0x07, 0x04, 0x58, 0x02, 0xB0, 0x04, 0xEC, 0x13, 0xC8, 0x19, 0x01}},
      {"condition", hv::BuildGetCondition(), {0x03, 0x0D, 0x0A}},
      {"read 1", ReadBlock(1), {0x03, 0x0E, 0x04, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}},
      {"read 65535", ReadBlock(65535), {0x03, 0x0E, 0x04, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x00}},
      {"push poll duplex", hv::BuildPushPoll(true), {0x03, 0x0F, 0x01, 0, 0, 0, 0x01}},
      {"push poll simplex", hv::BuildPushPoll(false), {0x03, 0x0F, 0x01}},
      {"push arm", hv::BuildPushArm(), {0x03, 0x10, 0x01, 0, 0, 0, 0x02}},
      {"push release", hv::BuildPushRelease(), {0x03, 0x11, 0x01}},
  };
  // The compare covers the full 64 bytes, so a stray byte behind the parameters fails as well.
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.block), Expect(c.head)) << c.name;
}

TEST(CommandBlocks, PrescanBlockIsTheWholeGlassInColour) {
  // Left and top are zero, width is 0x1B68 = 7016 and length 0x27D8 = 10200. The last byte, 0x00,
  // is the source.
  EXPECT_EQ(Bytes(hv::BuildSetParams(hv::kPrescanParams)),
            Expect({0x03, 0x0C, 0x0D, 0, 0, 0, 0xFF, 0x03, 0x05, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x68, 0x1B, 0xD8,
                    0x27, 0x00}));
}

TEST(CommandBlocks, ParamsSurviveTheWireForm) {
  // 0xFFFF and 0x8000 have the top bit set, so a load that went through a signed type would show.
  const hv::ScanParams p = {hv::Resolution600, hv::ModeText, 9, 0x16, 0xFFFF, 0x0102, 0x8000, 7, hv::SourceFeederDuplex};
  uint8_t wire[hv::kScanParamsBytes];
  hv::StoreScanParams(p, wire);
  hv::ScanParams q = hv::LoadScanParams(wire);
  EXPECT_EQ(q.resolutionCode, p.resolutionCode);
  EXPECT_EQ(q.modeCode, p.modeCode);
  EXPECT_EQ(q.brightnessCode, p.brightnessCode);
  EXPECT_EQ(q.paperCode, p.paperCode);
  EXPECT_EQ(q.left, p.left);
  EXPECT_EQ(q.top, p.top);
  EXPECT_EQ(q.width, p.width);
  EXPECT_EQ(q.length, p.length);
  EXPECT_EQ(q.source, p.source);
}

TEST(CommandBlocks, ReadDataRefusesCountsOutsideOneToMax) {
  // Zero is below the range. 65536 is the first count that needs more than 16 bits; cut to 16 it
  // would turn into 0.
  for (uint32_t wanted : {0u, 65536u, 0xFFFFFFFFu}) {
    CommandBlock b{};
    // The marker proves that the refusal comes before the first write to the block.
    b.bytes[0] = 0xEE;
    EXPECT_EQ(hv::BuildReadData(wanted, &b), 0) << wanted;
    EXPECT_EQ(b.bytes[0], 0xEE) << "a refused block is not built";
  }
  EXPECT_EQ(hv::BuildReadData(100, nullptr), 0);
}

TEST(CommandBlocks, ReplyLengthsPerOpcode) {
  struct {
    uint8_t opcode;
    // A signed type, because -1 marks an unknown opcode while 0 is a known command without a
    // reply. 0x07 and 0x12 lie just outside the known range 0x08 to 0x11. The 5 for a read is the
    // header alone, the size DecodeReadHeader insists on.
    int reply;
  } cases[] = {{hv::CMD_START_SCAN, 0}, {hv::CMD_GET_STATUS, 1},     {hv::CMD_ABORT_SCAN, 0},
               {hv::CMD_GET_GEOMETRY, 8}, {hv::CMD_SET_PARAMS, 0},  {hv::CMD_GET_CONDITION, 10},
               {hv::CMD_READ_DATA, 5},   {hv::CMD_PUSH_POLL, 1},     {hv::CMD_PUSH_ARM, 1},
               {hv::CMD_PUSH_RELEASE, 1}, {0x07, -1}, {0x12, -1}, {0x00, -1}};
  // The cast makes a failure print a number; a uint8_t would be streamed as a character.
  for (auto c : cases) EXPECT_EQ(hv::ReplyLength(c.opcode), c.reply) << int(c.opcode);
  static_assert(hv::ReplyLength(hv::CMD_GET_CONDITION) == 10, "usable at compile time for buffer sizes");
}

}  // namespace
