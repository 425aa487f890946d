// Simulator: whole sessions over loopback with a small client of the test's own — frames,
// command replies, reads, feeder and push state across connections, faults and discovery.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "sim_server.h"

#include "process_temp_path.h"

namespace hv::sim {
namespace {

// Holds a lock file (flock) for as long as it lives, so that test runs of other build folders on
// this machine take turns with it; released by the system however the process ends.
struct MachineLock {
  int fd = -1;
  explicit MachineLock(const char* path) {
    fd = open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    // LOCK_EX blocks until the current holder lets go. If the file can't be opened, no lock is
    // taken and the run goes on without one.
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~MachineLock() {
    // Closing the descriptor releases the lock, as nothing else here shares it.
    if (fd >= 0) close(fd);
  }
  // A copy would close the same descriptor a second time.
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
};

// These simulators listen on fixed addresses 127.0.77.N: a test process (one case) that starts
// one holds the machine's turn for them until it ends. Taken at the first start, not at load, so
// that listing the cases and the cases that need no fixed address never wait for another run.
void TakeFixedAddressesTurn() {
  // A static local is built once, so later calls in this process return at once. A fresh lock for
  // each simulator would block for good, since flock treats two opens of one file as rivals even
  // within a process.
  static const MachineLock turn("/tmp/hv-native-sim-127.0.77.lock");
}

// A server running on its own thread, together with the state it uses. The thread holds pointers
// to these members, so a Sim must stay where it is and is joined before they are destroyed.
struct Sim {
  Server server;
  DeviceState device;
  ServerControl control;
  std::atomic<bool> ended{false};
  std::thread thread;
  ~Sim() {
    // The stop request must come before the join, or the join would wait for a server that has no
    // reason to end. A thread that a test has already joined is skipped.
    control.stop = 1;
    if (thread.joinable()) thread.join();
  }
};

void StartSim(Sim* sim, const char* ip, ServerConfig cfg = {}, DeviceConfig dev = {}) {
  // The turn is taken before the address is bound, so another run can't hold it at the same time.
  TakeFixedAddressesTurn();
  inet_pton(AF_INET, ip, &cfg.listenAddr);
  cfg.port = kScanPort;
  InitDevice(&sim->device, dev);
  char err[160] = {};
  // The socket is opened here and not on the thread, so a test can dial as soon as this returns. A
  // failure leaves this helper only: the calling test goes on with no thread started.
  ASSERT_EQ(OpenServer(cfg, &sim->server, err), 1) << err;
  sim->thread = std::thread([sim] {
    RunServer(&sim->server, &sim->device, &sim->control);
    // Set after the server loop returns, so a test can see that a server ended by itself without
    // blocking on a join.
    sim->ended = true;
  });
}

// Used by the tests that don't need announcements. The discovery test alone starts servers with
// the default configuration, and it holds a separate lock for those ports.
ServerConfig NoDiscovery() {
  ServerConfig c;
  c.discovery = false;
  return c;
}

// Tests declare it after the Sim, so the client end closes before the server is stopped.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

void Dial(Socket* s, const char* ip) {
  s->fd = socket(AF_INET, SOCK_STREAM, 0);
  // Bounds a receive on this socket to 3 seconds, so a missing reply fails the test instead of
  // hanging it.
  timeval tv{3, 0};
  setsockopt(s->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kScanPort);
  inet_pton(AF_INET, ip, &a.sin_addr);
  ASSERT_EQ(connect(s->fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << strerror(errno);
}

// Reads up to n bytes, stopping early at end of stream or after waitMs of silence.
std::vector<uint8_t> Recv(int fd, size_t n, int waitMs = 3000) {
  std::vector<uint8_t> out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    // The wait starts afresh for each chunk, so it limits the silence between chunks and not the
    // total time.
    if (poll(&p, 1, waitMs) <= 0) break;
    uint8_t buf[65536];
    // Never takes more than was asked for, so bytes of a following reply stay queued for the next
    // call.
    ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

// True when the peer closed the connection (end of stream within the wait).
bool PeerClosed(int fd, int waitMs = 3000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  uint8_t b;
  // Zero means an orderly end of stream. A pending byte makes the result false and is consumed, so
  // expected data must be read first.
  return recv(fd, &b, 1, 0) == 0;
}

// Nothing arrives and the connection stays open.
bool Silent(int fd, int waitMs = 300) {
  pollfd p{fd, POLLIN, 0};
  // A closed connection also wakes poll, so a zero result rules out both data and a hang-up.
  return poll(&p, 1, waitMs) == 0;
}

void SendBytes(int fd, std::span<const uint8_t> b) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
  // the whole test process.
  ASSERT_EQ(send(fd, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size()));
}

std::array<uint8_t, kBlockSize> MakeBlock(uint8_t op, std::span<const uint8_t> payload = {}) {
  // Zeroed, because the reserved bytes between the count and the payload at offset 6 must be 0 for
  // the header to be accepted.
  std::array<uint8_t, kBlockSize> b{};
  b[0] = 0x03;
  b[1] = op;
  // The result is used unchecked, so op must be in the opcode table. Unknown opcodes have to be
  // built by hand.
  b[2] = FindOpcode(op)->countByte;
  if (!payload.empty()) std::memcpy(&b[6], payload.data(), payload.size());
  return b;
}

std::vector<uint8_t> Command(int fd, uint8_t op, std::span<const uint8_t> payload = {}) {
  auto b = MakeBlock(op, payload);
  SendBytes(fd, b);
  // Waits for the opcode's fixed reply length, and not at all when that is 0. For a read this is
  // the 5-byte header alone: the caller must fetch the data, or the next reply starts with it.
  return Recv(fd, FindOpcode(op)->replyLength);
}

// Least significant byte first: 70000 is 0x11170 and gives 70 11 01 00.
std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

void OpenSession(Socket* s, const char* ip) {
  Dial(s, ip);
  // A ready device greets with 4, 0, 0 and a busy one with 4, 0, 1. The accept frame 4, 2, 0 must
  // follow the open frame before commands are sent.
  ASSERT_EQ(Recv(s->fd, 3), (std::vector<uint8_t>{4, 0, 0}));
  SendBytes(s->fd, kOpenFrame);
  ASSERT_EQ(Recv(s->fd, 3), (std::vector<uint8_t>{4, 2, 0}));
}

void CloseSession(Socket* s) {
  SendBytes(s->fd, kCloseFrame);
  // Waiting for the server's close matters when a test dials again: a connection made while
  // another is served gets the busy greeting.
  EXPECT_TRUE(PeerClosed(s->fd));
}

std::array<uint8_t, kParamsSize> Params(ScanRequest r) {
  std::array<uint8_t, kParamsSize> p{};
  EncodeScanParams(r, p);
  return p;
}

// A small grey job over the chart's page stamp: 200 x 20 pixels at 50 dpi, raw 384 pixels.
const ScanRequest kSmallGrey{kPrescanResolution, kModeGrey, 5, 0, 0, 0, 2400, 240, 0};

uint32_t StartJob(int fd, ScanRequest r) {
  auto p = Params(r);
  Command(fd, kSetParams, p);
  // The byte count is derived here as the device does it, since a start with another count is
  // refused. The small grey job needs 384 x 20 = 7680. The device's status is not checked, so
  // callers must look at it or at the reads.
  JobLayout job;
  DeriveJob(r, &job);
  Command(fd, kStartScan, Le32(job.totalBytes));
  return job.totalBytes;
}

std::vector<uint8_t> ReadAll(int fd, uint32_t total) {
  std::vector<uint8_t> data;
  while (data.size() < total) {
    auto h = Command(fd, kReadData, Le32(kReadMax));
    // A non-zero status or a short header ends the loop, so the result can be shorter than total
    // and callers compare it.
    if (h.size() != 5 || h[0] != 0) break;
    // Bytes 1 and 2 of the header hold the length that follows, which may be less than was asked
    // for.
    auto d = Recv(fd, LoadLe16(&h[1]));
    data.insert(data.end(), d.begin(), d.end());
  }
  return data;
}

// Renders the raw stream locally, so a comparison checks the transfer and the page stamp, not the
// chart itself.
std::vector<uint8_t> Expected(const ScanRequest& r, uint32_t stamp = 0) {
  JobLayout job;
  DeriveJob(r, &job);
  std::vector<uint8_t> out(job.totalBytes), scratch(3 * job.geometry.imagePixels);
  for (uint32_t y = 0; y < job.geometry.rawLines; ++y)
    RenderRawLine({nullptr, 600, stamp}, job, y,
                  std::span<uint8_t>(&out[size_t(y) * job.rawBytesPerLine], job.rawBytesPerLine),
                  scratch);
  return out;
}

std::string Hex(std::span<const uint8_t> b) {
  // Two digits for each byte plus a terminator; one less and HexText would write nothing.
  std::vector<char> t(b.size() * 2 + 1);
  HexText(b, t);
  return t.data();
}

// Callers join the server thread first, so the file is complete when it is read.
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path);
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(SimSession, ScanReadsHonourTheMaximumAndTheLogShowsTheBytes) {
  const ProcessTempFile logFile("sim_session_log.txt");
  const std::string& log = logFile.path;
  ServerConfig cfg = NoDiscovery();
  // The configuration keeps just the pointer, so the string has to outlive the server. It does,
  // being declared before the Sim.
  cfg.logPath = log.c_str();
  cfg.logTimes = true;
  Sim sim;
  StartSim(&sim, "127.0.77.1", cfg);
  Socket s;
  OpenSession(&s, "127.0.77.1");
  EXPECT_EQ(Command(s.fd, kGetStatus), std::vector<uint8_t>{0});
  EXPECT_EQ(Command(s.fd, kGetCondition), std::vector<uint8_t>(10, 0));

  const ScanRequest r{1, kModeGrey, 5, 0, 300, 5380, 1200, 480, 0};  // 600 x 240, raw 768
  auto p = Params(r);
  EXPECT_TRUE(Command(s.fd, kSetParams, p).empty());
  // Four little-endian 16-bit values: raw width 768 (00 03), 240 raw lines, image width 600 (58
  // 02) and 240 image lines.
  EXPECT_EQ(Command(s.fd, kGetGeometry), (std::vector<uint8_t>{0x00, 0x03, 240, 0, 0x58, 0x02, 240, 0}));
  EXPECT_EQ(Command(s.fd, kGetStatus), std::vector<uint8_t>{0});
  const uint32_t total = 768 * 240;
  Command(s.fd, kStartScan, Le32(total));

  std::vector<uint8_t> data;
  // The sizes mix a single byte, whole lines, part lines and 70000, which a 16-bit length can't
  // express, so reads start and end at awkward places in a line.
  const uint32_t asks[] = {1, 1000, 65535, 768 * 3, 70000, 767};
  for (size_t i = 0; data.size() < total; ++i) {
    // Keeps a device that hands out too little from looping without end.
    ASSERT_LT(i, 100u);
    uint32_t ask = asks[i % std::size(asks)];
    auto h = Command(s.fd, kReadData, Le32(ask));
    ASSERT_EQ(h.size(), 5u);
    ASSERT_EQ(h[0], 0);
    // A read is limited by the request, the device maximum and what is left of the job, whichever
    // is least.
    uint32_t want = std::min<uint32_t>({ask, kReadMax, uint32_t(total - data.size())});
    ASSERT_EQ(LoadLe16(&h[1]), want) << "read " << i;
    auto d = Recv(s.fd, want);
    ASSERT_EQ(d.size(), want);
    data.insert(data.end(), d.begin(), d.end());
  }
  EXPECT_TRUE(data == Expected(r));
  // Once the data is used up, a read answers status 1 with no length and no data.
  EXPECT_EQ(Command(s.fd, kReadData, Le32(100)), (std::vector<uint8_t>{1, 0, 0, 0, 0}));
  CloseSession(&s);

  // Stopped by hand so that the log is finished; the destructor then finds nothing to join.
  sim.control.stop = 1;
  sim.thread.join();
  auto lines = LogLines(log);
  EXPECT_TRUE(HasLine(lines, "NET_OPEN 0401002337"));
  EXPECT_TRUE(HasLine(lines, "CMD_GET_STATUS " + Hex(MakeBlock(kGetStatus))));
  EXPECT_TRUE(HasLine(lines, "CMD_SET_PARAMS " + Hex(MakeBlock(kSetParams, p))));
  EXPECT_TRUE(HasLine(lines, "CMD_READ_DATA " + Hex(MakeBlock(kReadData, Le32(70000)))));
  EXPECT_TRUE(HasLine(lines, "NET_CLOSE 040300"));
  EXPECT_EQ(MakeBlock(kGetStatus)[2], 1);

  // Every note carries the wall-clock time, in order; the data lines stay as they were. The
  // scan's end is noted once, after the read that delivered its last byte and before the read
  // that found nothing left.
  double last = 0;
  // Zero stands for not found in sentAt, which works because a note about sent data can't be the
  // log's first line.
  size_t sentAt = 0, notes = 0, noDataRead = 0;
  // No earlier read asks for 100 bytes, so this line marks the read after the end and no other.
  const std::string noData = "CMD_READ_DATA " + Hex(MakeBlock(kReadData, Le32(100)));
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l == noData) noDataRead = i;
    if (l.rfind("# ", 0) != 0) continue;
    ++notes;
    const size_t at = l.rfind(" @");
    ASSERT_NE(at, std::string::npos) << l;
    const std::string t = l.substr(at + 2);
    // The dot, then six digits: the text ends 7 characters after the dot's position.
    ASSERT_EQ(t.size(), t.find('.') + 7) << l;
    const double time = std::stod(t);
    EXPECT_GE(time, last) << l;
    last = time;
    if (l.rfind("# scan data sent: " + std::to_string(total) + " bytes @", 0) == 0) {
      EXPECT_EQ(sentAt, 0u) << "noted twice";
      sentAt = i;
    }
  }
  EXPECT_GE(notes, 3u);
  ASSERT_GT(sentAt, 0u);
  EXPECT_LT(sentAt, noDataRead);
  // Steps back over any notes directly above, so that the entry before them is the command that
  // caused the note.
  size_t lastRead = sentAt;
  while (lastRead > 0 && lines[lastRead - 1].rfind("# ", 0) == 0) --lastRead;
  ASSERT_GT(lastRead, 0u);
  EXPECT_EQ(lines[lastRead - 1].rfind("CMD_READ_DATA ", 0), 0u);
}

// The stream holds exactly the reply bytes of each command, in order, and nothing else.
TEST(SimSession, EveryCommandAnswersWithItsExactLength) {
  Sim sim;
  StartSim(&sim, "127.0.77.2", NoDiscovery(), DeviceConfig{.sheets = 1, .duplexUnit = true});
  Socket s;
  OpenSession(&s, "127.0.77.2");
  auto p = Params(kSmallGrey);
  const uint8_t armPayload[] = {2}, pollPayload[] = {1};
  std::vector<uint8_t> expected;
  // Sends without waiting and only collects the expected bytes. A reply of the wrong length would
  // shift all that follow, which the single comparison at the end reveals.
  auto send = [&](uint8_t op, std::span<const uint8_t> payload, std::vector<uint8_t> reply) {
    SendBytes(s.fd, MakeBlock(op, payload));
    expected.insert(expected.end(), reply.begin(), reply.end());
  };
  send(kGetStatus, {}, {0});
  // Compare the ten zeros in the first test: a duplex unit and a loaded sheet show in the first
  // two bytes.
  send(kGetCondition, {}, {0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0});
  send(kSetParams, p, {});
  send(kGetGeometry, {}, {0x80, 0x01, 20, 0, 200, 0, 20, 0});
  // The job is 7680 bytes. After the refusal the status is 2 and reads give 1, until a new
  // parameter block clears it.
  send(kStartScan, Le32(12345), {});  // not the job's size: refused
  send(kGetStatus, {}, {2});
  send(kReadData, Le32(100), {1, 0, 0, 0, 0});
  send(kSetParams, p, {});
  send(kGetStatus, {}, {0});
  send(kAbortScan, {}, {});
  send(kPushPoll, pollPayload, {1});
  send(kPushArm, armPayload, {1});
  send(kPushPoll, pollPayload, {0});
  send(kPushRelease, {}, {1});
  // Asks for one byte too many, so a surplus byte would be caught. In a good run the call ends by
  // timeout, hence the short wait.
  EXPECT_EQ(Recv(s.fd, expected.size() + 1, 500), expected);
}

TEST(SimSession, FeederAndDuplexStateOutliveConnections) {
  Sim sim;
  StartSim(&sim, "127.0.77.3", NoDiscovery(), DeviceConfig{.sheets = 2, .duplexUnit = true});
  ScanRequest duplex = kSmallGrey, simplex = kSmallGrey;
  duplex.source = kFeederDuplex;
  simplex.source = kFeederSimplex;
  std::vector<uint8_t> pages[3];
  const uint32_t total = 384 * 20;
  {
    Socket s;
    OpenSession(&s, "127.0.77.3");
    EXPECT_EQ(Command(s.fd, kGetCondition)[1], 1);
    StartJob(s.fd, duplex);
    pages[0] = ReadAll(s.fd, total);
    EXPECT_EQ(Command(s.fd, kGetCondition)[1], 1);  // the sheet waits for its back side
    CloseSession(&s);
  }
  {
    Socket s;
    OpenSession(&s, "127.0.77.3");
    StartJob(s.fd, duplex);
    pages[1] = ReadAll(s.fd, total);
    EXPECT_EQ(Command(s.fd, kGetCondition)[1], 1);  // one sheet left
    CloseSession(&s);
  }
  Socket s;
  OpenSession(&s, "127.0.77.3");
  StartJob(s.fd, simplex);
  pages[2] = ReadAll(s.fd, total);
  EXPECT_EQ(Command(s.fd, kGetCondition)[1], 0);
  // Stamps are twice the sheet number, plus one for a back, which shows which side each connection
  // was given.
  EXPECT_TRUE(pages[0] == Expected(duplex, 2));  // sheet 1 front
  EXPECT_TRUE(pages[1] == Expected(duplex, 3));  // sheet 1 back
  EXPECT_TRUE(pages[2] == Expected(simplex, 4)); // sheet 2
  // Makes sure the stamp really changes the data, or the comparisons above could not tell a front
  // from a back.
  EXPECT_TRUE(pages[0] != pages[1]);
  StartJob(s.fd, simplex);  // empty feeder: refused
  EXPECT_EQ(Command(s.fd, kGetStatus), std::vector<uint8_t>{2});
  EXPECT_EQ(Command(s.fd, kReadData, Le32(100))[0], 1);
}

TEST(SimSession, BusyGreetings) {
  ServerConfig busy = NoDiscovery();
  busy.busy = true;
  Sim a;
  StartSim(&a, "127.0.77.4", busy);
  Socket s;
  Dial(&s, "127.0.77.4");
  EXPECT_EQ(Recv(s.fd, 3), (std::vector<uint8_t>{4, 0, 1}));
  EXPECT_TRUE(PeerClosed(s.fd));

  // A second connection while one is served is told the device is busy.
  Sim b;
  StartSim(&b, "127.0.77.5", NoDiscovery());
  Socket first, second;
  OpenSession(&first, "127.0.77.5");
  Dial(&second, "127.0.77.5");
  EXPECT_EQ(Recv(second.fd, 3), (std::vector<uint8_t>{4, 0, 1}));
  EXPECT_TRUE(PeerClosed(second.fd));
  // The refused caller must not disturb the session already open.
  EXPECT_EQ(Command(first.fd, kGetStatus), std::vector<uint8_t>{0});
}

TEST(SimSession, OpenRequestAndGreetingBytes) {
  Sim sim;
  StartSim(&sim, "127.0.77.6", NoDiscovery());
  Socket s;
  Dial(&s, "127.0.77.6");
  // The greeting has to be read first, or PeerClosed would meet its bytes instead of the end of
  // the stream.
  Recv(s.fd, 3);
  // Differs from the accepted open frame, 04 01 00 23 37, in the last byte alone.
  const uint8_t wrongProduct[] = {0x04, 0x01, 0x00, 0x23, 0x38};
  SendBytes(s.fd, wrongProduct);
  EXPECT_TRUE(PeerClosed(s.fd));  // no NET_ACCEPT

  ServerConfig odd = NoDiscovery();
  odd.hello = {0x04, 0x00, 0x02};
  odd.exitAfterConnections = 1;
  Sim other;
  StartSim(&other, "127.0.77.7", odd);
  Socket t;
  Dial(&t, "127.0.77.7");
  EXPECT_EQ(Recv(t.fd, 3), (std::vector<uint8_t>{4, 0, 2}));
  close(t.fd);
  // Already closed above to end the connection; -1 keeps the destructor from closing the number
  // again.
  t.fd = -1;
  for (int i = 0; i < 200 && !other.ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(other.ended);  // --exit-after-connections 1
}

uint8_t PollUntil(int fd, uint8_t want) {
  const uint8_t duplex[] = {0};
  // A start value that is none of the poll answers used here, so the loop runs at least once.
  uint8_t last = 0xEE;
  for (int i = 0; i < 150 && last != want; ++i) {
    // A press is reported by one poll only, so the loop stops as soon as it sees the wanted value.
    // An empty reply makes at() throw. The limit is 150 tries of 20 ms, about 3 seconds.
    last = Command(fd, kPushPoll, duplex).at(0);
    if (last != want) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return last;
}

TEST(SimSession, PushScanArmPollRelease) {
  Sim sim;
  StartSim(&sim, "127.0.77.8", NoDiscovery());
  Socket s;
  OpenSession(&s, "127.0.77.8");
  const uint8_t arm[] = {2}, duplex[] = {0};
  sim.control.startPresses++;  // not armed: ignored
  // The press must be taken before the arm below, or it would count.
  for (int i = 0; i < 1000 && sim.control.startPresses > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(sim.control.startPresses, 0);
  // Poll answers 1 when not armed, 0 when armed and waiting, and 2 once for a press.
  EXPECT_EQ(Command(s.fd, kPushPoll, duplex), std::vector<uint8_t>{1});
  EXPECT_EQ(Command(s.fd, kPushArm, arm), std::vector<uint8_t>{1});
  EXPECT_EQ(Command(s.fd, kPushPoll, duplex), std::vector<uint8_t>{0});
  CloseSession(&s);
  Socket again;  // the armed state is the device's, not the connection's
  OpenSession(&again, "127.0.77.8");
  sim.control.startPresses++;
  EXPECT_EQ(PollUntil(again.fd, 2), 2);
  EXPECT_EQ(Command(again.fd, kPushPoll, duplex), std::vector<uint8_t>{0});  // reported once
  EXPECT_EQ(Command(again.fd, kPushRelease), std::vector<uint8_t>{1});
  EXPECT_EQ(Command(again.fd, kPushPoll, duplex), std::vector<uint8_t>{1});

  Sim timed;
  StartSim(&timed, "127.0.77.9", NoDiscovery(), DeviceConfig{.pressStartAfterMs = 50});
  Socket t;
  OpenSession(&t, "127.0.77.9");
  EXPECT_EQ(Command(t.fd, kPushArm, arm), std::vector<uint8_t>{1});
  EXPECT_EQ(PollUntil(t.fd, 2), 2);

  Sim notReady;
  StartSim(&notReady, "127.0.77.10", NoDiscovery(), DeviceConfig{.status = 3});
  Socket u;
  OpenSession(&u, "127.0.77.10");
  EXPECT_EQ(Command(u.fd, kGetStatus), std::vector<uint8_t>{3});
  // A device whose status is not 0 refuses to arm and answers 0.
  EXPECT_EQ(Command(u.fd, kPushArm, arm), std::vector<uint8_t>{0});
}

struct FaultCase {
  const char* what;
  const char* ip;
  std::function<void(ServerConfig&, DeviceConfig&)> setup;
  std::function<void(int fd)> check;  // runs on an opened session
};

TEST(SimFaults, InjectedFaults) {
  const uint32_t total = 384 * 20;
  const FaultCase cases[] = {
      {"drop after 10 bytes", "127.0.77.11", [](ServerConfig& c, DeviceConfig&) { c.dropAfter = 10; },
       [](int fd) {
         SendBytes(fd, MakeBlock(kGetGeometry));
         // The limit counts all bytes sent on the connection: 3 of greeting and 3 of accept leave
         // 4 of the 8-byte geometry reply.
         EXPECT_EQ(Recv(fd, 8).size(), 4u);
         EXPECT_TRUE(PeerClosed(fd));
       }},
      {"stall after 10 bytes", "127.0.77.12", [](ServerConfig& c, DeviceConfig&) { c.stallAfter = 10; },
       [](int fd) {
         SendBytes(fd, MakeBlock(kGetGeometry));
         EXPECT_EQ(Recv(fd, 8, 300).size(), 4u);
         SendBytes(fd, MakeBlock(kGetStatus));
         EXPECT_TRUE(Silent(fd));
       }},
      {"short condition reply", "127.0.77.13",
       [](ServerConfig& c, DeviceConfig&) { c.shortReplyOpcode = kGetCondition; },
       [](int fd) {
         SendBytes(fd, MakeBlock(kGetCondition));
         SendBytes(fd, MakeBlock(kGetStatus));
         // Asking for 11 bytes, the full total, shows that one is missing. The status byte then
         // lands directly after nine condition bytes.
         auto got = Recv(fd, 11, 300);
         ASSERT_EQ(got.size(), 10u);  // 9 condition bytes and the status byte
         EXPECT_EQ(got[9], 0);
       }},
      {"read status", "127.0.77.14", [](ServerConfig&, DeviceConfig& d) { d.readStatus = 5; },
       [&](int fd) {
         StartJob(fd, kSmallGrey);
         EXPECT_EQ(Command(fd, kReadData, Le32(kReadMax)), (std::vector<uint8_t>{5, 0, 0, 0, 0}));
         EXPECT_TRUE(Silent(fd));
         // The failed read took nothing from the job, so the full data is still there afterwards.
         EXPECT_EQ(ReadAll(fd, total), Expected(kSmallGrey));  // only read 1 was hit
       }},
      {"header announces more", "127.0.77.15", [](ServerConfig&, DeviceConfig& d) { d.readHeaderExtra = 10; },
       [&](int fd) {
         StartJob(fd, kSmallGrey);
         auto h = Command(fd, kReadData, Le32(1000));
         ASSERT_EQ(h.size(), 5u);
         EXPECT_EQ(h[0], 0);
         EXPECT_EQ(LoadLe16(&h[1]), 1010);
         EXPECT_EQ(Recv(fd, 1010, 300).size(), 1000u);
       }},
      {"header announces fewer", "127.0.77.16", [](ServerConfig&, DeviceConfig& d) { d.readHeaderShort = 10; },
       [&](int fd) {
         StartJob(fd, kSmallGrey);
         auto h = Command(fd, kReadData, Le32(1000));
         ASSERT_EQ(h.size(), 5u);
         EXPECT_EQ(LoadLe16(&h[1]), 990);
         // All 1000 bytes still come although the header says 990; asking for 1001 shows that no
         // more follow.
         EXPECT_EQ(Recv(fd, 1001, 300).size(), 1000u);
       }},
      {"geometry from the second reply", "127.0.77.41",
       [](ServerConfig&, DeviceConfig& d) {
         // Replies before the second keep the real geometry. From then on the override also
         // decides which byte count a start must carry: 128 x 3 = 384 instead of 7680.
         d.geometryOverride = true, d.geometry = {128, 3, 100, 2}, d.geometryFrom = 2;
       },
       [&](int fd) {
         auto p = Params(kSmallGrey);
         Command(fd, kSetParams, p);
         EXPECT_EQ(Command(fd, kGetGeometry), (std::vector<uint8_t>{0x80, 1, 20, 0, 200, 0, 20, 0}));
         EXPECT_EQ(Command(fd, kGetGeometry), (std::vector<uint8_t>{128, 0, 3, 0, 100, 0, 2, 0}));
         Command(fd, kStartScan, Le32(384 * 20));  // the parameters' count: refused
         EXPECT_EQ(Command(fd, kGetStatus), std::vector<uint8_t>{2});
         Command(fd, kSetParams, p);
         Command(fd, kGetGeometry);
         Command(fd, kStartScan, Le32(128 * 3));
         EXPECT_EQ(Command(fd, kGetStatus), std::vector<uint8_t>{0});
         EXPECT_EQ(ReadAll(fd, 10000).size(), 384u);  // three raw lines of the new geometry
       }},
      {"fault on read 2 only", "127.0.77.17",
       [](ServerConfig&, DeviceConfig& d) { d.readStatus = 9, d.faultRead = 2; },
       [&](int fd) {
         StartJob(fd, kSmallGrey);
         auto h1 = Command(fd, kReadData, Le32(100));
         EXPECT_EQ(h1[0], 0);
         // The data of read 1 must be taken off the socket, or the next header would be read from
         // it.
         Recv(fd, 100);
         EXPECT_EQ(Command(fd, kReadData, Le32(100))[0], 9);
         EXPECT_EQ(Command(fd, kReadData, Le32(100))[0], 0);
       }},
  };
  for (const FaultCase& c : cases) {
    // Names the case in failures raised inside the check functions, whose own messages don't say
    // which fault was running.
    SCOPED_TRACE(c.what);
    ServerConfig cfg = NoDiscovery();
    DeviceConfig dev;
    c.setup(cfg, dev);
    Sim sim;
    StartSim(&sim, c.ip, cfg, dev);
    Socket s;
    OpenSession(&s, c.ip);
    c.check(s.fd);
  }
}

TEST(SimFaults, ConnectionFaultsCanSpareLaterConnections) {
  ServerConfig cfg = NoDiscovery();
  cfg.dropAfter = 3;
  cfg.faultConnections = 1;
  Sim sim;
  StartSim(&sim, "127.0.77.18", cfg);
  {
    Socket s;
    Dial(&s, "127.0.77.18");
    // A limit of 3 lets exactly the greeting through. Later connections are spared because
    // faultConnections is 1.
    EXPECT_EQ(Recv(s.fd, 3).size(), 3u);
    EXPECT_TRUE(PeerClosed(s.fd));
  }
  Socket s;
  OpenSession(&s, "127.0.77.18");
  EXPECT_EQ(Command(s.fd, kGetStatus), std::vector<uint8_t>{0});
}

// The bytes that arrive within waitMs, however many that are.
std::vector<uint8_t> RecvFor(int fd, int waitMs) {
  std::vector<uint8_t> out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    pollfd p{fd, POLLIN, 0};
    // The conversion drops part of a millisecond; adding one avoids polling with a zero wait in a
    // tight loop near the end.
    int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
    if (poll(&p, 1, wait) <= 0) continue;
    uint8_t buf[4096];
    ssize_t r = recv(fd, buf, sizeof buf, 0);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

// A trickled read reply comes a byte at a time, blocks sent meanwhile are answered after it,
// and a client that gives up ends it, so the next client is served at once.
TEST(SimFaults, TrickledReadReply) {
  const ProcessTempFile logFile("sim_trickle_log.txt");
  const std::string& log = logFile.path;
  ServerConfig cfg = NoDiscovery();
  cfg.trickleMs = 20;
  cfg.logPath = log.c_str();
  Sim sim;
  StartSim(&sim, "127.0.77.41", cfg);
  const std::vector<uint8_t> all = Expected(kSmallGrey);
  {
    Socket s;
    OpenSession(&s, "127.0.77.41");
    StartJob(s.fd, kSmallGrey);
    SendBytes(s.fd, MakeBlock(kReadData, Le32(3)));
    SendBytes(s.fd, MakeBlock(kGetStatus));
    // A header announcing 3 bytes, the data, then the status reply: 9 bytes, the first 8 of which
    // are the trickled reply named in the log.
    std::vector<uint8_t> want = {0, 3, 0, 0, 0, all[0], all[1], all[2], 0};
    EXPECT_EQ(Recv(s.fd, want.size()), want);

    // 1005 bytes at 20 ms each take 20 s: a moment gives only the first few, in order.
    SendBytes(s.fd, MakeBlock(kReadData, Le32(1000)));
    std::vector<uint8_t> part = RecvFor(s.fd, 300);
    ASSERT_GE(part.size(), 1u);
    EXPECT_LT(part.size(), 1005u);
    std::vector<uint8_t> reply = {0, 0xe8, 0x03, 0, 0};
    // The first read took 3 bytes, so this one continues at offset 3 of the job.
    reply.insert(reply.end(), all.begin() + 3, all.begin() + 1003);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), reply.begin()));
  }
  Socket next;
  OpenSession(&next, "127.0.77.41");  // a ready greeting: the cut-off reply ended with its client
  sim.control.stop = 1;
  sim.thread.join();
  std::string text;
  for (const std::string& l : LogLines(log)) text += l + "\n";
  EXPECT_NE(text.find("# fault: trickled reply of 8 bytes sent"), std::string::npos) << text;
  EXPECT_NE(text.find("# fault: trickled reply cut off by the client after"), std::string::npos) << text;
}

// A full listen backlog that is never accepted: a client's connect does not complete.
TEST(SimFaults, FullBacklogNeverCompletesAConnect) {
  const ProcessTempFile logFile("sim_backlog_log.txt");
  const std::string& log = logFile.path;
  ServerConfig cfg = NoDiscovery();
  cfg.backlogFull = true;
  cfg.logPath = log.c_str();
  Sim sim;
  StartSim(&sim, "127.0.77.42", cfg);
  Socket s;
  s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kScanPort);
  inet_pton(AF_INET, "127.0.77.42", &a.sin_addr);
  int r = connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // A pending connect is the normal case. An immediate success is let through here because the
  // poll below would then report it as a failure.
  ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << strerror(errno);
  pollfd p{s.fd, POLLOUT, 0};
  // The socket turns writable when a connect completes or fails, so a timeout shows that it did
  // neither.
  EXPECT_EQ(poll(&p, 1, 500), 0) << "the connect completed";
  sim.control.stop = 1;
  sim.thread.join();
  std::string text;
  for (const std::string& l : LogLines(log)) text += l + "\n";
  EXPECT_NE(text.find("# backlog full:"), std::string::npos) << text;
  // No connection note in the log confirms it from the server's side: nothing was accepted.
  EXPECT_EQ(text.find("# connect"), std::string::npos) << text;
}

int UdpSocket(const char* ip, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  // A failed bind is recorded, but the descriptor is still returned. The caller owns it either
  // way.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << strerror(errno);
  return fd;
}

void SendTo(int fd, const char* ip, const std::string& text) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kAnnouncePort);
  inet_pton(AF_INET, ip, &a.sin_addr);
  ASSERT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
            ssize_t(text.size()));
}

