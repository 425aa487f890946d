// POSIX sockets under the device exchange rule.
#include "sane/posix_transport.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "device/net_frames.h"
#include "sane/debug_log.h"

namespace hv::sane {

namespace {

constexpr uint32_t kSettleDelayMs = 250;
// How often a waiting exchange looks at the cancel flag.
constexpr int kWaitSliceMs = 50;

// The device turns away, as busy, a connection that arrives before it has let go of the
// last one this process closed: a new connection waits until the settle delay has passed.
std::atomic<uint64_t> lastCloseMs{0};

void SleepMs(uint32_t ms) {
  timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void SettleAfterClose() {
  const uint64_t closed = lastCloseMs.load();
  if (closed == 0) return;
  const uint64_t since = MonotonicMs() - closed;
  if (since < kSettleDelayMs) SleepMs(uint32_t(kSettleDelayMs - since));
}

// Waits for the socket within the deadline, in slices short enough for the cancel flag:
// 1 ready, 0 the time-out, an error or a cancel.
int Await(DeviceChannel* ch, short events, uint64_t deadline) {
  for (;;) {
    if (ch->cancel && ch->cancel->load()) {
      ch->cancelled = true;
      return 0;
    }
    const uint64_t now = MonotonicMs();
    if (now >= deadline) {
      ch->timedOut = true;
      return 0;
    }
    uint64_t left = deadline - now;
    pollfd p{ch->fd, events, 0};
    int ready = poll(&p, 1, int(left < uint64_t(kWaitSliceMs) ? left : kWaitSliceMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return 0;
    if (ready > 0) return 1;  // readable, writable, or an error/hang-up the next call reports
  }
}

// Moves exactly `length` bytes before the deadline.
int MoveWithin(DeviceChannel* ch, bool sending, uint8_t* bytes, size_t length, uint64_t deadline) {
  size_t total = 0;
  while (total < length) {
    if (ch->cancel && ch->cancel->load()) {
      ch->cancelled = true;
      return 0;
    }
    ssize_t moved = sending ? send(ch->fd, bytes + total, length - total, MSG_NOSIGNAL)
                            : recv(ch->fd, bytes + total, length - total, 0);
    if (moved > 0) {
      total += size_t(moved);
      continue;
    }
    if (moved == 0) return 0;  // the device closed the connection
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    if (!Await(ch, sending ? POLLOUT : POLLIN, deadline)) return 0;
  }
  return 1;
}

bool ConnectWithin(DeviceChannel* ch, const sockaddr_in& address, uint64_t deadline) {
  if (connect(ch->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!Await(ch, POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(ch->fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

void Abandon(DeviceChannel* ch) {
  close(ch->fd);
  ch->fd = -1;
  lastCloseMs.store(MonotonicMs());
}

}  // namespace

uint64_t MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec / 1000000);
}

int OpenChannel(DeviceChannel* ch, const sockaddr_in& address) {
  if (ch->fd >= 0) return kChannelOpen;
  ch->cancelled = ch->timedOut = false;
  ch->blockUnanswered = false;
  SettleAfterClose();
  ch->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (ch->fd < 0) return kChannelUnreachable;
  // Blocks go out as they are written: the device does not answer CMD_SET_PARAMS or
  // CMD_START_SCAN, and the next block would otherwise wait for its delayed acknowledgement.
  int on = 1;
  setsockopt(ch->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const uint64_t deadline = MonotonicMs() + ch->timeoutMs;
  if (!ConnectWithin(ch, address, deadline)) {
    DBG(2, "connect failed%s\n", ch->timedOut ? " (time-out)" : "");
    Abandon(ch);
    return kChannelUnreachable;
  }
  // The greeting, the open request and its acceptance within one time-out of their own.
  const uint64_t frames = MonotonicMs() + ch->timeoutMs;
  uint8_t hello[kNetHelloBytes];
  int greeting = MoveWithin(ch, false, hello, sizeof hello, frames) ? ParseNetHello(hello) : HelloBad;
  if (greeting == HelloReady) {
    auto open = BuildNetOpen();
    uint8_t accept[kNetAcceptBytes];
    if (MoveWithin(ch, true, open.data(), open.size(), frames) &&
        MoveWithin(ch, false, accept, sizeof accept, frames) && ParseNetAccept(accept))
      return kChannelOpen;
  }
  DBG(2, "connection refused: %s\n", greeting == HelloBusy ? "device busy" : "bad greeting or acceptance");
  Abandon(ch);
  return greeting == HelloBusy ? kChannelBusy : kChannelUnreachable;
}

void CloseChannel(DeviceChannel* ch) {
  if (ch->fd < 0) return;
  if (ch->blockUnanswered) SleepMs(kSettleDelayMs);
  auto frame = BuildNetClose();
  // A short bound of its own: the close frame is a courtesy, never a wait.
  const std::atomic<int>* cancel = ch->cancel;
  ch->cancel = nullptr;
  MoveWithin(ch, true, frame.data(), frame.size(), MonotonicMs() + kSettleDelayMs);
  ch->cancel = cancel;
  Abandon(ch);
  ch->blockUnanswered = false;
}

int SendBlock(DeviceChannel* ch, const uint8_t* block, size_t length) {
  if (ch->fd < 0 || !block || !length) return 0;
  ch->cancelled = ch->timedOut = false;
  ch->exchangeStartMs = MonotonicMs();
  ch->blockUnanswered = true;
  return MoveWithin(ch, true, const_cast<uint8_t*>(block), length, ch->exchangeStartMs + ch->timeoutMs);
}

int ReceiveReply(DeviceChannel* ch, uint8_t* buffer, size_t length) {
  if (ch->fd < 0 || !buffer || !length) return 0;
  const int got = MoveWithin(ch, false, buffer, length, ch->exchangeStartMs + ch->timeoutMs);
  if (got) ch->blockUnanswered = false;
  return got;
}

}  // namespace hv::sane
