// The simulated scanner's state and its answer to each command block: feeder, duplex unit,
// status and jam, push-scan arming and the Start key, the current scan and its raw data.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "sim_geometry.h"
#include "sim_page.h"
#include "sim_protocol.h"

namespace hv::sim {

inline constexpr int kDropStatusAfterScan = 256;

struct DeviceConfig {
  uint32_t sheets = 0;         // sheets in the feeder at start
  bool duplexUnit = false;     // condition byte 0 bit 7
  uint8_t status = 0;          // the GET_STATUS byte while nothing is wrong with a job
  bool jam = false;            // condition byte 1 bit 1
  uint8_t pushState = 0;       // PUSH_POLL answer while armed and the key is not pressed
  uint32_t pressStartAfterMs = 0;  // press the Start key this long after each arm (0 = never)
  // Read-data faults, applied to read number faultRead of each scan (0 = every read).
  uint8_t readStatus = 0;        // non-zero: that header status and no data
  uint32_t readHeaderExtra = 0;  // the header announces this many bytes more than follow
  uint32_t readHeaderShort = 0;  // ... or this many fewer
  uint32_t faultRead = 1;
  // The GET_STATUS answer once a scan's last data went out, until the next scan starts:
  // -1 the usual one, 0..255 that byte, kDropStatusAfterScan the connection closed unanswered.
  int statusAfterScan = -1;
  // A geometry announced in place of the one the parameters give, from the geometryFrom-th
  // CMD_GET_GEOMETRY of the device's life on (1: all); scans then deliver that geometry.
  bool geometryOverride = false;
  ScanGeometry geometry;
  uint32_t geometryFrom = 1;
  uint32_t renderThreads = 0;    // 0: one per processor, at most 8
  const PnmImage* pageImage = nullptr;  // nullptr: the test chart
  uint32_t pageDpi = 600;
};

// Raw lines of one scan, rendered by worker threads into one buffer ahead of the reads.
struct RawScan {
  JobLayout job;
  PageSource page;
  std::unique_ptr<uint8_t[]> data;
  uint32_t chunkLines = 16, chunks = 0;
  std::atomic<uint32_t> nextChunk{0};
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<uint8_t> chunkDone;  // guarded by mutex
  uint32_t linesReady = 0;         // lines rendered without a gap from line 0; guarded by mutex
  std::vector<std::thread> workers;
  ~RawScan();
};

// Starts rendering job's raw lines; returns the scan (its data fill in the background).
std::unique_ptr<RawScan> StartRawScan(const PageSource& page, const JobLayout& job,
                                      uint32_t threads);
// Blocks until the first `bytes` bytes of the scan are rendered.
void WaitRawBytes(RawScan& scan, uint64_t bytes);

struct DeviceState {
  DeviceConfig config;
  uint32_t sheetsLeft = 0;
  uint32_t sheetsFed = 0;     // sheets taken from the feeder so far (numbers the pages)
  bool backPending = false;   // a duplex sheet's front was scanned, its back is next
  bool haveParams = false;
  bool rejected = false;      // last SET_PARAMS or START_SCAN refused: status 2 until cleared
  ScanRequest request;
  JobLayout job;
  bool pushArmed = false;
  bool startPressed = false;
  bool autoPressPending = false;
  std::chrono::steady_clock::time_point armTime;
  std::unique_ptr<RawScan> scan;  // the running scan, or the last one (kept for reuse)
  bool scanning = false;
  uint64_t scanSent = 0;          // raw bytes delivered of the running scan
  uint32_t scanReads = 0;         // READ_DATA blocks answered in the running scan
  uint32_t scansStarted = 0;
  bool scanDelivered = false;     // the last scan's data were all sent, and no scan started since
  uint32_t geometryReplies = 0;   // CMD_GET_GEOMETRY blocks answered
};

void InitDevice(DeviceState* d, const DeviceConfig& config);

// The device's answer to one block: fixed reply bytes, then (READ_DATA) data bytes that stay
// valid until the next call.  note, when not empty, says what the device made of the block.
struct Reply {
  uint8_t head[16] = {};
  uint32_t headLength = 0;
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  char note[160] = {};
  bool drop = false;  // close the connection instead of answering
};

void HandleBlock(DeviceState* d, const Block& block, Reply* out);

// The Start key; 1 when it armed a press (the device waits for a push scan), 0 when ignored.
int PressStartKey(DeviceState* d);
// Time-driven behaviour (the automatic Start press); call regularly.  1 when it pressed.
int DeviceTick(DeviceState* d, std::chrono::steady_clock::time_point now);
// A connection ended: a running scan is abandoned, a refusal forgotten.
void DeviceDisconnected(DeviceState* d);

// The condition bytes as the device would report them now.
void ConditionBytes(const DeviceState& d, std::span<uint8_t, kConditionSize> out);

}  // namespace hv::sim