// One answer (text, source address) or none within the wait.
std::pair<std::string, std::string> Answer(int fd, int waitMs = 1000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return {};
  char buf[300];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  char ip[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
  // A failed receive gives -1, which would turn into a huge size; it is held at 0 and yields an
  // empty text.
  return {std::string(buf, size_t(std::max<ssize_t>(n, 0))), ip};
}

TEST(SimDiscovery, AnswersFromItsListenAddress) {
  // Declared first, so it is released last, after both simulators have stopped and left the ports.
  MachineLock discoveryPorts(HV_DISCOVERY_PORTS_LOCK);
  Sim a, b;
  StartSim(&a, "127.0.77.20");
  StartSim(&b, "127.0.77.21");
  Socket host;
  // Announcements go to one port and answers come back on another, so the host socket must be
  // bound to the answer port.
  host.fd = UdpSocket("127.0.77.120", kAnswerPort);
  SendTo(host.fd, "127.0.77.21", "9015127.0.77.120");
  // The text repeats the announced host address, so the source address is what tells the two
  // simulators apart.
  EXPECT_EQ(Answer(host.fd), (std::pair<std::string, std::string>{"127.0.77.120", "127.0.77.21"}));
  SendTo(host.fd, "127.0.77.20", "9015127.0.77.120");
  EXPECT_EQ(Answer(host.fd), (std::pair<std::string, std::string>{"127.0.77.120", "127.0.77.20"}));
  EXPECT_EQ(Answer(host.fd, 200).first, "");  // one answer each, no more
  for (const char* junk : {"9015", "9016127.0.77.120", "9015127.0.77.120 ", "hello"}) {
    SendTo(host.fd, "127.0.77.20", junk);
    EXPECT_EQ(Answer(host.fd, 200).first, "") << junk;
  }
}

}  // namespace
}  // namespace hv::sim
