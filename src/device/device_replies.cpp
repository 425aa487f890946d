// Reply decoding: size first, then only the fields the data source uses.
#include "device/device_replies.h"

#include <cstring>

#include "common/bytes.h"

namespace hv {

// Turns raw reply bytes into states, flags and lengths for the layers above. Each decoder compares
// the span's size with the fixed reply length before it reads a byte, so the indexing stays in
// bounds. Where a decoder has an output pointer, a null one fails the call.
int DecodeStatus(std::span<const uint8_t> reply, int* state) {
  if (!state || reply.size() != kStatusReplyBytes) return 0;
  *state = reply[0] <= DeviceBusy ? int(reply[0]) : DeviceReady;
  return 1;
}

int DecodeCondition(std::span<const uint8_t> reply, DeviceCondition* out) {
  if (!out || reply.size() != kConditionReplyBytes) return 0;
  memcpy(out->raw, reply.data(), kConditionReplyBytes);
  out->duplexUnit = (reply[0] & 0x80) != 0;
  out->feederLoaded = (reply[1] & 0x01) != 0;
  out->paperJam = (reply[1] & 0x02) != 0;
  return 1;
}

int DecodeGeometry(std::span<const uint8_t> reply, ScanGeometry* out) {
  if (!out || reply.size() != kGeometryReplyBytes) return 0;
  const uint8_t* p = reply.data();
  out->rawPixelsPerLine = LoadLe16(p);
  out->rawLines = LoadLe16(p + 2);
  out->imagePixelsPerLine = LoadLe16(p + 4);
  out->imageLines = LoadLe16(p + 6);
  return 1;
}

int DecodeReadHeader(std::span<const uint8_t> header, uint32_t wanted, size_t room, ReadHeader* out) {
  if (!out) return ReadHeaderFailed;
  *out = ReadHeader{};
  if (header.size() != kReadHeaderBytes) {
    out->fault = ReadFaultShort;
    return ReadHeaderFailed;
  }
  out->status = header[0];
  out->length = LoadLe16(&header[1]);
  // Tested before the length: a non-zero status with length 0 means no data, not ReadFaultEmpty.
  if (out->status != 0) return ReadHeaderNoData;
  if (out->length == 0) {
    out->fault = ReadFaultEmpty;
    return ReadHeaderFailed;
  }
  // Both limits count: with 1000 bytes wanted and room for 800, a length of 900 is overlong.
  if (out->length > wanted || out->length > room) {
    out->fault = ReadFaultOverlong;
    return ReadHeaderFailed;
  }
  return ReadHeaderData;
}

int DecodePushState(std::span<const uint8_t> reply) {
  if (reply.size() != kPushReplyBytes) return PushWaiting;
  uint8_t v = reply[0];
  return v >= PushOtherState1 && v <= PushOtherState3 ? int(v) : PushWaiting;
}

int DecodeAccepted(std::span<const uint8_t> reply) {
  return reply.size() == kPushReplyBytes && reply[0] == 1 ? 1 : 0;
}

}  // namespace hv
