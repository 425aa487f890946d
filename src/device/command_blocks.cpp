// Command block builders: every block starts from zeros, the opcode's table entry supplies the
// count byte, and multi-byte payload numbers are little-endian.
#include "device/command_blocks.h"

#include "common/bytes.h"

namespace hv {

namespace {

// Turns each scanner operation into a block ready to send. Block lays down the mark, the opcode
// and the count byte; builders with arguments then fill in bytes through Payload, and the rest
// return the block as it stands. Bytes 3 to 5 stay zero in every block.
constexpr uint8_t kBlockMark = 0x03;
constexpr uint8_t kPushArmMode = 0x02;
constexpr uint8_t kStartScanFlag = 0x01;

// The opcode needs a row in kCommandTable: the result of FindCommand is dereferenced without a
// null test.
CommandBlock Block(uint8_t opcode) {
  CommandBlock b{};
  b.bytes[0] = kBlockMark;
  b.bytes[1] = opcode;
  b.bytes[2] = FindCommand(opcode)->countByte;
  return b;
}

uint8_t* Payload(CommandBlock& b) { return b.bytes + kCommandPayloadOffset; }

}  // namespace

// These offsets must match LoadScanParams. The prescan width 7016 (0x1B68), for example, is stored
// as 68 1B at offsets 8 and 9.
void StoreScanParams(const ScanParams& p, std::span<uint8_t, kScanParamsBytes> out) {
  out[0] = p.resolutionCode;
  out[1] = p.modeCode;
  out[2] = p.brightnessCode;
  out[3] = p.paperCode;
  StoreLe16(&out[4], p.left);
  StoreLe16(&out[6], p.top);
  StoreLe16(&out[8], p.width);
  StoreLe16(&out[10], p.length);
  out[12] = p.source;
}

ScanParams LoadScanParams(std::span<const uint8_t, kScanParamsBytes> in) {
  ScanParams p{};
  p.resolutionCode = in[0];
  p.modeCode = in[1];
  p.brightnessCode = in[2];
  p.paperCode = in[3];
  p.left = LoadLe16(&in[4]);
  p.top = LoadLe16(&in[6]);
  p.width = LoadLe16(&in[8]);
  p.length = LoadLe16(&in[10]);
  p.source = in[12];
  return p;
}

CommandBlock BuildStartScan(uint32_t totalRawBytes) {
  CommandBlock b = Block(CMD_START_SCAN);
  StoreLe32(Payload(b), totalRawBytes);
  // The total fills payload bytes 0 to 3, so the flag lands at block offset 10.
  Payload(b)[4] = kStartScanFlag;
  return b;
}

CommandBlock BuildGetStatus() { return Block(CMD_GET_STATUS); }
CommandBlock BuildAbortScan() { return Block(CMD_ABORT_SCAN); }
CommandBlock BuildGetGeometry() { return Block(CMD_GET_GEOMETRY); }
CommandBlock BuildGetCondition() { return Block(CMD_GET_CONDITION); }
CommandBlock BuildPushArm() {
  CommandBlock b = Block(CMD_PUSH_ARM);
  Payload(b)[0] = kPushArmMode;
  return b;
}
CommandBlock BuildPushRelease() { return Block(CMD_PUSH_RELEASE); }

CommandBlock BuildSetParams(const ScanParams& params) {
  CommandBlock b = Block(CMD_SET_PARAMS);
  StoreScanParams(params, std::span<uint8_t, kScanParamsBytes>(Payload(b), kScanParamsBytes));
  return b;
}

int BuildReadData(uint32_t wanted, CommandBlock* out) {
  // A refused count leaves *out untouched. The upper limit, 65535, is also the most that the
  // 16-bit length in the reply header can announce.
  if (!out || wanted == 0 || wanted > kMaxReadBytes) return 0;
  *out = Block(CMD_READ_DATA);
  StoreLe32(Payload(*out), wanted);
  return 1;
}

CommandBlock BuildPushPoll(bool duplex) {
  CommandBlock b = Block(CMD_PUSH_POLL);
  Payload(b)[0] = duplex ? 1 : 0;
  return b;
}

}  // namespace hv
