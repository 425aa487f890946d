// The scanner's command exchanges in-process against a scanner-sim of the test's own: the exact
// blocks each operation sends (from the simulator's log), the replies they decode, the
// composites, ReadLines with its message cases (through the scan job's ReadScanLines, which
// reports what ReadLines returns), and the device faults the simulator injects.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/spool.h"
#include "message_catcher.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "sim_process.h"

namespace {

std::string BlockHex(const std::string& head) { return head + std::string(128 - head.size(), '0'); }

const uint8_t kPrescanParams[13] = {0xFF, 0x03, 0x05, 0xFF, 0, 0, 0, 0, 0x68, 0x1B, 0xD8, 0x27, 0};

// 300 dpi, one inch wide and half an inch long from the glass corner: 300 x 150 image pixels in
// 384 raw pixels (300 + 64 rounded up to 128), flatbed.
std::vector<uint8_t> SmallParams(uint8_t mode) {
  return {1, mode, 5, 0xFF, 0, 0, 0, 0, 0x58, 0x02, 0x2C, 0x01, 0};
}
constexpr uint32_t kSmallRawPixels = 384, kSmallLines = 150;

std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}

struct CommandsTest : ::testing::Test {
  void TearDown() override {
    hv::CloseScanner();
    hv::gEnvironment.socketTimeoutMs = hv::kDefaultSocketTimeoutMs;
    hv::gScanJob.geometry = {};
  }
  // Starts the simulator and opens the channel to it.
  void Open(hvtest::SimProcess& sim) {
    ASSERT_TRUE(sim.ready);
    hvtest::UseSimulator(sim);
    ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  }
  // Prepares the small grey (or other mode) job and starts it, as the scan job would.
  void BeginSmallScan(uint8_t mode) {
    std::vector<uint8_t> params = SmallParams(mode);
    uint8_t geometry[8] = {};
    ASSERT_TRUE(hv::BeginScan(geometry, params.data()));
    hv::gScanJob.geometry.rawLineUnit = uint16_t(mode <= 1 ? (kSmallRawPixels + 7) / 8 : kSmallRawPixels);
    hv::gScanJob.geometry.bitsPerPixel = mode == 3 ? 24 : mode == 2 ? 8 : 1;
  }
};

TEST_F(CommandsTest, EveryOperationSendsItsBlockAndDecodesItsReply) {
  hvtest::SimProcess sim({"--sheets", "1", "--duplex-unit"});
  Open(sim);
  uint8_t reply[16];
  memset(reply, 0xEE, sizeof reply);
  ASSERT_EQ(hv::GetStatus(reply), 1);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[1], 0xEE);  // exactly one byte read
  ASSERT_EQ(hv::GetCondition(reply), 1);
  EXPECT_EQ(reply[0] & 0x80, 0x80);  // duplex unit
  EXPECT_EQ(reply[1] & 0x03, 0x01);  // paper in the feeder, no jam
  EXPECT_EQ(reply[10], 0xEE);
  ASSERT_EQ(hv::SetParams(kPrescanParams), 1);
  memset(reply, 0xEE, sizeof reply);
  ASSERT_EQ(hv::GetGeometry(reply), 1);
  // 768 raw pixels, 850 raw lines, 584 x 850 image.
  EXPECT_EQ(Hex(reply, 9), "0003520348025203ee");
  const uint32_t total = 3 * 768 * 850;
  ASSERT_EQ(hv::StartScan(total), 1);
  std::vector<uint8_t> data(4608 + 1, 0xEE);
  EXPECT_EQ(hv::ReadData(data.data(), 4608), 4608);
  EXPECT_EQ(data[4608], 0xEE);
  EXPECT_EQ(hv::AbortScan(), 1);
  EXPECT_EQ(hv::PushArm(), 1);
  EXPECT_EQ(hv::PushPoll(1), 0);  // armed, waiting
  sim.Signal("USR1");
  EXPECT_EQ(hv::PushPoll(0), 2);  // the Start key, reported once
  EXPECT_EQ(hv::PushPoll(0), 0);
  EXPECT_EQ(hv::PushRelease(), 1);
  EXPECT_EQ(hv::PushPoll(0), 1);  // not armed: another push state

  const std::vector<std::string> expected = {
      "NET_OPEN 0401002337",
      "CMD_GET_STATUS " + BlockHex("030901"),
      "CMD_GET_CONDITION " + BlockHex("030d0a"),
      "CMD_SET_PARAMS " + BlockHex("030c0d000000ff0305ff00000000681bd82700"),
      "CMD_GET_GEOMETRY " + BlockHex("030b08"),
      "CMD_START_SCAN " + BlockHex("03080400000000e21d0001"),
      "CMD_READ_DATA " + BlockHex("030e0400000000120000"),
      "CMD_ABORT_SCAN " + BlockHex("030a00"),
      "CMD_PUSH_ARM " + BlockHex("03100100000002"),
      "CMD_PUSH_POLL " + BlockHex("030f0100000001"),
      "CMD_PUSH_POLL " + BlockHex("030f01"),
      "CMD_PUSH_POLL " + BlockHex("030f01"),
      "CMD_PUSH_RELEASE " + BlockHex("031101"),
      "CMD_PUSH_POLL " + BlockHex("030f01"),
  };
  EXPECT_EQ(sim.WaitLogLines(expected.size()), expected);
}

