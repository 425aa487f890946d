// Sockets of the simulated scanner: command channel with its faults and log, and discovery.
#include "sim_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "common/text.h"

namespace hv::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor on every way out of a scope. To hand the descriptor on, copy fd and set it
// to -1, as OpenUdp and OpenServer do on success.
struct FdGuard {
  int fd = -1;
  ~FdGuard() {
    if (fd >= 0) close(fd);
  }
};

// AwaitOpen expects the 5-byte open frame and nothing else. Commands takes 3-byte frames and
// 64-byte blocks, told apart by their first byte.
enum class Phase { AwaitOpen, Commands };

// State of the one client being served. RunServer replaces it with a fresh object on accept, so
// buffers, counters and fault state do not carry over.
struct Connection {
  int fd = -1;
  uint32_t number = 0;
  Phase phase = Phase::AwaitOpen;
  // Bytes the kernel took on this connection, greeting and open answer included. The drop and
  // stall limits are measured against it.
  uint64_t sent = 0;
  bool faulty = false;   // the connection faults apply to this connection
  // Set once the stall limit is reached and kept until the connection ends. Input is still read
  // and logged, but the device no longer sees the blocks.
  bool stalled = false;
  bool closed = false;
  // Received bytes not yet worked through; it may end in the middle of a frame or block.
  std::vector<uint8_t> in;
  std::vector<uint8_t> later;  // arrived while a reply was trickled, processed after it
  // Rate limiting of the running scan's data.
  uint32_t rateScan = 0;
  // Scan data already let through in scan rateScan, counted from rateStart.
  uint64_t rateBytes = 0;
  Clock::time_point rateStart;
};

// Writes one "# " line, which sets events apart from the "NAME HEX" lines of LogBytes. Does
// nothing without a log file.
void LogEvent(Server* s, const char* fmt, ...) {
  if (!s->log) return;
  va_list ap;
  va_start(ap, fmt);
  std::fputs("# ", s->log);
  std::vfprintf(s->log, fmt, ap);
  if (s->config.logTimes) {
    // Wall-clock seconds, the clock a client on this machine can read too (Wine's
    // GetSystemTimePreciseAsFileTime), so its own moments compare with the device's.
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    // Nanoseconds are cut to microseconds and padded to six digits: 5000000 ns becomes 5000 and
    // prints as .005000.
    std::fprintf(s->log, " @%lld.%06ld", static_cast<long long>(t.tv_sec), t.tv_nsec / 1000);
  }
  std::fputc('\n', s->log);
  va_end(ap);
  // Flushed line by line so that a test reading the file while the simulator runs sees the event.
  std::fflush(s->log);
}

void LogBytes(Server* s, const char* name, std::span<const uint8_t> bytes) {
  if (!s->log) return;
  // Two digits a byte for 512 bytes, plus the terminating zero.
  char hex[2 * 512 + 1];
  // Longer input is logged by its first 512 bytes. Passing it whole would make HexText refuse it,
  // as the buffer would be too small.
  HexText(bytes.first(std::min<size_t>(bytes.size(), 512)), hex);
  std::fprintf(s->log, "%s %s\n", name, hex);
  std::fflush(s->log);
}

void CloseConnection(Server* s, DeviceState* d, Connection* c, const char* why) {
  // A second call does nothing, so the device is told once and the connection is counted once.
  // Callers test c->fd afterwards to learn that the client is gone.
  if (c->fd < 0) return;
  close(c->fd);
  c->fd = -1;
  c->closed = true;
  DeviceDisconnected(d);
  ++s->connectionsEnded;
  LogEvent(s, "disconnect #%u: %s", unsigned(c->number), why);
}

