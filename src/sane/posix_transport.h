// The TCP channel to the scanner on POSIX systems, the twin of the data source's Win32
// transport: the same greeting, open request, acceptance and close frames, the same settle
// delay around connections, a connect bounded by the time-out (non-blocking), and one deadline
// for each whole exchange (the block and every byte of its replies).
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace hv::sane {

// OpenChannel results, those of the data source's OpenScanner.
inline constexpr int kChannelUnreachable = 0, kChannelOpen = 1, kChannelBusy = 2;

struct DeviceChannel {
  int fd = -1;
  uint32_t timeoutMs = 100000;
  uint64_t exchangeStartMs = 0;   // when the current exchange's block went out
  bool blockUnanswered = false;   // the last block was one the device does not answer
  const std::atomic<int>* cancel = nullptr;  // non-zero stops a waiting exchange
  bool cancelled = false;         // the last failure was a stop through `cancel`
  bool timedOut = false;          // the last failure was the time-out
};

// Connects, reads the greeting, sends the open request and takes the acceptance, all within
// the channel's time-out: kChannelOpen, kChannelBusy (the device greeted busy) or
// kChannelUnreachable.
int OpenChannel(DeviceChannel* channel, const sockaddr_in& address);
// Sends the close frame (after the settle delay when the last block was unanswered) and
// closes; nothing when the channel is closed.
void CloseChannel(DeviceChannel* channel);

// The exchange rule: a 64-byte block, then each of its replies in full, all within
// timeoutMs of the block. 1 when everything moved, else 0 (peer closed, error, time-out,
// cancel). A failed exchange leaves the stream out of step: the caller closes the channel.
int SendBlock(DeviceChannel* channel, const uint8_t* block, size_t length);
int ReceiveReply(DeviceChannel* channel, uint8_t* buffer, size_t length);

// Milliseconds of a monotonic clock.
uint64_t MonotonicMs();

}  // namespace hv::sane
