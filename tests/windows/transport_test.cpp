// The scanner channel in-process: the TCP open, reuse and close against a scanner-sim of the
// test's own (bytes checked in the simulator's log), time-outs, the settings key that shortens
// them, and the USB node search over a simulated node set and over Wine's real (empty) one.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/scanner_commands.h"
#include "device/transport.h"
#include "device/usb_nodes.h"
#include "private_temp.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"

namespace {

// 64-byte block as the log prints it: the given leading hex digits, then zeros.
std::string BlockHex(const std::string& head) { return head + std::string(128 - head.size(), '0'); }

const std::string kStatusLine = "CMD_GET_STATUS " + BlockHex("030901");

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct TransportTest : ::testing::Test {
  void TearDown() override {
    hv::CloseScanner();
    hv::SetUsbNodeLayer(nullptr);
    hv::gEnvironment.socketTimeoutMs = hv::kDefaultSocketTimeoutMs;
  }
};

TEST_F(TransportTest, OpenSendsTheOpenFrameReusesTheConnectionAndClosesWithNetClose) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_EQ(hv::ScannerChannelOpen(), 1);
  uint8_t status = 0xEE;
  ASSERT_EQ(hv::GetStatus(&status), 1);
  EXPECT_EQ(status, 0);
  // Re-opening an open connection makes no traffic and keeps the same connection.
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  ASSERT_EQ(hv::GetStatus(&status), 1);
  EXPECT_EQ(hv::CloseScanner(), 1);
  EXPECT_EQ(hv::ScannerChannelOpen(), 0);

  auto lines = sim.WaitLogLines(4);
  EXPECT_EQ(lines, (std::vector<std::string>{"NET_OPEN 0401002337", kStatusLine, kStatusLine, "NET_CLOSE 040300"}));
  std::string log = sim.LogText();
  EXPECT_EQ(Count(log, "# connect #"), 1u) << log;
  EXPECT_NE(log.find("disconnect #1: NET_CLOSE"), std::string::npos) << log;
}

// The wall-clock time the simulator gave the first note that starts with `note`, -1 if none.
double NoteTime(const std::string& log, const std::string& note) {
  const size_t p = log.find("# " + note);
  if (p == std::string::npos) return -1;
  const size_t at = log.find(" @", p), eol = log.find('\n', p);
  return at < eol ? strtod(log.c_str() + at + 2, nullptr) : -1;
}

// The device needs a pause only between a close and the next connection: a connection that
// follows none goes out at once, and a close after an answered exchange does not wait; a close
// after a block it does not answer (an abort) still gives it its pause. What was waited is the
// transport's own account; the simulator's clock shows the pause after a close was kept.
TEST_F(TransportTest, SettlesOnlyAfterAClose) {
  hvtest::SimProcess sim({"--log-times"});
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  Sleep(300);  // whatever an earlier test closed has settled
  uint8_t status = 0xEE;
  const uint32_t before = hv::SettleWaitedMs();
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  ASSERT_EQ(hv::GetStatus(&status), 1);
  hv::CloseScanner();
  EXPECT_EQ(hv::SettleWaitedMs(), before) << "no connection was closed lately, nothing was left unanswered";

  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  const uint32_t afterReopen = hv::SettleWaitedMs();
  EXPECT_GT(afterReopen, before);
  EXPECT_LE(afterReopen - before, 250u);
  ASSERT_EQ(hv::AbortScan(), 1);
  hv::CloseScanner();
  EXPECT_EQ(hv::SettleWaitedMs() - afterReopen, 250u) << "the abort has no answer: the close waits for it";

  ASSERT_TRUE(sim.WaitForText("disconnect #2: ")) << sim.LogText();
  std::vector<std::string> lines = sim.LogLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4].substr(0, 15), "CMD_ABORT_SCAN ");
  lines[4] = "abort";
  EXPECT_EQ(lines, (std::vector<std::string>{"NET_OPEN 0401002337", kStatusLine, "NET_CLOSE 040300",
                                             "NET_OPEN 0401002337", "abort", "NET_CLOSE 040300"}));
  const std::string log = sim.LogText();
  const double closed = NoteTime(log, "disconnect #1: "), reopened = NoteTime(log, "connect #2 ");
  ASSERT_GT(closed, 0) << log;
  ASSERT_GT(reopened, 0) << log;
  // The device saw the close before the pause began, so its gap is at least nearly the whole
  // pause; a busy machine only makes it longer.
  EXPECT_GE(reopened - closed, 0.2) << log;
}