// Sends the parts as one stream piece, cut short by the drop and stall faults.  0 when the
// connection is gone afterwards.
int SendParts(Server* s, DeviceState* d, Connection* c, ServerControl* ctl,
              std::span<const iovec> parts) {
  if (c->fd < 0) return 0;
  uint64_t total = 0;
  for (const iovec& v : parts) total += v.iov_len;
  uint64_t allowed = total;
  bool drop = false, stall = false;
  if (c->faulty && !c->stalled) {
    const ServerConfig& cfg = s->config;
    // With a limit of 10, 8 bytes sent and a reply of 5, 8 + 5 reaches 10, so 2 bytes go out and
    // the connection closes. A reply that ends exactly on the limit also triggers the fault.
    if (cfg.dropAfter >= 0 && c->sent + allowed >= uint64_t(cfg.dropAfter)) {
      // The min keeps the unsigned subtraction from wrapping when more than the limit has been
      // sent.
      allowed = uint64_t(cfg.dropAfter) - std::min<uint64_t>(c->sent, cfg.dropAfter);
      drop = true;
    }
    // Works on the amount the drop fault has already cut, so the lower limit wins. With drop 10,
    // stall 6 and a first send of 20 bytes, allowed goes to 10, then 6, and the drop is cancelled.
    // With the limits swapped, 6 does not reach 10 and the drop stands.
    if (cfg.stallAfter >= 0 && c->sent + allowed >= uint64_t(cfg.stallAfter)) {
      allowed = uint64_t(cfg.stallAfter) - std::min<uint64_t>(c->sent, cfg.stallAfter);
      stall = true;
      drop = false;
    }
  }
  // Nothing is sent, yet the result is 1, because the connection itself stays open.
  if (c->stalled) allowed = 0;
  iovec v[4];
  size_t count = 0;
  uint64_t left = allowed;
  for (const iovec& p : parts) {
    // The array has room for four parts; the callers here pass one or two.
    if (!left || count == 4) break;
    size_t n = size_t(std::min<uint64_t>(p.iov_len, left));
    if (!n) continue;
    v[count++] = {p.iov_base, n};
    left -= n;
  }
  size_t first = 0;
  while (first < count) {
    msghdr m{};
    m.msg_iov = v + first;
    m.msg_iovlen = count - first;
    // Header and data go out in one gathering call. MSG_NOSIGNAL turns a write to a closed peer
    // into an error return, where SIGPIPE would by default end the process.
    ssize_t r = sendmsg(c->fd, &m, MSG_NOSIGNAL);
    if (r < 0) {
      // RunServer puts a send timeout on the socket, so a client that does not read makes this
      // return EAGAIN now and then. The send is retried until the stop flag is set; after that it
      // counts as failed.
      if ((errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && !ctl->stop) continue;
      CloseConnection(s, d, c, "send failed");
      return 0;
    }
    c->sent += uint64_t(r);
    size_t done = size_t(r);
    while (first < count && done >= v[first].iov_len) done -= v[first++].iov_len;
    // A partial send continues where it stopped. With a 5-byte header, 100 data bytes and 50 sent,
    // the header is passed over and the data part moves on by 45, leaving 55.
    if (first < count) {
      v[first].iov_base = static_cast<uint8_t*>(v[first].iov_base) + done;
      v[first].iov_len -= done;
    }
  }
  // Closed only here, after the allowed bytes have been handed to the kernel.
  if (drop) {
    CloseConnection(s, d, c, "fault: dropped after the byte limit");
    return 0;
  }
  // The second test keeps the event to one line per connection.
  if (stall && !c->stalled) {
    c->stalled = true;
    LogEvent(s, "fault: stalled after %llu bytes", static_cast<unsigned long long>(c->sent));
  }
  return 1;
}

int SendBytes(Server* s, DeviceState* d, Connection* c, ServerControl* ctl,
              std::span<const uint8_t> bytes) {
  // iovec has no const form; sendmsg only reads from the buffer, so the cast does not lead to a
  // write.
  iovec v{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  return SendParts(s, d, c, ctl, std::span<const iovec>(&v, 1));
}

// Holds back scan data so that the running scan's bytes per second stay at the limit.
void Pace(Server* s, DeviceState* d, Connection* c, ServerControl* ctl, uint32_t bytes) {
  if (!s->config.rate) return;
  // A change in the device's scan counter marks a new scan, whose budget starts afresh from now.
  if (c->rateScan != d->scansStarted) {
    c->rateScan = d->scansStarted;
    c->rateBytes = 0;
    c->rateStart = Clock::now();
  }
  // The moment by which the bytes already passed are paid for. At 1000000 bytes per second and
  // 65535 bytes passed, that is 65535 microseconds after the scan's first data.
  auto due = c->rateStart + std::chrono::microseconds(c->rateBytes * 1000000 / s->config.rate);
  while (!ctl->stop) {
    auto now = Clock::now();
    if (now >= due) break;
    // Slept in slices of at most 50 ms so that the stop flag is noticed during a long wait.
    std::this_thread::sleep_for(std::min<Clock::duration>(due - now, std::chrono::milliseconds(50)));
  }
  // Added after the wait, so a chunk delays the one after it and the first goes out at once.
  c->rateBytes += bytes;
}

// A reply sent one byte at a time, trickleMs apart. The client is watched meanwhile: bytes it
// sends wait for their turn, and a client that gives up ends the reply (and the connection).
void TrickleParts(Server* s, DeviceState* d, Connection* c, ServerControl* ctl,
                  std::span<const iovec> parts) {
  // Header and data are joined so that one index runs over the whole reply.
  std::vector<uint8_t> bytes;
  for (const iovec& p : parts)
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p.iov_base),
                 static_cast<const uint8_t*>(p.iov_base) + p.iov_len);
  size_t sent = 0;
  for (; sent < bytes.size() && !ctl->stop; ++sent) {
    // Going through SendBytes keeps each byte counted in c->sent, so a drop limit can end a
    // trickled reply too.
    if (!SendBytes(s, d, c, ctl, std::span<const uint8_t>(&bytes[sent], 1))) {
      // A client that closed while we waited is seen here when its close reached us as a
      // reset: the same cut-off as one seen while watching it.
      LogEvent(s, "fault: trickled reply cut off by the client after %zu of %zu bytes", sent,
               bytes.size());
      return;
    }
    const auto due = Clock::now() + std::chrono::milliseconds(s->config.trickleMs);
    for (auto now = Clock::now(); now < due && !ctl->stop; now = Clock::now()) {
      // The cast rounds down, so 0.4 ms left would become a timeout of 0 and spin; adding 1 makes
      // poll really wait.
      int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
      pollfd p{c->fd, POLLIN, 0};
      // On a timeout or an interrupted poll the loop condition decides whether the wait is over.
      if (poll(&p, 1, wait) <= 0) continue;
      uint8_t buf[4096];
      ssize_t got = recv(c->fd, buf, sizeof buf, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        // The byte at index sent has already gone out, hence the + 1: at index 4, five bytes were
        // sent. The event is logged before the close so that it precedes the disconnect line.
        LogEvent(s, "fault: trickled reply cut off by the client after %zu of %zu bytes", sent + 1,
                 bytes.size());
        CloseConnection(s, d, c, got == 0 ? "peer closed" : "receive failed");
        return;
      }
      // Must not go into c->in: ProcessInput and the block being answered still hold spans into
      // that vector, and growing it could move the bytes under them.
      c->later.insert(c->later.end(), buf, buf + got);
    }
  }
  // A stop request also ends the loop, and the event is then left out unless the last byte was
  // reached.
  if (sent == bytes.size()) LogEvent(s, "fault: trickled reply of %zu bytes sent", bytes.size());
}