TEST_F(CommandsTest, BadArgumentsSendNothing) {
  hvtest::SimProcess sim;
  Open(sim);
  uint8_t buffer[16];
  EXPECT_EQ(hv::GetStatus(nullptr), 0);
  EXPECT_EQ(hv::GetCondition(nullptr), 0);
  EXPECT_EQ(hv::GetGeometry(nullptr), 0);
  EXPECT_EQ(hv::SetParams(nullptr), 0);
  EXPECT_EQ(hv::ReadData(buffer, 0), 0);
  EXPECT_EQ(hv::ReadData(buffer, 65536), 0);
  EXPECT_EQ(hv::ReadData(nullptr, 10), 0);
  EXPECT_FALSE(hv::PrepareScan(nullptr, kPrescanParams));
  EXPECT_FALSE(hv::PrepareScan(buffer, nullptr));
  // The channel still works, and nothing but this status block reached the device.
  ASSERT_EQ(hv::GetStatus(buffer), 1);
  EXPECT_EQ(sim.WaitLogLines(2),
            (std::vector<std::string>{"NET_OPEN 0401002337", "CMD_GET_STATUS " + BlockHex("030901")}));
}

TEST_F(CommandsTest, PrepareScanWantsStatusZeroAndCountsHighValuesAsReady) {
  const struct {
    const char* status;
    bool ready;
  } cases[] = {{"0", true}, {"1", false}, {"2", false}, {"3", false}, {"4", true}, {"200", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    hvtest::SimProcess sim({"--status", c.status});
    Open(sim);
    uint8_t geometry[8] = {};
    EXPECT_EQ(hv::PrepareScan(geometry, kPrescanParams), c.ready);
    EXPECT_EQ(geometry[0] | geometry[1] << 8, 768);  // the geometry came in either way
    uint8_t status = 0;
    ASSERT_EQ(hv::GetStatus(&status), 1);
    EXPECT_EQ(status, uint8_t(atoi(c.status)));
    hv::CloseScanner();
    EXPECT_EQ(sim.WaitLogLines(6).size(), 6u);  // open, params, geometry, status, status, close
  }
}

TEST_F(CommandsTest, BeginScanAnnouncesRawBytesPerLineTimesLinesForEachMode) {
  const struct {
    uint8_t mode;
    uint32_t lineBytes;
  } cases[] = {{0, 48}, {1, 48}, {2, 384}, {3, 1152}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    hvtest::SimProcess sim;
    Open(sim);
    BeginSmallScan(c.mode);
    uint8_t status = 0xEE;
    ASSERT_EQ(hv::GetStatus(&status), 1);
    EXPECT_EQ(status, 0);  // the device accepted the byte count
    uint32_t total = c.lineBytes * kSmallLines;
    uint8_t le[4] = {uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)};
    auto lines = sim.WaitLogLines(6);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "CMD_START_SCAN " + BlockHex("030804000000" + Hex(le, 4) + "01"));
    hv::CloseScanner();
  }
}