TEST_F(TransportTest, GreetingsAndAcceptancesDecideTheResult) {
  struct Case {
    std::vector<std::string> options;
    int result;
    bool openSent;
  };
  const Case cases[] = {
      {{}, hv::kScannerOpen, true},
      {{"--busy"}, hv::kScannerBusy, false},
      {{"--hello", "040002"}, hv::kScannerUnreachable, false},
      {{"--hello", "050000"}, hv::kScannerUnreachable, false},
      {{"--hello", "040100"}, hv::kScannerUnreachable, false},
      {{"--accept", "040201"}, hv::kScannerUnreachable, true},
      {{"--accept", "050200"}, hv::kScannerUnreachable, true},
  };
  for (const Case& c : cases) {
    std::string name = "ready";
    for (const std::string& o : c.options) name += " " + o;
    SCOPED_TRACE(name);
    hvtest::SimProcess sim(c.options);
    ASSERT_TRUE(sim.ready);
    hvtest::UseSimulator(sim);
    EXPECT_EQ(hv::OpenScanner(), c.result);
    EXPECT_EQ(hv::ScannerChannelOpen(), c.result == hv::kScannerOpen ? 1 : 0);
    hv::CloseScanner();
    std::vector<std::string> expected;
    if (c.openSent) expected.push_back("NET_OPEN 0401002337");
    // An open that failed sends no NET_CLOSE afterwards; a good one does at its close.
    if (c.result == hv::kScannerOpen) expected.push_back("NET_CLOSE 040300");
    // Once the simulator has seen the connection end, it has logged everything sent on it.
    const bool busy = c.options == std::vector<std::string>{"--busy"};
    EXPECT_TRUE(sim.WaitForText(busy ? "busy greeting, closed" : "disconnect #1: ")) << sim.LogText();
    EXPECT_EQ(sim.LogLines(), expected);
  }
}

TEST_F(TransportTest, NoListenerAndNoAddressGiveUnreachable) {
  std::string freeAddress;
  uint32_t freeValue = 0;
  {
    hvtest::SimProcess sim;
    ASSERT_TRUE(sim.ready);
    freeAddress = sim.address;
    freeValue = sim.addressValue;
  }  // stopped: nothing listens there any more
  hv::gSettings.useUsb = 0;
  hv::gSettings.autoIp = freeValue;
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerUnreachable) << freeAddress;
  EXPECT_EQ(hv::ScannerChannelOpen(), 0);

  // No address: refused before anything else, so without the settle delay of a new connection.
  // A hundred refusals would take 25 s with the delay; without it they take next to nothing on
  // any machine.
  hv::gSettings.autoIp = 0;
  DWORD start = GetTickCount();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(hv::OpenScanner(), hv::kScannerUnreachable);
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(hv::ScannerChannelOpen(), 0);
}

TEST_F(TransportTest, CloseWithNothingOpenSendsNothing) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  EXPECT_EQ(hv::CloseScanner(), 1);
  EXPECT_EQ(hv::CloseScanner(), 1);
  // The barrier: a connection of our own afterwards. Had the closes reached the device, the
  // simulator would have logged them before it, or this one would not be connection #1.
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_EQ(hv::CloseScanner(), 1);
  ASSERT_TRUE(sim.WaitForText("disconnect #1: ")) << sim.LogText();
  EXPECT_EQ(sim.LogLines(), (std::vector<std::string>{"NET_OPEN 0401002337", "NET_CLOSE 040300"}));
  EXPECT_EQ(Count(sim.LogText(), "# connect #"), 1u);
  EXPECT_NE(sim.LogText().find("# connect #1 "), std::string::npos);
}