void HandleCommand(Server* s, DeviceState* d, Connection* c, ServerControl* ctl,
                   std::span<const uint8_t, kBlockSize> bytes) {
  Block b;
  // The result is not needed, since the block is filled either way. Unknown and ill-formed blocks
  // are logged and passed to the device like others.
  ParseBlock(bytes, &b);
  const char* name = BlockName(b);
  LogBytes(s, name, bytes);
  // Placed after the log line and before the device, so a stalled connection still shows what the
  // client sends without changing device state.
  if (c->stalled) return;
  Reply r;
  // Read before HandleBlock, which may end the scan. The comparison at the bottom needs the state
  // from before the command to see that this reply finished it.
  const bool wasScanning = d->scanning;
  const uint64_t scanBytes = d->job.totalBytes;
  HandleBlock(d, b, &r);
  if (r.note[0]) LogEvent(s, "%s: %s", name, r.note);
  if (r.drop) {
    CloseConnection(s, d, c, "fault: closed unanswered");
    return;
  }
  uint32_t head = r.headLength, dataLength = r.dataLength;
  if (b.info && int(b.opcode) == s->config.shortReplyOpcode && head > 0) {
    // A READ_DATA header of 5 bytes goes out as 4 and its data are left out; a one-byte status
    // reply becomes empty.
    head -= 1;
    dataLength = 0;
    LogEvent(s, "fault: short reply to %s (%u bytes)", name, unsigned(head));
  }
  iovec parts[2] = {{r.head, head}, {const_cast<uint8_t*>(r.data), dataLength}};
  std::span<const iovec> reply(parts, dataLength ? 2 : 1);
  // A trickled read sets its own speed, so it passes by both Pace and the "scan data sent" event.
  if (s->config.trickleMs && b.info && b.opcode == kReadData) {
    TrickleParts(s, d, c, ctl, reply);
    return;
  }
  // Replies without data are not held back by the rate limit.
  if (dataLength) Pace(s, d, c, ctl, dataLength);
  // The moment the client has the whole scan: what a client's own end of the page is set
  // against at a device's real rate.
  if (SendParts(s, d, c, ctl, reply) && wasScanning && !d->scanning && b.info && b.opcode == kReadData)
    LogEvent(s, "scan data sent: %llu bytes", static_cast<unsigned long long>(scanBytes));
}

