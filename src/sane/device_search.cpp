// POSIX network search.
#include "sane/device_search.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "discovery/discovery_datagrams.h"
#include "sane/debug_log.h"
#include "sane/posix_transport.h"

namespace hv::sane {

namespace {

// Owns one socket and closes it at the end of the scope, which covers the early returns below.
// Copying is disabled because two owners would close the same descriptor twice. A failed socket()
// may be stored as it is.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Takes address and port in host byte order and converts both.
sockaddr_in Ipv4(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

void Broadcast(int fd, const uint8_t* bytes, size_t n, uint16_t port) {
  int on = 1;
  // Without this option the system refuses to send to the broadcast address. Its result is not
  // tested, as a failure shows up in sendto.
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to = Ipv4(INADDR_BROADCAST, port);
  if (sendto(fd, bytes, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) != ssize_t(n))
    DBG(2, "search: broadcast to port %u failed: %s\n", unsigned(port), strerror(errno));
}

void Pause(uint32_t ms) {
  const uint64_t until = MonotonicMs() + ms;
  // With no descriptors poll is a plain sleep. A signal can end it early, so the loop sleeps again
  // for what is left of the time.
  for (uint64_t now = MonotonicMs(); now < until; now = MonotonicMs()) poll(nullptr, 0, int(until - now));
}

}  // namespace

bool LocalAddress(uint32_t* address) {
  char name[256];
  if (gethostname(name, sizeof name) == 0) {
    // A name that was cut to fit may come back without a terminator.
    name[sizeof name - 1] = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) == 0 && list) {
      *address = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
      freeaddrinfo(list);
      return true;
    }
  }
  // The source address of a datagram to the limited broadcast address.
  Fd s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) return false;
  int on = 1;
  setsockopt(s.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to = Ipv4(INADDR_BROADCAST, kAnnouncePort), local{};
  socklen_t size = sizeof local;
  // Connecting a datagram socket sends nothing. It makes the system choose a route and a source
  // address, which getsockname then reads.
  if (connect(s.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
      getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
    return false;
  *address = ntohl(local.sin_addr.s_addr);
  return *address != 0;
}

int SearchNetwork(const SearchTiming& timing, FoundDevices* found) {
  // Done before anything can fail, so a return of 0 leaves an empty list.
  ClearFoundDevices(found);
  uint32_t local = 0;
  if (!LocalAddress(&local)) {
    DBG(2, "search: no local IPv4 address\n");
    return 0;
  }
  // The listener first, so that no early answer is lost.
  Fd listener(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in any = Ipv4(INADDR_ANY, kAnswerPort);
  // No SO_REUSEADDR: answers meant for another program that listens on the port (the data
  // source's search under Wine) are not taken from it; the search then finds nothing.
  if (listener.fd < 0 || bind(listener.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    DBG(2, "search: cannot listen on port %u: %s\n", unsigned(kAnswerPort), strerror(errno));
    return 0;
  }
  {
    // The inner scope closes this socket before the wait begins. A failed broadcast is only logged
    // and the search goes on.
    Fd s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    uint8_t request[kSnmpRequestMaxBytes];
    const size_t n = BuildSnmpGetNext(timing.community ? timing.community : "mirkal", request);
    if (s.fd >= 0 && n > 0) Broadcast(s.fd, request, n, kSnmpPort);
  }
  // Answers that come during this pause queue up in the listener, which is already bound, and are
  // read in the loop below.
  Pause(timing.snmpWaitMs);
  {
    Fd s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    uint8_t text[kAnnouncementMaxBytes];
    const size_t n = BuildAnnouncement(local, text);
    if (s.fd >= 0 && n > 0) Broadcast(s.fd, text, n, kAnnouncePort);
  }
  const uint64_t until = MonotonicMs() + timing.listenMs;
  for (uint64_t now = MonotonicMs(); now < until; now = MonotonicMs()) {
    pollfd p{listener.fd, POLLIN, 0};
    // A time-out, a signal and an error all return to the loop condition, so only the clock ends
    // the search.
    if (poll(&p, 1, int(until - now)) <= 0) continue;
    uint8_t datagram[kAnswerBufferBytes];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    // poll can report a datagram that the system then discards. A blocking call would wait there
    // past the deadline.
    const ssize_t got = recvfrom(listener.fd, datagram, sizeof datagram, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0 || from.sin_family != AF_INET) continue;
    if (CheckAnswer(std::span<const uint8_t>(datagram, size_t(got)), local) != AnswerAccepted) {
      DBG(4, "search: datagram of %zd bytes ignored\n", got);
      continue;
    }
    const uint32_t device = ntohl(from.sin_addr.s_addr);
    // The device is known by the sender's address, not by anything in the datagram. Only a new
    // entry is logged, so repeated answers stay quiet.
    if (AddFoundDevice(found, device) == FoundDeviceNew) DBG(3, "search: answer from %s\n", inet_ntoa(from.sin_addr));
  }
  return 1;
}

}  // namespace hv::sane
