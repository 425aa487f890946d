// Decoders for the device's fixed-length replies. Replies are outside input: each decoder takes
// exactly the bytes that were received and returns 0 for a reply of the wrong size, so a short
// read can never be decoded from stale buffer contents.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

inline constexpr size_t kStatusReplyBytes = 1;
inline constexpr size_t kGeometryReplyBytes = 8;
inline constexpr size_t kConditionReplyBytes = 10;
inline constexpr size_t kReadHeaderBytes = 5;
inline constexpr size_t kPushReplyBytes = 1;

// Device state from the status byte; values above 3 count as ready.
enum DeviceState : int { DeviceReady = 0, DeviceJam = 1, DeviceError = 2, DeviceBusy = 3 };

// 1 and the state in *state; 0 for a reply that is not one byte.
int DecodeStatus(std::span<const uint8_t> reply, int* state);

struct DeviceCondition {
  uint8_t raw[kConditionReplyBytes];  // the bytes as received; only the three bits below are defined
  bool duplexUnit;                    // byte 0 bit 7
  bool feederLoaded;                  // byte 1 bit 0: a document lies in the feeder
  bool paperJam;                      // byte 1 bit 1
};

int DecodeCondition(std::span<const uint8_t> reply, DeviceCondition* out);

// Reply of CMD_GET_GEOMETRY; the same four 16-bit fields as on the wire.
struct ScanGeometry {
  uint16_t rawPixelsPerLine;
  uint16_t rawLines;
  uint16_t imagePixelsPerLine;
  uint16_t imageLines;
};
static_assert(sizeof(ScanGeometry) == kGeometryReplyBytes);

// Decodes the fields only; whether they make a usable scan is CheckGeometry's question.
int DecodeGeometry(std::span<const uint8_t> reply, ScanGeometry* out);

// CMD_READ_DATA header. Results of DecodeReadHeader:
enum ReadHeaderResult : int {
  ReadHeaderFailed = 0,  // the exchange failed: see ReadHeader::fault; read nothing more
  ReadHeaderData = 1,    // status 0: exactly `length` bytes follow, and they fit what was asked
  ReadHeaderNoData = 2,  // non-zero status: no data follows
};
enum ReadHeaderFault : int {
  ReadFaultNone = 0,
  ReadFaultShort = 1,     // not a 5-byte header
  ReadFaultEmpty = 2,     // status 0 with length 0
  ReadFaultOverlong = 3,  // length above the bytes asked for or the room in the caller's buffer
};
struct ReadHeader {
  uint8_t status;
  uint16_t length;
  int fault;  // ReadHeaderFault
};

// `wanted` is the byte count the CMD_READ_DATA block asked for and `room` the size of the buffer
// the data will be read into; a length above either is a failed exchange, never a read.
int DecodeReadHeader(std::span<const uint8_t> header, uint32_t wanted, size_t room, ReadHeader* out);

enum PushState : int { PushWaiting = 0, PushOtherState1 = 1, PushStartPressed = 2, PushOtherState3 = 3 };

// The push state 1, 2 or 3 of a CMD_PUSH_POLL reply; 0 for any other value or a wrong-sized reply.
int DecodePushState(std::span<const uint8_t> reply);

// 1 when a CMD_PUSH_ARM or CMD_PUSH_RELEASE reply is the single byte 1, else 0.
int DecodeAccepted(std::span<const uint8_t> reply);

}  // namespace hv