TEST_F(CommandsTest, ReadLinesDeliversWholeLinesOfTheScanThenNothing) {
  hvtest::MessageCatcher catcher;
  hvtest::SimProcess sim;
  Open(sim);
  BeginSmallScan(2);  // grey: 384 bytes a line, 170 lines fit one read
  std::vector<uint8_t> buffer(kSmallRawPixels * kSmallLines + 1, 0xEE);
  int total = 0, calls = 0;
  while (total < int(kSmallLines) && calls < 10) {
    int got = hv::ReadScanLines(buffer.data() + total * kSmallRawPixels, 40);
    ASSERT_GT(got, 0);
    EXPECT_LE(got, 40);
    total += got;
    ++calls;
  }
  EXPECT_EQ(total, int(kSmallLines));
  EXPECT_EQ(calls, 4);  // 40 + 40 + 40 + 30
  EXPECT_EQ(buffer.back(), 0xEE);
  // The image sits at the left of each raw line and the padding reads black.
  for (uint32_t line : {0u, 75u, 149u}) {
    const uint8_t* row = buffer.data() + line * kSmallRawPixels;
    bool padBlack = true, imageSeen = false;
    for (uint32_t x = 300; x < kSmallRawPixels; ++x) padBlack &= row[x] == 0;
    for (uint32_t x = 0; x < 300; ++x) imageSeen |= row[x] != 0;
    EXPECT_TRUE(padBlack) << "line " << line;
    EXPECT_TRUE(imageSeen) << "line " << line;
  }
  // All delivered: the device answers a non-zero status. The scan never asks past its lines, so
  // for it that would be an image cut short: a read error.
  EXPECT_EQ(hv::ReadScanLines(buffer.data(), 40), 0);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text, "Read Data Error");
  auto lines = sim.WaitLogLines(10);
  ASSERT_EQ(lines.size(), 10u);
  // 40 lines of 384 bytes: 15360 = 0x3C00 asked.
  EXPECT_EQ(lines[5], "CMD_READ_DATA " + BlockHex("030e04000000003c0000"));
}

TEST_F(CommandsTest, ReadLinesFaultsAndTheirMessages) {
  const struct {
    std::vector<std::string> options;
    int lines;     // result of ReadLines(buffer, 10)
    bool message;  // "Read Data Error"
  } cases[] = {
      // Mid-scan, no data or a part of a line leaves the image short or out of step.
      {{"--read-status", "5"}, 0, true},
      {{"--read-header-short", "3839"}, 0, true},   // announces 1 byte of a 384-byte line
      {{"--read-header-short", "3837"}, 0, true},   // announces 3 bytes
      {{"--read-header-short", "100"}, 0, true},    // 9 lines and part of the tenth
      {{"--read-header-short", "384"}, 9, false},   // one line short: the whole lines that came
      {{"--read-header-extra", "1"}, 0, true},      // more than was asked: never read
      {{"--short-reply", "0x0e"}, 0, true},         // a 4-byte header, then silence
      {{"--drop-after", "120"}, 0, true},           // closed in the middle of the data
      {{"--stall-after", "120"}, 0, true},          // silent in the middle of the data
      {{"--stall-after", "15"}, 0, true},           // silent before the header
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& o : c.options) name += o + " ";
    SCOPED_TRACE(name);
    hv::gEnvironment.socketTimeoutMs = 300;
    hvtest::MessageCatcher catcher;
    hvtest::SimProcess sim(c.options);
    Open(sim);
    BeginSmallScan(2);
    std::vector<uint8_t> buffer(3840 + 64, 0xEE);
    DWORD start = GetTickCount();
    EXPECT_EQ(hv::ReadScanLines(buffer.data(), 10), c.lines);
    EXPECT_LT(GetTickCount() - start, hvtest::kEndsByItselfMs);
    for (size_t i = 3840; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written past the request at " << i;
    ASSERT_EQ(catcher.boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(catcher.boxes[0].text, "Read Data Error");
      EXPECT_EQ(catcher.boxes[0].icon, hvtest::BoxIcon::Error);
    }
    hv::CloseScanner();
  }
}

// Lines of one and of three bytes (a 1 x 1 grey and colour scan) are data, never the device's
// "no data", which has a result of its own.
TEST_F(CommandsTest, OneAndThreeByteLinesAreData) {
  for (uint8_t mode : {2, 3}) {
    SCOPED_TRACE(int(mode));
    hvtest::MessageCatcher catcher;
    hvtest::SimProcess sim({"--geometry", "1,1,1,1"});
    Open(sim);
    std::vector<uint8_t> params = SmallParams(mode);
    uint8_t geometry[8] = {};
    ASSERT_TRUE(hv::BeginScan(geometry, params.data()));
    hv::gScanJob.geometry.rawLineUnit = 1;
    hv::gScanJob.geometry.bitsPerPixel = mode == 3 ? 24 : 8;
    uint8_t buffer[8];
    EXPECT_EQ(hv::ReadScanLines(buffer, 1), 1);
    EXPECT_TRUE(catcher.boxes.empty());
    // The scan is over: the device's status 1 is told apart from a length of 1.
    EXPECT_EQ(hv::ReadData(buffer, 3), hv::kReadNoData);
    hv::CloseScanner();
  }
}