// Works through the complete frames and blocks buffered for the connection.
void ProcessInput(Server* s, DeviceState* d, Connection* c, ServerControl* ctl) {
  // Counts the bytes consumed so far. The buffer is trimmed once, after the loop, so that spans
  // into it stay valid while a block is handled.
  size_t pos = 0;
  while (c->fd >= 0) {
    // Input set aside during a trickled reply joins the buffer here, where no span from the
    // previous round is in use. pos remains right because the bytes are appended.
    if (!c->later.empty()) {
      c->in.insert(c->in.end(), c->later.begin(), c->later.end());
      c->later.clear();
    }
    std::span<const uint8_t> rest(c->in.data() + pos, c->in.size() - pos);
    if (rest.empty()) break;
    if (c->phase == Phase::AwaitOpen) {
      // An incomplete frame stays in the buffer until a later receive completes it.
      if (rest.size() < kOpenFrameSize) break;
      auto frame = rest.first(kOpenFrameSize);
      pos += kOpenFrameSize;
      bool ok = std::equal(frame.begin(), frame.end(), std::begin(kOpenFrame));
      // Named by its first two bytes alone, so an open request for another product is logged as
      // NET_OPEN and then refused.
      LogBytes(s, frame[0] == 0x04 && frame[1] == 0x01 ? "NET_OPEN" : "NET_UNKNOWN", frame);
      if (!ok) {
        CloseConnection(s, d, c, "refused: not the open request for product 0x2337");
        break;
      }
      if (!SendBytes(s, d, c, ctl, s->config.accept)) break;
      // Reached only if the connection survived the answer; a drop fault may have closed it there.
      c->phase = Phase::Commands;
      continue;
    }
    if (rest[0] == kFrameMarker) {
      if (rest.size() < kFrameSize) break;
      auto frame = rest.first(kFrameSize);
      pos += kFrameSize;
      // Other frames with this marker are logged and skipped without an answer.
      bool isClose = std::equal(frame.begin(), frame.end(), std::begin(kCloseFrame));
      LogBytes(s, isClose ? "NET_CLOSE" : "NET_UNKNOWN", frame);
      if (isClose) CloseConnection(s, d, c, "NET_CLOSE");
      continue;
    }
    // Anything not starting with the frame marker is taken as a 64-byte block, even with a wrong
    // first byte. Of 100 buffered bytes, one block is handled and 36 wait.
    if (rest.size() < kBlockSize) break;
    pos += kBlockSize;
    HandleCommand(s, d, c, ctl, rest.first<kBlockSize>());
  }
  if (c->fd >= 0) c->in.erase(c->in.begin(), c->in.begin() + pos);
}

// True for the limited broadcast address and for the broadcast address of a local interface. The
// interface list is read anew on each call, and if that fails the answer is false.
bool IsBroadcast(in_addr a) {
  if (a.s_addr == htonl(INADDR_BROADCAST)) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  // The flag has to be tested because on Linux the broadcast field shares its storage with the
  // peer address of a point-to-point link.
  for (ifaddrs* i = list; i && !found; i = i->ifa_next)
    if (i->ifa_broadaddr && i->ifa_broadaddr->sa_family == AF_INET && (i->ifa_flags & IFF_BROADCAST))
      found = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr == a.s_addr;
  freeifaddrs(list);
  return found;
}

