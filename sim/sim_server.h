// The simulated scanner's network side: the TCP command channel (one connection at a time,
// connection frames, command blocks, fault injection, command log) and the UDP discovery
// responder.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "sim_device.h"

namespace hv::sim {

struct ServerConfig {
  in_addr listenAddr{htonl(INADDR_LOOPBACK)};
  uint16_t port = kScanPort;
  bool busy = false;                 // greet every connection with NET_HELLO busy
  std::vector<uint8_t> hello{std::begin(kHelloReady), std::end(kHelloReady)};
  std::vector<uint8_t> accept{std::begin(kAcceptFrame), std::end(kAcceptFrame)};
  int64_t dropAfter = -1;            // close a connection after this many bytes sent
  int64_t stallAfter = -1;           // send nothing more after this many bytes
  int shortReplyOpcode = -1;         // this opcode's reply loses its last byte
  uint32_t faultConnections = 0;     // connection faults only on the first N (0 = all)
  uint64_t rate = 0;                 // scan data bytes per second (0 = unlimited)
  uint32_t trickleMs = 0;            // READ_DATA replies go out one byte every trickleMs ms
  bool backlogFull = false;          // the listen backlog is full and never accepted
  const char* logPath = nullptr;
  bool logTimes = false;             // each note ends with " @" and the wall-clock time
  bool discovery = true;
  uint16_t announcePort = kAnnouncePort;
  uint16_t answerPort = kAnswerPort;
  uint32_t exitAfterConnections = 0; // 0 = run until stopped
};

// Written from signal handlers or other threads; read by RunServer.
struct ServerControl {
  std::atomic<int> stop{0};
  std::atomic<int> startPresses{0};
};

struct Server {
  ServerConfig config;
  int listenFd = -1;
  int udpAddressFd = -1;  // announcements sent to the listen address
  int udpAnyFd = -1;      // broadcast announcements (non-loopback listen addresses only)
  FILE* log = nullptr;
  uint32_t connectionsEnded = 0;
  std::vector<int> backlogFillers;  // the simulator's own queued connects (backlogFull)
  ~Server();
};

// Binds the sockets and opens the log.  1 on success; 0 with a reason in err.
int OpenServer(const ServerConfig& config, Server* out, std::span<char> err);
// Serves until control->stop is set or exitAfterConnections connections have ended.
// Returns 1 on a normal end, 0 on a socket failure.
int RunServer(Server* server, DeviceState* device, ServerControl* control);

// The answer to a discovery datagram: the address text following the product id text, or
// 0 (no answer) when the datagram is not such an announcement.  Returns the text length.
size_t AnnouncementAnswer(std::span<const uint8_t> datagram, std::span<char> answer);

// Parses "a.b.c.d" or "a.b.c.d:port"; 1 on success.
int ParseAddress(const char* text, in_addr* addr, uint16_t* port);

}  // namespace hv::sim