TEST_F(TransportTest, SilentOrClosingDeviceEndsTheOpenWithFailure) {
  hv::gEnvironment.socketTimeoutMs = 400;
  struct Case {
    std::vector<std::string> options;
  };
  // Greeting then silence (the acceptance never comes), and a close right after the greeting.
  const Case cases[] = {{{"--stall-after", "3"}}, {{"--drop-after", "3"}}, {{"--stall-after", "0"}},
                        {{"--drop-after", "1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    hvtest::SimProcess sim(c.options);
    ASSERT_TRUE(sim.ready);
    hvtest::UseSimulator(sim);
    DWORD start = GetTickCount();
    EXPECT_EQ(hv::OpenScanner(), hv::kScannerUnreachable);
    EXPECT_LT(GetTickCount() - start, hvtest::kEndsByItselfMs);  // the socket time-out bounds it
    EXPECT_EQ(hv::ScannerChannelOpen(), 0);
  }
}

// A device whose listen queue is full and never accepted: the connect never completes. It is
// given up after the socket time-out, not after the system's own SYN retries (about 127 s); the
// bound below is far from both.
TEST_F(TransportTest, ConnectThatNeverCompletesEndsWithTheTimeout) {
  hv::gEnvironment.socketTimeoutMs = 1000;
  hvtest::SimProcess sim({"--backlog-full"});
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  DWORD start = GetTickCount();
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerUnreachable);
  EXPECT_LT(GetTickCount() - start, 40000u);
  EXPECT_EQ(hv::ScannerChannelOpen(), 0);
  // Nothing of the attempt reached the device.
  EXPECT_EQ(sim.LogText().find("# connect"), std::string::npos);
}

TEST_F(TransportTest, StalledReplyFailsAfterTheTimeoutAndLeavesTheChannelOpen) {
  hv::gEnvironment.socketTimeoutMs = 300;
  hvtest::SimProcess sim({"--stall-after", "6"});  // greeting and acceptance, then silence
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  std::vector<uint8_t> block(64, 0);
  block[0] = 3, block[1] = 9, block[2] = 1;
  ASSERT_EQ(hv::SendCommandBlock(block.data(), block.size()), 1);
  uint8_t status = 0;
  DWORD start = GetTickCount();
  EXPECT_EQ(hv::ReceiveReply(&status, 1), 0);
  DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 200u);
  EXPECT_LT(took, hvtest::kEndsByItselfMs);
  // A failed exchange leaves the channel as it was; the caller decides to close it.
  EXPECT_EQ(hv::ScannerChannelOpen(), 1);
  EXPECT_EQ(sim.WaitLogLines(2), (std::vector<std::string>{"NET_OPEN 0401002337", kStatusLine}));
}