void HandleDatagram(Server* s, int fd, bool wildcard) {
  uint8_t buf[1024];
  sockaddr_in from{};
  char control[256];
  iovec v{buf, sizeof buf};
  msghdr m{};
  m.msg_name = &from;
  m.msg_namelen = sizeof from;
  m.msg_iov = &v;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  // MSG_DONTWAIT keeps the single-threaded loop from blocking if poll announced a datagram that
  // can no longer be read.
  ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT);
  if (n < 0) return;
  in_addr dest{};
  bool haveDest = false;
  // The destination address comes as ancillary data, which OpenUdp asked for with IP_PKTINFO. It
  // is copied out with memcpy because the control buffer has no promised alignment for the struct.
  for (cmsghdr* h = CMSG_FIRSTHDR(&m); h; h = CMSG_NXTHDR(&m, h))
    if (h->cmsg_level == IPPROTO_IP && h->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(h), sizeof info);
      dest = info.ipi_addr;
      haveDest = true;
    }
  LogBytes(s, "ANNOUNCE", std::span<const uint8_t>(buf, size_t(n)));
  char from_text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &from.sin_addr, from_text, sizeof from_text);
  // The wildcard socket is there for broadcasts; unicast to other addresses is not ours.
  if (wildcard && (!haveDest || !IsBroadcast(dest)) && s->config.listenAddr.s_addr != INADDR_ANY) {
    LogEvent(s, "announcement from %s ignored: not a broadcast", from_text);
    return;
  }
  char answer[256];
  // A datagram longer than the 1024-byte buffer arrives cut, so it is treated as no announcement
  // instead of judging its beginning.
  size_t len = (m.msg_flags & MSG_TRUNC) ? 0 : AnnouncementAnswer({buf, size_t(n)}, answer);
  if (!len) {
    LogEvent(s, "datagram from %s ignored: not an announcement", from_text);
    return;
  }
  // A new socket for each answer, bound to the listen address with port 0. The client thus sees
  // the scanner's address as the source, while the kernel picks the port.
  FdGuard out{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (out.fd < 0) return;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr = s->config.listenAddr;
  if (bind(out.fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    LogEvent(s, "answer not sent: cannot bind the listen address (%s)", std::strerror(errno));
    return;
  }
  sockaddr_in to = from;
  // The answer goes to the sender's address but to the fixed answer port, whatever port the
  // request came from.
  to.sin_port = htons(s->config.answerPort);
  ssize_t r = sendto(out.fd, answer, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  LogEvent(s, "answered %s:%u with \"%s\"%s", from_text, unsigned(s->config.answerPort), answer,
           r == ssize_t(len) ? "" : " (send failed)");
}

// Returns a bound socket that the caller owns, or -1 with the reason in err. Both reuse options
// have to be set before bind to let several simulators share the port.
int OpenUdp(in_addr addr, uint16_t port, std::span<char> err) {
  FdGuard g{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  int one = 1;
  setsockopt(g.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(g.fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  setsockopt(g.fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = addr;
  a.sin_port = htons(port);
  if (g.fd < 0 || bind(g.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::snprintf(err.data(), err.size(), "cannot bind UDP port %u: %s", unsigned(port),
                  std::strerror(errno));
    return -1;
  }
  int fd = g.fd;
  // Takes the descriptor away from the guard, which would otherwise close it on return.
  g.fd = -1;
  return fd;
}

// Fills the listen queue (backlog 0) with connects of the simulator's own, which are never
// accepted: the kernel then drops every further SYN, so a client's connect never completes.
int FillBacklog(Server* s, std::span<char> err) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = s->config.listenAddr;
  a.sin_port = htons(s->config.port);
  size_t queued = 0;
  // The first connects complete until the queue is full; the next one gets no answer within 500 ms
  // and ends the loop. Eight is just an upper bound.
  for (int i = 0; i < 8; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    // Recorded before connecting so that the destructor also closes the one left pending. The
    // sockets must stay open, since they are what keeps the queue full.
    s->backlogFillers.push_back(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) break;
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // poll also reports a failed connect as writable, so SO_ERROR has to tell success from
    // failure.
    if (poll(&p, 1, 500) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error) break;
    ++queued;
  }
  if (!queued) {
    std::snprintf(err.data(), err.size(), "cannot fill the listen backlog");
    return 0;
  }
  LogEvent(s, "backlog full: %zu connects of its own queued, none accepted", queued);
  return 1;
}

}  // namespace

// Also cleans up after an OpenServer that failed halfway, since descriptors are stored in the
// Server as they are opened and unopened ones are negative.
Server::~Server() {
  for (int fd : backlogFillers) close(fd);
  if (listenFd >= 0) close(listenFd);
  if (udpAddressFd >= 0) close(udpAddressFd);
  if (udpAnyFd >= 0) close(udpAnyFd);
  if (log) std::fclose(log);
}

size_t AnnouncementAnswer(std::span<const uint8_t> d, std::span<char> answer) {
  size_t idLength = std::strlen(kProductIdText);
  // The id has 4 characters and dotted IPv4 text at most 15, so a datagram of 5 to 19 bytes can
  // pass.
  if (d.size() > 255 || d.size() <= idLength || d.size() - idLength > 15) return 0;
  if (std::memcmp(d.data(), kProductIdText, idLength) != 0) return 0;
  // Zero-filled with room for 15 characters, so the copied text is terminated.
  char text[16] = {};
  std::memcpy(text, d.data() + idLength, d.size() - idLength);
  in_addr a;
  // The length comparison refuses a zero byte inside the text, at which inet_pton would stop and
  // accept the part before it.
  if (std::strlen(text) != d.size() - idLength || inet_pton(AF_INET, text, &a) != 1) return 0;
  return CopyText(answer.data(), answer.size(), text);
}

// Reads "ADDR" or "ADDR:PORT". Without a colon *port keeps its value. The port is stored before
// the address is checked, so it may have changed even when the result is 0.
int ParseAddress(const char* text, in_addr* addr, uint16_t* port) {
  char host[64];
  CopyText(host, sizeof host, text);
  char* colon = std::strchr(host, ':');
  if (colon) {
    *colon = 0;
    char* end = nullptr;
    unsigned long p = std::strtoul(colon + 1, &end, 10);
    // Refuses "ADDR:" with nothing after the colon, trailing characters and ports above 65535.
    if (!colon[1] || *end || p > 65535) return 0;
    *port = uint16_t(p);
  }
  return inet_pton(AF_INET, host, addr) == 1 ? 1 : 0;
}

// Opens the log first, then the TCP socket, then discovery. On failure the Server keeps what it
// already holds, and its destructor releases it.
int OpenServer(const ServerConfig& config, Server* s, std::span<char> err) {
  s->config = config;
  if (config.logPath) {
    s->log = std::fopen(config.logPath, "w");
    if (!s->log) {
      std::snprintf(err.data(), err.size(), "cannot open the log %s", config.logPath);
      return 0;
    }
  }
  FdGuard l{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  int one = 1;
  // Lets a restarted simulator bind its port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = config.listenAddr;
  a.sin_port = htons(config.port);
  if (l.fd < 0 || bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(l.fd, config.backlogFull ? 0 : 8) != 0) {
    std::snprintf(err.data(), err.size(), "cannot listen on port %u: %s", unsigned(config.port),
                  std::strerror(errno));
    return 0;
  }
  if (config.discovery) {
    s->udpAddressFd = OpenUdp(config.listenAddr, config.announcePort, err);
    if (s->udpAddressFd < 0) return 0;
    uint32_t host = ntohl(config.listenAddr.s_addr);
    bool loopback = (host >> 24) == 127;
    // A loopback address gets no second socket. A server listening on the wildcard address needs
    // none, as its first UDP socket already receives broadcasts.
    if (!loopback && config.listenAddr.s_addr != INADDR_ANY) {
      s->udpAnyFd = OpenUdp(in_addr{htonl(INADDR_ANY)}, config.announcePort, err);
      if (s->udpAnyFd < 0) return 0;
    }
  }
  // Ownership passes from the guard to the Server before the backlog is filled, so a failure there
  // still closes the socket.
  s->listenFd = l.fd;
  l.fd = -1;
  if (config.backlogFull && !FillBacklog(s, err)) return 0;
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &config.listenAddr, text, sizeof text);
  LogEvent(s, "listening on %s:%u, discovery %s", text, unsigned(config.port),
           config.discovery ? "on" : "off");
  return 1;
}

// One thread does everything: key presses, the current client, discovery and accepting. Returns 1
// after a stop request or the connection limit, 0 if poll fails.
int RunServer(Server* s, DeviceState* d, ServerControl* ctl) {
  Connection c;
  uint32_t accepted = 0;
  while (!ctl->stop) {
    // Clients turned away with the busy greeting count towards this limit too.
    if (s->config.exitAfterConnections && s->connectionsEnded >= s->config.exitAfterConnections)
      break;
    while (ctl->startPresses > 0) {
      --ctl->startPresses;
      LogEvent(s, PressStartKey(d) ? "Start key pressed" : "Start key pressed: ignored, not armed");
    }
    // Runs on each pass, so a timed press is at most about one poll timeout late while the loop is
    // idle.
    if (DeviceTick(d, Clock::now())) LogEvent(s, "Start key pressed (timed)");

    // Room for the client, the listening socket and two UDP sockets. The indexes stay -1 for those
    // not open.
    pollfd fds[4];
    int n = 0, connIndex = -1, listenIndex = -1, udpA = -1, udpB = -1;
    if (c.fd >= 0) {
      connIndex = n;
      fds[n++] = {c.fd, POLLIN, 0};
    }
    // A full backlog is never accepted from.
    listenIndex = n;
    // With no events requested, poll does not report waiting connects, so the full queue is left
    // untouched.
    fds[n++] = {s->listenFd, short(s->config.backlogFull ? 0 : POLLIN), 0};
    if (s->udpAddressFd >= 0) {
      udpA = n;
      fds[n++] = {s->udpAddressFd, POLLIN, 0};
    }
    if (s->udpAnyFd >= 0) {
      udpB = n;
      fds[n++] = {s->udpAnyFd, POLLIN, 0};
    }
    // The 20 ms timeout bounds how long a stop flag or key press can go unnoticed without traffic.
    int r = poll(fds, nfds_t(n), 20);
    if (r < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (r == 0) continue;
    // Hang-ups and errors are passed to recv as well, whose result then gives the reason for
    // closing.
    if (connIndex >= 0 && (fds[connIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buf[65536];
      ssize_t got = recv(c.fd, buf, sizeof buf, 0);
      if (got <= 0) {
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        CloseConnection(s, d, &c, got == 0 ? "peer closed" : "receive failed");
      } else {
        c.in.insert(c.in.end(), buf, buf + got);
        ProcessInput(s, d, &c, ctl);
      }
      continue;  // the current connection goes first: a close is seen before a new connect
    }
    if (udpA >= 0 && (fds[udpA].revents & POLLIN)) HandleDatagram(s, s->udpAddressFd, false);
    if (udpB >= 0 && (fds[udpB].revents & POLLIN)) HandleDatagram(s, s->udpAnyFd, true);
    if (fds[listenIndex].revents & POLLIN) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int fd = accept4(s->listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
      int one = 1;
      // Sends small replies at once instead of letting the kernel hold them back to merge with
      // later ones.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      timeval tv{0, 200000};  // sends wake up to look at the stop flag
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      // One client is served at a time. A second one gets the busy greeting and is closed, and the
      // first goes on undisturbed.
      if (c.fd >= 0 || s->config.busy) {
        send(fd, kHelloBusy, sizeof kHelloBusy, MSG_NOSIGNAL);
        close(fd);
        ++s->connectionsEnded;
        LogEvent(s, "connect #%u from %s:%u: busy greeting, closed", unsigned(accepted), text,
                 unsigned(ntohs(peer.sin_port)));
        continue;
      }
      c = Connection{};
      c.fd = fd;
      c.number = accepted;
      // With a setting of 2, connections 1 and 2 have the byte-limit faults and 3 does not.
      // Clients turned away as busy use up numbers as well.
      c.faulty = s->config.faultConnections == 0 || accepted <= s->config.faultConnections;
      LogEvent(s, "connect #%u from %s:%u", unsigned(accepted), text, unsigned(ntohs(peer.sin_port)));
      // The result can be ignored: if a fault closes the connection here, c.fd is -1 and the next
      // pass leaves it out of the poll.
      SendBytes(s, d, &c, ctl, s->config.hello);
    }
  }
  if (c.fd >= 0) CloseConnection(s, d, &c, "simulator stopping");
  return 1;
}

}  // namespace hv::sim
