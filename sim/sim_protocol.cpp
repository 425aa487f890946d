// Command-block decoding and hex helpers of the simulated device.
#include "sim_protocol.h"

namespace hv::sim {

// Decodes the 64-byte blocks a client sends and converts bytes to and from hex text. ParseBlock
// looks up the table entry through FindOpcode, and BlockName reads only what ParseBlock stored, so
// it needs a parsed Block. None of the functions keeps state.
const OpcodeInfo* FindOpcode(uint8_t opcode) {
  for (const OpcodeInfo& o : kOpcodes)
    if (o.opcode == opcode) return &o;
  return nullptr;
}

int ParseBlock(std::span<const uint8_t, kBlockSize> bytes, Block* out) {
  Block b;
  b.opcode = bytes[1];
  b.countByte = bytes[2];
  b.markerOk = bytes[0] == kBlockMarker;
  b.info = b.markerOk ? FindOpcode(b.opcode) : nullptr;
  b.headerOk = b.info && b.countByte == b.info->countByte && bytes[3] == 0 && bytes[4] == 0 &&
               bytes[5] == 0;
  // Points into the caller's bytes without copying them, so payload may be used only while that
  // buffer stays in place.
  b.payload = bytes.data() + 6;
  *out = b;
  return b.info ? 1 : 0;
}

const char* BlockName(const Block& b) {
  if (!b.markerOk) return "BAD_BLOCK";
  return b.info ? b.info->name : "CMD_UNKNOWN";
}

size_t HexText(std::span<const uint8_t> bytes, std::span<char> out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (out.size() < bytes.size() * 2 + 1) return 0;
  size_t n = 0;
  for (uint8_t v : bytes) {
    out[n++] = kDigits[v >> 4];
    out[n++] = kDigits[v & 15];
  }
  out[n] = 0;
  return n;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int ParseHex(const char* text, std::span<uint8_t> out) {
  size_t n = 0;
  for (const char* p = text; *p; p += 2) {
    int hi = HexDigit(p[0]);
    // Catches an odd digit count before the step of two could jump over the terminator.
    if (hi < 0 || !p[1]) return -1;
    int lo = HexDigit(p[1]);
    if (lo < 0 || n >= out.size()) return -1;
    out[n++] = uint8_t(hi << 4 | lo);
  }
  return int(n);
}

}  // namespace hv::sim