TEST_F(TransportTest, SocketTimeoutComesFromTheSettingsFileWithinItsRange) {
  hvtest::PrivateTemp temp;
  char ini[MAX_PATH];
  ASSERT_TRUE(hv::SettingsFilePath(ini, sizeof ini));
  const struct {
    const char* value;
    uint32_t expected;
  } cases[] = {{"500", 500},        {"100", 100},         {"100000", 100000}, {"99", 100000},
               {"100001", 100000}, {"-5", 100000},        {nullptr, 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    hv::gEnvironment.socketTimeoutMs = 1234;
    WritePrivateProfileStringA(hv::kSettingsSection, "SocketTimeoutMs", c.value, ini);
    hv::LoadSettings();
    EXPECT_EQ(hv::gEnvironment.socketTimeoutMs, c.expected);
  }
  EXPECT_STREQ(hv::KeyNameText(hv::kKeySocketTimeoutMs), "SocketTimeoutMs");
}

// The harness itself: an address already taken is reported (not retried elsewhere), a stopped
// simulator frees its address, and the lifetime ends a forgotten one.
TEST(SimHarness, ReportsATakenAddressStopsAndExpires) {
  hvtest::SimProcess first;
  ASSERT_TRUE(first.ready);
  hvtest::SimProcess second({"--listen", first.address + ":4567"});
  EXPECT_FALSE(second.ready);
  first.Stop();
  EXPECT_FALSE(hvtest::FileExists(first.dir + "ready"));
  hvtest::SimProcess again({"--listen", first.address + ":4567"});
  EXPECT_TRUE(again.ready);

  hvtest::SimProcess brief({"--lifetime", "1"});
  ASSERT_TRUE(brief.ready);
  for (int waited = 0; waited < 20000 && hvtest::FileExists(brief.dir + "ready"); waited += 50) Sleep(50);
  EXPECT_FALSE(hvtest::FileExists(brief.dir + "ready"));
}

// ---- USB: a simulated node set behind the node layer --------------------------------------

struct FakeNode {
  bool present = false;
  uint16_t productId = 0x2337;
  bool descriptorFails = false;
  int resetFailures = 0;     // the next N resets fail
  bool readFails = false;    // every read on the reply pipe fails
  uint8_t status = 0;
};

struct FakePipe {
  int node;
  int pipe;  // 0 command, 2 reply
};

struct FakeBus {
  FakeNode nodes[15];
  std::vector<std::string> opened;  // every name asked for, in order
  std::vector<int> writesOn;        // node of every write
  int resets = 0;
  int openPipes = 0;
  std::vector<uint8_t> lastWrite;
} bus;

hv::UsbNode FakeOpen(const char* name) {
  bus.opened.push_back(name);
  int n = -1, pipe = -1;
  char tail = 0;
  if (sscanf(name, "\\\\.\\Usbscan%d\\%d%c", &n, &pipe, &tail) != 2 || n < 0 || n >= 15) return nullptr;
  if (!bus.nodes[n].present || (pipe != 0 && pipe != 2)) return nullptr;
  ++bus.openPipes;
  return new FakePipe{n, pipe};
}

FakePipe* Pipe(hv::UsbNode node) { return static_cast<FakePipe*>(node); }

int FakeDescriptor(hv::UsbNode node, uint8_t (&out)[hv::kUsbDescriptorBytes]) {
  memset(out, 0, sizeof out);
  const FakeNode& n = bus.nodes[Pipe(node)->node];
  if (n.descriptorFails) return 0;
  out[0] = 0x34, out[1] = 0x12;  // vendor id: never compared
  out[2] = uint8_t(n.productId), out[3] = uint8_t(n.productId >> 8);
  return 1;
}

int FakeReset(hv::UsbNode node, uint32_t pipe) {
  ++bus.resets;
  EXPECT_EQ(pipe, 2u);
  EXPECT_EQ(Pipe(node)->pipe, 0);
  FakeNode& n = bus.nodes[Pipe(node)->node];
  if (n.resetFailures > 0) {
    --n.resetFailures;
    return 0;
  }
  return 1;
}

int FakeRead(hv::UsbNode node, uint8_t* buffer, uint32_t length, uint32_t* done) {
  *done = 0;
  const FakeNode& n = bus.nodes[Pipe(node)->node];
  EXPECT_EQ(Pipe(node)->pipe, 2);
  if (n.readFails) return 0;
  if (length >= 1) buffer[0] = n.status;
  *done = std::min<uint32_t>(length, 1);
  return 1;
}

int FakeWrite(hv::UsbNode node, const uint8_t* bytes, uint32_t length, uint32_t* done) {
  EXPECT_EQ(Pipe(node)->pipe, 0);
  bus.writesOn.push_back(Pipe(node)->node);
  bus.lastWrite.assign(bytes, bytes + length);
  *done = length;
  return 1;
}

void FakeClose(hv::UsbNode node) {
  --bus.openPipes;
  delete Pipe(node);
}

constexpr hv::UsbNodeLayer kFakeLayer = {FakeOpen, FakeDescriptor, FakeReset, FakeRead, FakeWrite, FakeClose};

std::string WriteName(int n) { return "\\\\.\\Usbscan" + std::to_string(n) + "\\0"; }
std::string ReadName(int n) { return "\\\\.\\Usbscan" + std::to_string(n) + "\\2"; }

struct UsbTest : TransportTest {
  void SetUp() override {
    bus = FakeBus{};
    hv::gSettings.useUsb = 1;
    hv::SetUsbNodeLayer(&kFakeLayer);
  }
  void TearDown() override {
    hv::CloseScanner();
    EXPECT_EQ(bus.openPipes, 0) << "a node pipe was left open";
    TransportTest::TearDown();
  }
};

TEST_F(UsbTest, SearchSkipsForeignAndSilentNodesAndProvesTheScannerWithAStatusExchange) {
  bus.nodes[1] = {true, 0x1234};                 // another device
  bus.nodes[2] = {true, 0x2337, true};           // descriptor query fails
  bus.nodes[3] = {true, 0x2337};                 // the scanner
  bus.nodes[5] = {true, 0x2337};                 // a second one, never reached
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_EQ(bus.opened, (std::vector<std::string>{WriteName(0), WriteName(1), WriteName(2), WriteName(3),
                                                  ReadName(3)}));
  EXPECT_EQ(bus.openPipes, 2);  // the skipped nodes were closed again
  EXPECT_EQ(bus.resets, 1);
  ASSERT_EQ(bus.writesOn, std::vector<int>{3});
  std::vector<uint8_t> status(64, 0);
  status[0] = 3, status[1] = 9, status[2] = 1;
  EXPECT_EQ(bus.lastWrite, status);
}

TEST_F(UsbTest, NoScannerAmongTheFifteenNodes) {
  for (int n = 0; n < 15; ++n) bus.nodes[n] = {n % 2 == 0, 0x2338};
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerUnreachable);
  EXPECT_EQ(bus.opened.size(), 15u);
  EXPECT_EQ(bus.opened.back(), WriteName(14));
  EXPECT_EQ(hv::ScannerChannelOpen(), 0);
  EXPECT_EQ(bus.openPipes, 0);
}

