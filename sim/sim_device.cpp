// Command handling and scan-data production of the simulated scanner.
#include "sim_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"

namespace hv::sim {

// The body runs before the members are destroyed, so the buffer, mutex and condition variable
// outlive the threads that use them. Raising cancel first keeps the joins short: a renderer looks
// at it before each line.
RawScan::~RawScan() {
  cancel = true;
  for (std::thread& t : workers)
    if (t.joinable()) t.join();
}

// Each worker claims a chunk with fetch_add, so no two render the same lines and rendering needs
// no lock; the mutex covers just the bookkeeping afterwards. A claimed index at or past chunks
// ends the worker.
static void RenderWorker(RawScan* s) {
  const JobLayout& job = s->job;
  std::vector<uint8_t> scratch(3 * size_t(job.geometry.imagePixels) + 3);
  uint32_t lines = job.geometry.rawLines;
  for (;;) {
    uint32_t c = s->nextChunk.fetch_add(1);
    if (c >= s->chunks || s->cancel) return;
    uint32_t first = c * s->chunkLines, last = std::min(lines, first + s->chunkLines);
    for (uint32_t y = first; y < last && !s->cancel; ++y)
      RenderRawLine(s->page, job, y,
                    std::span<uint8_t>(s->data.get() + size_t(y) * job.rawBytesPerLine,
                                       job.rawBytesPerLine),
                    scratch);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->chunkDone[c] = 1;
    uint32_t k = s->linesReady / s->chunkLines;
    while (k < s->chunks && s->chunkDone[k]) ++k;
    s->linesReady = std::min(lines, k * s->chunkLines);
    s->ready.notify_all();
  }
}

std::unique_ptr<RawScan> StartRawScan(const PageSource& page, const JobLayout& job,
                                      uint32_t threads) {
  auto s = std::make_unique<RawScan>();
  s->job = job;
  s->page = page;
  uint32_t lines = job.geometry.rawLines;
  // The buffer starts uninitialised; its bytes mean something only below linesReady, so readers
  // must go through WaitRawBytes.
  s->data.reset(new uint8_t[size_t(job.totalBytes) + 1]);
  s->chunks = (lines + s->chunkLines - 1) / s->chunkLines;
  s->chunkDone.assign(s->chunks, 0);
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
  // thread.
  if (!threads) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  threads = std::min(threads, std::max(s->chunks, 1u));
  // The workers keep a raw pointer to the heap object, which stays put when the unique_ptr is
  // moved. An empty job starts no thread.
  for (uint32_t i = 0; i < threads && s->chunks; ++i) s->workers.emplace_back(RenderWorker, s.get());
  return s;
}

// Rounds up to whole lines: 250 bytes of 100-byte lines wait for 3 lines. The caller must not ask
// for more than the scan holds, because linesReady stops at rawLines and the wait would not end.
void WaitRawBytes(RawScan& s, uint64_t bytes) {
  uint32_t lineBytes = s.job.rawBytesPerLine;
  if (!lineBytes) return;
  uint64_t lines = (bytes + lineBytes - 1) / lineBytes;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.ready.wait(lock, [&] { return s.linesReady >= lines; });
}

void InitDevice(DeviceState* d, const DeviceConfig& config) {
  d->config = config;
  d->sheetsLeft = config.sheets;
}

void ConditionBytes(const DeviceState& d, std::span<uint8_t, kConditionSize> out) {
  std::fill(out.begin(), out.end(), 0);
  if (d.config.duplexUnit) out[0] |= 0x80;
  // A duplex sheet whose back is still due counts as left, so the paper bit stays set between its
  // two sides.
  if (d.sheetsLeft > 0) out[1] |= 0x01;
  if (d.config.jam) out[1] |= 0x02;
}

// rawLines needs no test of its own: mode and rawPixels fix the bytes per line, so equal totals
// mean equal line counts.
static bool SameJob(const JobLayout& a, const JobLayout& b) {
  return a.dpi == b.dpi && a.modeCode == b.modeCode && a.brightness == b.brightness &&
         a.left == b.left && a.top == b.top && a.width == b.width && a.length == b.length &&
         a.totalBytes == b.totalBytes && a.geometry.rawPixels == b.geometry.rawPixels &&
         a.geometry.imagePixels == b.geometry.imagePixels;
}

// The largest scan the simulator renders (a whole glass in colour at 600 dpi is 219 MB); an
// announced geometry beyond it is refused at CMD_START_SCAN rather than allocated.
constexpr uint32_t kRenderLimit = 1u << 30;

// The announced geometry replaces the job's; the job's byte counts follow it, so the scan that
// CMD_START_SCAN then accepts delivers raw lines of that size.
static void OverrideGeometry(DeviceState* d) {
  const ScanGeometry& g = d->config.geometry;
  d->job.geometry = g;
  d->job.rawBytesPerLine = RawBytesPerLine(d->job.modeCode, g.rawPixels);
  // Multiplied in 64 bits because two 16-bit sizes can exceed 32 bits in colour. The total is
  // capped at UINT32_MAX, which is above kRenderLimit, so StartScan refuses such a job.
  uint64_t total = uint64_t(d->job.rawBytesPerLine) * g.rawLines;
  d->job.totalBytes = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}

static void Note(Reply* r, const char* text) { std::snprintf(r->note, sizeof r->note, "%s", text); }

// Leaves the rendered buffer in d->scan, both for reuse and because the last read's reply still
// points into it.
static void EndScan(DeviceState* d) {
  d->scanning = false;
  d->scanSent = 0;
  d->scanReads = 0;
}

static void StartScan(DeviceState* d, const Block& b, Reply* r) {
  uint32_t total = LoadLe32(b.payload);
  if (d->scanning) EndScan(d);  // a new start replaces a scan that was not read to its end
  // A refusal sticks: further starts fail here until parameters are accepted or the connection
  // ends.
  if (!d->haveParams || d->rejected) {
    d->rejected = true;
    return Note(r, "refused: no accepted parameters");
  }
  if (total != d->job.totalBytes) {
    d->rejected = true;
    std::snprintf(r->note, sizeof r->note, "refused: announces %u bytes, the job has %u",
                  unsigned(total), unsigned(d->job.totalBytes));
    return;
  }
  // The stamp tells pages apart: 0 for the flatbed, even for a feeder front, odd for a back. The
  // first sheet gives 2 and 3, the second 4 and 5.
  uint32_t stamp = 0;
  uint8_t source = d->request.source;
  if (source == kFeederDuplex && !d->config.duplexUnit) {
    d->rejected = true;
    return Note(r, "refused: two-sided feeder scan without a duplex unit");
  }
  if (source != kFlatbed) {
    // backPending implies at least one sheet left, since the front does not count its sheet off;
    // the decrement therefore cannot wrap.
    if (d->backPending && source == kFeederSimplex) {  // the half-done sheet is ejected
      d->backPending = false;
      --d->sheetsLeft;
    }
    if (d->sheetsLeft == 0) {
      d->rejected = true;
      return Note(r, "refused: feeder empty");
    }
    if (source == kFeederDuplex && d->backPending) {
      stamp = d->sheetsFed * 2 + 1;
      d->backPending = false;
      --d->sheetsLeft;
    } else {
      stamp = ++d->sheetsFed * 2;
      if (source == kFeederDuplex)
        d->backPending = true;
      else
        --d->sheetsLeft;
    }
  }
  // Tested after the feeder step, so a feeder job refused here, or an empty one below, has already
  // used its page.
  if (d->job.totalBytes > kRenderLimit) {
    d->rejected = true;
    return Note(r, "refused: more data than the simulator renders");
  }
  if (d->job.totalBytes == 0) {
    ++d->scansStarted;
    return Note(r, "empty area: no data to deliver");
  }
  PageSource page{d->config.pageImage, d->config.pageDpi, stamp};
  // A repeated flatbed job keeps stamp 0 and can reuse the buffer; feeder stamps rise, so a new
  // page is rendered afresh.
  bool reuse = d->scan && d->scan->page.stamp == stamp && SameJob(d->scan->job, d->job);
  if (!reuse) {
    d->scan.reset();  // stops and joins the old renderers first
    d->scan = StartRawScan(page, d->job, d->config.renderThreads);
  }
  d->scanning = true;
  d->scanSent = 0;
  d->scanReads = 0;
  d->scanDelivered = false;
  ++d->scansStarted;
  std::snprintf(r->note, sizeof r->note, "scan %u started: %u bytes, page stamp %u%s",
                unsigned(d->scansStarted), unsigned(total), unsigned(stamp),
                reuse ? " (rendered before)" : "");
}

static void ReadData(DeviceState* d, const Block& b, Reply* r) {
  uint32_t max = LoadLe32(b.payload);
  r->headLength = kReadHeaderSize;
  if (!d->scanning) {
    r->head[0] = 1;
    return Note(r, "no scan data: status 1");
  }
  if (max == 0) {
    r->head[0] = 2;
    return Note(r, "zero bytes asked: status 2");
  }
  max = std::min(max, kReadMax);
  // Counted before the fault test, so the first read is number 1. Reads turned away above are not
  // counted.
  uint32_t index = ++d->scanReads;
  bool fault = d->config.faultRead == 0 || d->config.faultRead == index;
  // scanSent stays as it was, so the next read delivers the bytes this one withheld.
  if (fault && d->config.readStatus) {
    r->head[0] = d->config.readStatus;
    return Note(r, "fault: read status");
  }
  uint64_t left = d->job.totalBytes - d->scanSent;
  uint32_t n = uint32_t(std::min<uint64_t>(left, max));
  WaitRawBytes(*d->scan, d->scanSent + n);
  r->data = d->scan->data.get() + d->scanSent;
  r->dataLength = n;
  uint32_t announced = n;
  if (fault && d->config.readHeaderExtra) {
    // The header's length field has 16 bits, hence the cap.
    announced = std::min<uint32_t>(n + d->config.readHeaderExtra, 0xFFFF);
    Note(r, "fault: header announces more than follows");
  } else if (fault && d->config.readHeaderShort) {
    // The min stops the subtraction at zero: 100 bytes shortened by 300 announce 0.
    announced = n - std::min(n, d->config.readHeaderShort);
    Note(r, "fault: header announces less than follows");
  }
  // Only the announced length is falsified; dataLength and scanSent follow the real n.
  StoreLe16(&r->head[1], uint16_t(announced));
  d->scanSent += n;
  if (d->scanSent >= d->job.totalBytes) {
    EndScan(d);
    d->scanDelivered = true;
  }
}

// Starts from a blank reply, so an unknown command returns no bytes. An ill-formed header is
// merely noted, and the block is still carried out; a later note replaces that one.
void HandleBlock(DeviceState* d, const Block& b, Reply* r) {
  *r = Reply{};
  if (!b.info) return Note(r, "ignored: not a command");
  if (!b.headerOk) Note(r, "ill-formed header (count byte or reserved bytes)");
  r->headLength = b.info->replyLength;
  switch (b.opcode) {
    case kGetStatus:
      r->head[0] = d->rejected ? 2 : d->config.status;
      // The drop value must be tested first: 256 also passes the >= 0 test and would become status
      // 0 as a byte. Both faults take precedence over a refusal's status 2.
      if (d->scanDelivered && d->config.statusAfterScan == kDropStatusAfterScan) {
        r->drop = true;
        Note(r, "fault: no answer after the scan");
      } else if (d->scanDelivered && d->config.statusAfterScan >= 0) {
        r->head[0] = uint8_t(d->config.statusAfterScan);
        Note(r, "fault: status after the scan");
      }
      break;
    case kGetCondition:
      ConditionBytes(*d, std::span<uint8_t, kConditionSize>(r->head, kConditionSize));
      break;
    case kSetParams: {
      ScanRequest req;
      DecodeScanParams(std::span<const uint8_t>(b.payload, kParamsSize), &req);
      JobLayout job;
      if (!DeriveJob(req, &job)) {
        d->haveParams = false;
        d->rejected = true;
        // With the job cleared, a geometry request after a rejection answers all zeros.
        d->job = JobLayout{};
        Note(r, "rejected: parameters out of range");
        break;
      }
      d->request = req;
      d->job = job;
      d->haveParams = true;
      d->rejected = false;
      std::snprintf(r->note, sizeof r->note, "%u dpi mode %u: %ux%u image, %u raw pixels",
                    unsigned(job.dpi), unsigned(job.modeCode), unsigned(job.geometry.imagePixels),
                    unsigned(job.geometry.imageLines), unsigned(job.geometry.rawPixels));
      break;
    }
    case kGetGeometry:
      // Requests without accepted parameters are not counted. With geometryFrom 2, the first
      // counted reply gives the derived geometry and the second the override; the count is not
      // reset, so later parameters are overridden too.
      if (d->haveParams && ++d->geometryReplies >= d->config.geometryFrom && d->config.geometryOverride) {
        OverrideGeometry(d);
        Note(r, "announces the --geometry geometry");
      }
      EncodeGeometry(d->job.geometry, std::span<uint8_t, kGeometrySize>(r->head, kGeometrySize));
      break;
    case kStartScan:
      StartScan(d, b, r);
      break;
    case kAbortScan:
      if (d->scanning) Note(r, "scan aborted");
      // Harmless when no scan runs; a refusal stays in force.
      EndScan(d);
      break;
    case kReadData:
      ReadData(d, b, r);
      break;
    case kPushArm:
      // A refused arm leaves an earlier arming untouched.
      if (d->config.status != 0 || d->config.jam) {
        r->head[0] = 0;
        Note(r, "arm refused: device not ready");
        break;
      }
      d->pushArmed = true;
      d->startPressed = false;
      d->autoPressPending = d->config.pressStartAfterMs > 0;
      d->armTime = std::chrono::steady_clock::now();
      r->head[0] = 1;
      break;
    case kPushPoll:
      if (!d->pushArmed) {
        r->head[0] = 1;  // not in push mode
      } else if (d->startPressed) {
        // Clearing the press reports it once; the device stays armed for another.
        d->startPressed = false;
        r->head[0] = 2;
        Note(r, "Start key reported");
      } else {
        r->head[0] = d->config.pushState;
      }
      break;
    case kPushRelease:
      d->pushArmed = false;
      d->startPressed = false;
      d->autoPressPending = false;
      r->head[0] = 1;
      break;
  }
}

int PressStartKey(DeviceState* d) {
  if (!d->pushArmed) return 0;
  d->startPressed = true;
  return 1;
}

int DeviceTick(DeviceState* d, std::chrono::steady_clock::time_point now) {
  if (d->autoPressPending && d->pushArmed &&
      now - d->armTime >= std::chrono::milliseconds(d->config.pressStartAfterMs)) {
    // Cleared first, so each arm yields at most one automatic press.
    d->autoPressPending = false;
    return PressStartKey(d);
  }
  return 0;
}

// Parameters, feeder position and push arming carry over to the next connection.
void DeviceDisconnected(DeviceState* d) {
  EndScan(d);
  d->rejected = false;
}

}  // namespace hv::sim
