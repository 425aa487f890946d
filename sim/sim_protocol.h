// The device's side of the wire: connection frames, command-block layout, opcode table and the
// reply sizes the simulated scanner answers with.  Written for the simulator alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv::sim {

constexpr uint16_t kProductId = 0x2337;
constexpr const char* kProductIdText = "9015";
constexpr uint16_t kScanPort = 4567;
constexpr uint16_t kAnnouncePort = 4568;
constexpr uint16_t kAnswerPort = 4569;

constexpr size_t kBlockSize = 64;
constexpr uint8_t kBlockMarker = 0x03;
constexpr uint8_t kFrameMarker = 0x04;
constexpr size_t kFrameSize = 3;
constexpr size_t kOpenFrameSize = 5;
constexpr size_t kParamsSize = 13;
constexpr size_t kGeometrySize = 8;
constexpr size_t kConditionSize = 10;
constexpr size_t kReadHeaderSize = 5;
constexpr uint32_t kReadMax = 65535;

constexpr uint8_t kHelloReady[kFrameSize] = {0x04, 0x00, 0x00};
constexpr uint8_t kHelloBusy[kFrameSize] = {0x04, 0x00, 0x01};
constexpr uint8_t kOpenFrame[kOpenFrameSize] = {0x04, 0x01, 0x00, 0x23, 0x37};
constexpr uint8_t kAcceptFrame[kFrameSize] = {0x04, 0x02, 0x00};
constexpr uint8_t kCloseFrame[kFrameSize] = {0x04, 0x03, 0x00};

enum Opcode : uint8_t {
  kStartScan = 0x08,
  kGetStatus = 0x09,
  kAbortScan = 0x0A,
  kGetGeometry = 0x0B,
  kSetParams = 0x0C,
  kGetCondition = 0x0D,
  kReadData = 0x0E,
  kPushPoll = 0x0F,
  kPushArm = 0x10,
  kPushRelease = 0x11,
};

struct OpcodeInfo {
  uint8_t opcode;
  uint8_t countByte;      // the value a well-formed block carries at offset 2
  uint8_t replyLength;    // fixed reply bytes (READ_DATA: its header; data follow)
  const char* name;       // the name used in the command log
};

constexpr OpcodeInfo kOpcodes[] = {
    {kStartScan, 0x04, 0, "CMD_START_SCAN"},
    {kGetStatus, 0x01, 1, "CMD_GET_STATUS"},
    {kAbortScan, 0x00, 0, "CMD_ABORT_SCAN"},
    {kGetGeometry, 0x08, kGeometrySize, "CMD_GET_GEOMETRY"},
    {kSetParams, 0x0D, 0, "CMD_SET_PARAMS"},
    {kGetCondition, 0x0A, kConditionSize, "CMD_GET_CONDITION"},
    {kReadData, 0x04, kReadHeaderSize, "CMD_READ_DATA"},
    {kPushPoll, 0x01, 1, "CMD_PUSH_POLL"},
    {kPushArm, 0x01, 1, "CMD_PUSH_ARM"},
    {kPushRelease, 0x01, 1, "CMD_PUSH_RELEASE"},
};

// nullptr for an opcode the device does not know.
const OpcodeInfo* FindOpcode(uint8_t opcode);

// One received 64-byte block, decoded as far as the device looks at it.
struct Block {
  uint8_t opcode = 0;
  uint8_t countByte = 0;
  const OpcodeInfo* info = nullptr;  // nullptr: unknown opcode
  bool markerOk = false;             // byte 0 is 0x03
  bool headerOk = false;             // marker, count byte as the table says, bytes 3..5 zero
  const uint8_t* payload = nullptr;  // offset 6 of the block, 58 bytes
};

// 1 when the block carries the marker and a known opcode (it may still be ill-formed in its
// count byte, see headerOk); 0 otherwise (out is filled either way).
int ParseBlock(std::span<const uint8_t, kBlockSize> bytes, Block* out);

// Name used in the log for a block: the opcode's name, "CMD_UNKNOWN" or "BAD_BLOCK".
const char* BlockName(const Block& b);

// Writes bytes as lower-case hex (no separators) plus a terminating zero into out; returns the
// number of characters written, or 0 when out is too small.
size_t HexText(std::span<const uint8_t> bytes, std::span<char> out);

// Parses hex text (even number of digits, no separators) into out; returns the byte count or
// -1 on a bad digit, an odd length or a too-small buffer.
int ParseHex(const char* text, std::span<uint8_t> out);

}  // namespace hv::sim
