// Connection frames: a 0x04 mark, a frame type and one argument byte (NET_OPEN carries two).
#include "device/net_frames.h"

#include "common/bytes.h"
#include "device/device_ids.h"

namespace hv {

namespace {

// Builds and checks the small frames that open and close a network connection. The parsers accept
// a frame only at its exact size and with the right mark and type, and only then does its argument
// byte decide the result.
constexpr uint8_t kFrameMark = 0x04;
enum FrameType : uint8_t { NetHello = 0x00, NetOpen = 0x01, NetAccept = 0x02, NetClose = 0x03 };

}  // namespace

int ParseNetHello(std::span<const uint8_t> frame) {
  // The size test comes first so that a short frame is never indexed.
  if (frame.size() != kNetHelloBytes || frame[0] != kFrameMark || frame[1] != NetHello) return HelloBad;
  if (frame[2] == 0x00) return HelloReady;
  if (frame[2] == 0x01) return HelloBusy;
  return HelloBad;
}

std::array<uint8_t, kNetOpenBytes> BuildNetOpen() {
  std::array<uint8_t, kNetOpenBytes> f{kFrameMark, NetOpen, 0x00, 0, 0};
  // Big-endian, unlike the command blocks: 0x2337 goes out as 23 37.
  StoreBe16(&f[3], ScannerProductId);
  return f;
}

int ParseNetAccept(std::span<const uint8_t> frame) {
  return frame.size() == kNetAcceptBytes && frame[0] == kFrameMark && frame[1] == NetAccept && frame[2] == 0x00;
}

std::array<uint8_t, kNetCloseBytes> BuildNetClose() { return {kFrameMark, NetClose, 0x00}; }

}  // namespace hv
