// The scanner's 64-byte command blocks: one builder per operation, the parameter block of a
// scan, and the fixed reply length of every opcode. Builders only; sending is the transport's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

inline constexpr size_t kCommandBlockBytes = 64;
inline constexpr size_t kCommandPayloadOffset = 6;

struct CommandBlock {
  uint8_t bytes[kCommandBlockBytes];
};
static_assert(sizeof(CommandBlock) == kCommandBlockBytes, "a command block is 64 bytes on the wire");

enum Opcode : uint8_t {
  CMD_START_SCAN = 0x08,
  CMD_GET_STATUS = 0x09,
  CMD_ABORT_SCAN = 0x0A,
  CMD_GET_GEOMETRY = 0x0B,
  CMD_SET_PARAMS = 0x0C,
  CMD_GET_CONDITION = 0x0D,
  CMD_READ_DATA = 0x0E,
  CMD_PUSH_POLL = 0x0F,
  CMD_PUSH_ARM = 0x10,
  CMD_PUSH_RELEASE = 0x11,
};

// Per opcode: the count byte at offset 2 and the bytes the device answers with. For
// CMD_READ_DATA the reply length is that of its header; the data it announces follows.
struct CommandInfo {
  uint8_t opcode;
  uint8_t countByte;
  uint8_t replyBytes;
};

inline constexpr CommandInfo kCommandTable[] = {
    {CMD_START_SCAN, 0x04, 0},    {CMD_GET_STATUS, 0x01, 1},     {CMD_ABORT_SCAN, 0x00, 0},
    {CMD_GET_GEOMETRY, 0x08, 8},  {CMD_SET_PARAMS, 0x0D, 0},     {CMD_GET_CONDITION, 0x0A, 10},
    {CMD_READ_DATA, 0x04, 5},     {CMD_PUSH_POLL, 0x01, 1},      {CMD_PUSH_ARM, 0x01, 1},
    {CMD_PUSH_RELEASE, 0x01, 1},
};

// The table entry of an opcode, or nullptr for one the device does not know.
constexpr const CommandInfo* FindCommand(uint8_t opcode) {
  for (const CommandInfo& c : kCommandTable)
    if (c.opcode == opcode) return &c;
  return nullptr;
}

// Bytes of the fixed reply of an opcode (0 for commands without a reply); -1 for an unknown one.
constexpr int ReplyLength(uint8_t opcode) {
  const CommandInfo* c = FindCommand(opcode);
  return c ? c->replyBytes : -1;
}

// Parameter block of CMD_SET_PARAMS, in host form; StoreScanParams gives its 13 wire bytes.
inline constexpr size_t kScanParamsBytes = 13;
static_assert(kCommandPayloadOffset + kScanParamsBytes <= kCommandBlockBytes);

enum ResolutionCode : uint8_t { Resolution150 = 0, Resolution300 = 1, Resolution600 = 2, ResolutionPrescan = 0xFF };
enum ModeCode : uint8_t { ModeText = 0, ModeBwPhoto = 1, ModeGrey = 2, ModeColour = 3 };
enum SourceCode : uint8_t { SourceFlatbed = 0, SourceFeeder = 1, SourceFeederDuplex = 2 };
inline constexpr uint8_t kBrightnessNeutral = 5;
inline constexpr uint8_t kNoPaperCode = 0xFF;

struct ScanParams {
  uint8_t resolutionCode;
  uint8_t modeCode;
  uint8_t brightnessCode;  // 1..9
  uint8_t paperCode;
  uint16_t left;  // 1/600 inch from the top-left corner of the glass
  uint16_t top;
  uint16_t width;
  uint16_t length;
  uint8_t source;
};

// The prescan's fixed block: the whole glass, full colour, neutral brightness, from the flatbed.
inline constexpr ScanParams kPrescanParams = {ResolutionPrescan, ModeColour, kBrightnessNeutral, kNoPaperCode,
                                              0, 0, 7016, 10200, SourceFlatbed};

void StoreScanParams(const ScanParams& params, std::span<uint8_t, kScanParamsBytes> out);
ScanParams LoadScanParams(std::span<const uint8_t, kScanParamsBytes> in);

// Largest byte count one CMD_READ_DATA may ask for.
inline constexpr uint32_t kMaxReadBytes = 65535;

CommandBlock BuildStartScan(uint32_t totalRawBytes);
CommandBlock BuildGetStatus();
CommandBlock BuildAbortScan();
CommandBlock BuildGetGeometry();
CommandBlock BuildSetParams(const ScanParams& params);
CommandBlock BuildGetCondition();
// 1 and the block in *out for 1 <= wanted <= kMaxReadBytes; 0 otherwise, so nothing is sent.
int BuildReadData(uint32_t wanted, CommandBlock* out);
CommandBlock BuildPushPoll(bool duplex);
CommandBlock BuildPushArm();
CommandBlock BuildPushRelease();

}  // namespace hv
