// The TCP connection frames exchanged before command blocks flow: greeting, open request,
// acceptance and close. Builders and parsers only; the sockets are the transport's.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

inline constexpr size_t kNetHelloBytes = 3;
inline constexpr size_t kNetOpenBytes = 5;
inline constexpr size_t kNetAcceptBytes = 3;
inline constexpr size_t kNetCloseBytes = 3;

// Results of ParseNetHello, matching OpenScanner's 1 (open) and 2 (busy).
enum HelloResult : int { HelloBad = 0, HelloReady = 1, HelloBusy = 2 };

int ParseNetHello(std::span<const uint8_t> frame);
// NET_OPEN with the scanner's product id, high byte first.
std::array<uint8_t, kNetOpenBytes> BuildNetOpen();
// 1 when the frame is exactly NET_ACCEPT, else 0.
int ParseNetAccept(std::span<const uint8_t> frame);
std::array<uint8_t, kNetCloseBytes> BuildNetClose();

}  // namespace hv