TEST_F(UsbTest, PipeResetFailingTwiceCountsAsOpenWithoutStatusExchange) {
  bus.nodes[0] = {true, 0x2337, false, 2};
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_EQ(bus.resets, 2);
  EXPECT_TRUE(bus.writesOn.empty());

  // Failing once: the second reset goes through and the status exchange is made.
  hv::CloseScanner();
  bus = FakeBus{};
  bus.nodes[0] = {true, 0x2337, false, 1};
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_EQ(bus.resets, 2);
  EXPECT_EQ(bus.writesOn, std::vector<int>{0});
}

TEST_F(UsbTest, OpenChannelIsProvedEachTimeAndAFailedProofRestartsFromNodeZero) {
  bus.nodes[2] = {true, 0x2337};
  bus.nodes[4] = {true, 0x2337};
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  bus.opened.clear();
  bus.writesOn.clear();

  // Still answering: proved with one status exchange, nothing reopened.
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_TRUE(bus.opened.empty());
  EXPECT_EQ(bus.writesOn, std::vector<int>{2});

  // Node 2 stops answering: closed, and the search starts over at node 0 and ends on node 4.
  bus.nodes[2].readFails = true;
  bus.writesOn.clear();
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  EXPECT_EQ(bus.opened, (std::vector<std::string>{WriteName(0), WriteName(1), WriteName(2), ReadName(2),
                                                  WriteName(3), WriteName(4), ReadName(4)}));
  EXPECT_EQ(bus.writesOn, (std::vector<int>{2, 2, 4}));
  EXPECT_EQ(bus.openPipes, 2);
}

TEST_F(UsbTest, ShortUsbReadIsAFailure) {
  bus.nodes[0] = {true, 0x2337};
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  uint8_t reply[8] = {};
  EXPECT_EQ(hv::ReceiveReply(reply, 1), 1);
  EXPECT_EQ(hv::ReceiveReply(reply, 8), 0);  // the fake delivers one byte per read
}

TEST_F(TransportTest, RealUsbLayerFindsNoNodeUnderWine) {
  hv::gSettings.useUsb = 1;
  EXPECT_EQ(hv::OpenScanner(), hv::kScannerUnreachable);
  EXPECT_EQ(hv::ScannerChannelOpen(), 0);
  EXPECT_EQ(hv::RealUsbNodeLayer().open("\\\\.\\Usbscan0\\0"), nullptr);
}

}  // namespace