TEST_F(CommandsTest, ReadLinesWithALineNoReadCanCarryAsksNothingAndReports) {
  hvtest::MessageCatcher catcher;
  hvtest::SimProcess sim;
  Open(sim);
  uint8_t buffer[16];
  hv::gScanJob.geometry.rawLineUnit = 30000;  // colour: 90000 bytes a line
  hv::gScanJob.geometry.bitsPerPixel = 24;
  EXPECT_EQ(hv::ReadScanLines(buffer, 1), 0);
  hv::gScanJob.geometry = {};  // no job at all: no line length
  EXPECT_EQ(hv::ReadScanLines(buffer, 1), 0);
  ASSERT_EQ(catcher.boxes.size(), 2u);
  EXPECT_EQ(catcher.boxes[1].text, "Read Data Error");
  uint8_t status;
  ASSERT_EQ(hv::GetStatus(&status), 1);
  EXPECT_EQ(sim.WaitLogLines(2),
            (std::vector<std::string>{"NET_OPEN 0401002337", "CMD_GET_STATUS " + BlockHex("030901")}));
}

// A device that trickles its reply a byte every 20 ms keeps every single receive far inside the
// time-out; the exchange as a whole is bounded by it. Read to its end, these 1157 bytes would
// take 23 s and succeed.
TEST_F(CommandsTest, TrickledReadFailsAtTheTimeoutOfTheWholeExchange) {
  hv::gEnvironment.socketTimeoutMs = 500;
  hvtest::MessageCatcher catcher;
  hvtest::SimProcess sim({"--trickle", "20"});
  Open(sim);
  BeginSmallScan(2);
  std::vector<uint8_t> buffer(3 * kSmallRawPixels);
  EXPECT_EQ(hv::ReadData(buffer.data(), uint32_t(buffer.size())), 0);
  EXPECT_TRUE(catcher.boxes.empty());
  // The device learns of it when the channel goes: its reply was cut off.
  hv::CloseScanner();
  std::string log;
  for (int waited = 0; waited < 5000; waited += 20) {
    log = sim.LogText();
    if (log.find("trickled reply cut off") != std::string::npos) break;
    Sleep(20);
  }
  EXPECT_NE(log.find("# fault: trickled reply cut off by the client"), std::string::npos) << log;
}

TEST_F(CommandsTest, ReadDataNeverReadsMoreThanAsked) {
  hv::gEnvironment.socketTimeoutMs = 300;
  hvtest::SimProcess sim({"--read-header-extra", "100"});
  Open(sim);
  BeginSmallScan(2);
  std::vector<uint8_t> buffer(1000, 0xEE);
  EXPECT_EQ(hv::ReadData(buffer.data(), 500), 0);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xEE);  // the overlong header stopped the exchange
}

TEST_F(CommandsTest, FaultyRepliesFailEachOperationWithinTheTimeout) {
  using Op = int (*)();
  static uint8_t reply[16];
  const struct {
    const char* name;
    std::vector<std::string> options;
    Op op;
  } cases[] = {
      {"status short", {"--short-reply", "0x09"}, [] { return hv::GetStatus(reply); }},
      {"condition short", {"--short-reply", "0x0d"}, [] { return hv::GetCondition(reply); }},
      {"geometry short", {"--short-reply", "0x0b"}, [] { return hv::GetGeometry(reply); }},
      {"poll short", {"--short-reply", "0x0f"}, [] { return hv::PushPoll(0); }},
      {"arm short", {"--short-reply", "0x10"}, [] { return hv::PushArm(); }},
      {"release short", {"--short-reply", "0x11"}, [] { return hv::PushRelease(); }},
      {"geometry dropped", {"--drop-after", "10"}, [] { return hv::GetGeometry(reply); }},
      {"condition stalled", {"--stall-after", "8"}, [] { return hv::GetCondition(reply); }},
      {"prepare dropped", {"--drop-after", "14"}, [] { return int(hv::PrepareScan(reply, kPrescanParams)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hv::gEnvironment.socketTimeoutMs = 300;
    hvtest::SimProcess sim(c.options);
    Open(sim);
    DWORD start = GetTickCount();
    EXPECT_EQ(c.op(), 0);
    EXPECT_LT(GetTickCount() - start, hvtest::kEndsByItselfMs);
    hv::CloseScanner();
  }
}

}  // namespace
