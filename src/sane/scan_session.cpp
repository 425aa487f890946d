// The device conversation of one scan and its reader thread.
#include "sane/scan_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "device/command_blocks.h"
#include "device/geometry_check.h"
#include "sane/debug_log.h"
#include "sane/device_link.h"

namespace hv::sane {

namespace {

// Marks a call under way for as long as it lives.
struct InCall {
  std::atomic<int>& flag;
  explicit InCall(std::atomic<int>& f) : flag(f) { flag.store(1); }
  ~InCall() { flag.store(0); }
  InCall(const InCall&) = delete;
  InCall& operator=(const InCall&) = delete;
};

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Ends a conversation that failed: the stream may be out of step, so the channel goes.
SANE_Status Fail(ScanSession* s, SANE_Status status, const char* what) {
  if (s->cancel.load()) status = SANE_STATUS_CANCELLED;
  DBG(2, "%s: %s\n", what, StatusName(status));
  CloseChannel(&s->channel);
  return status;
}

// Marks the select fd readable (under the lock): lines wait, or the reader has ended.
void SignalReady(ScanSession* s) {
  const uint8_t one = 1;
  if (s->readyWrite >= 0) (void)!write(s->readyWrite, &one, 1);
}

// Empties the select fd (under the lock) when nothing waits.
void ClearReady(ScanSession* s) {
  uint8_t drain[64];
  while (s->readyRead >= 0 && read(s->readyRead, drain, sizeof drain) > 0) {
  }
}

void ReaderEnded(ScanSession* s, SANE_Status status) {
  std::lock_guard<std::mutex> guard(s->lock);
  s->readerDone = true;
  s->readerStatus = status;
  SignalReady(s);
  s->changed.notify_all();
}

// Ends the device's side of a scan: an unfinished scan is aborted (not after a time-out: that
// device no longer listens), the channel closed, and the status published. Returns 0.
int EndReading(ScanSession* s, SANE_Status status) {
  DeviceChannel* ch = &s->channel;
  // The abort itself is no longer subject to the cancel.
  ch->cancel = nullptr;
  if (status != SANE_STATUS_GOOD && !ch->timedOut) LinkAbortScan(ch);
  CloseChannel(ch);
  DBG(3, "device reading done: %s\n", StatusName(status));
  ReaderEnded(s, status);
  return 0;
}

// One device read into the next free slot (the caller makes sure there is one), its next
// request sent at once: 1, or 0 once the scan has ended, well or not.
int ReadOneSlot(ScanSession* s) {
  DeviceChannel* ch = &s->channel;
  const uint32_t rawLine = s->rawLineBytes;
  if (s->linesLeft == 0) return EndReading(s, s->imageLinesLeft ? SANE_STATUS_IO_ERROR : SANE_STATUS_GOOD);
  if (s->cancel.load()) return EndReading(s, SANE_STATUS_CANCELLED);
  RawSlot& slot = s->slots[s->nextSlot];
  const uint32_t lines = s->asked;
  const int got = s->requested ? LinkReceiveData(ch, slot.bytes.data(), lines * rawLine) : kLinkReadFailed;
  if (got <= 0 || uint32_t(got) % rawLine != 0) {
    DBG(1, "read of %u lines failed (%s%s)\n", lines, got == kLinkReadNoData ? "device has no data" :
        got > 0 ? "not whole lines" : "exchange failed", ch->timedOut ? ", time-out" : "");
    return EndReading(s, s->cancel.load() || ch->cancelled ? SANE_STATUS_CANCELLED : SANE_STATUS_IO_ERROR);
  }
  const uint32_t gotLines = uint32_t(got) / rawLine;
  s->linesLeft -= gotLines > s->linesLeft ? s->linesLeft : gotLines;
  if (s->linesLeft > 0) {
    const uint32_t linesPerRead = kMaxReadBytes / rawLine;
    s->asked = s->linesLeft < linesPerRead ? s->linesLeft : linesPerRead;
    s->requested = LinkRequestData(ch, s->asked * rawLine);
  }
  // Raw lines beyond the image's are the device's padding: read, not handed over.
  const uint32_t imageLines = gotLines < s->imageLinesLeft ? gotLines : s->imageLinesLeft;
  s->imageLinesLeft -= imageLines;
  if (imageLines) {
    std::lock_guard<std::mutex> guard(s->lock);
    slot.lines = imageLines;
    ++s->filled;
    s->nextSlot = (s->nextSlot + 1) % kRawSlots;
    SignalReady(s);
    s->changed.notify_all();
  }
  return 1;
}

// The reader thread: the ring kept filled until the scan ends.
void ReadRows(ScanSession* s) {
  for (;;) {
    {
      // A free slot, or the cancel.
      std::unique_lock<std::mutex> guard(s->lock);
      while (s->filled == kRawSlots && !s->cancel.load()) s->changed.wait_for(guard, std::chrono::milliseconds(50));
    }
    if (s->cancel.load()) {
      EndReading(s, SANE_STATUS_CANCELLED);
      return;
    }
    if (!ReadOneSlot(s)) return;
  }
}

void JoinReader(ScanSession* s) {
  if (s->reader.joinable()) s->reader.join();
  CloseFd(&s->readyWrite);
  CloseFd(&s->readyRead);
}

// Converts the next image row of the head slot into `out` and moves on; the slot is given
// back once its last row is taken. Called with the lock held.
void TakeRow(ScanSession* s, uint8_t* out) {
  RawSlot& slot = s->slots[s->head];
  ConvertRawLine(s->scanMode,
                 std::span<const uint8_t>(slot.bytes.data() + size_t(s->lineInSlot) * s->rawLineBytes, s->rawLineBytes),
                 s->geometry.rawPixelsPerLine, s->geometry.imagePixelsPerLine, s->contrast,
                 std::span<uint8_t>(out, size_t(s->parameters.bytes_per_line)));
  if (++s->lineInSlot == slot.lines) {
    s->lineInSlot = 0;
    s->head = (s->head + 1) % kRawSlots;
    --s->filled;
    s->changed.notify_all();
  }
}

}  // namespace

SANE_Status StatusOfDeviceState(int state) {
  switch (state) {
    case DeviceJam: return SANE_STATUS_JAMMED;
    case DeviceError: return SANE_STATUS_IO_ERROR;
    case DeviceBusy: return SANE_STATUS_DEVICE_BUSY;
    default: return SANE_STATUS_GOOD;
  }
}

SANE_Status StatusOfOpen(int openResult) {
  return openResult == kChannelOpen ? SANE_STATUS_GOOD
         : openResult == kChannelBusy ? SANE_STATUS_DEVICE_BUSY
                                      : SANE_STATUS_IO_ERROR;
}

SANE_Status OpenSession(ScanSession* s) {
  s->channel.timeoutMs = s->timeoutMs;
  SANE_Status status = StatusOfOpen(OpenChannel(&s->channel, s->socketAddress));
  if (status != SANE_STATUS_GOOD) return Fail(s, status, "open");
  DeviceCondition condition{};
  if (!LinkCondition(&s->channel, &condition)) return Fail(s, SANE_STATUS_IO_ERROR, "condition at open");
  CloseChannel(&s->channel);
  s->values = DefaultOptionValues(condition.duplexUnit, s->colour600);
  BuildOptionTable(s->values, &s->table);
  DBG(3, "opened %s:%u%s\n", s->address.host, unsigned(s->address.port), condition.duplexUnit ? " (duplex unit)" : "");
  return SANE_STATUS_GOOD;
}

SANE_Parameters SessionParameters(const ScanSession& s) {
  if (s.scanning) return s.parameters;
  ScanRequest r;
  ComputeScanRequest(s.values, &r);
  return ParametersFor(s.values.mode, r.pixels, r.lines, true);
}

SANE_Status StartScan(ScanSession* s) {
  // A page the front end did not read to its end is given up.
  if (s->scanning) CancelScan(s);
  JoinReader(s);
  s->scanning = false;
  s->cancel.store(0);
  InCall inCall(s->inCall);
  s->bytesDelivered = s->bytesExpected = 0;
  s->nonBlocking = false;

  ScanRequest request;
  if (!ComputeScanRequest(s->values, &request)) return SANE_STATUS_INVAL;
  s->scanMode = s->values.mode;
  s->contrast = BuildContrastTable(s->scanMode == kModeColor || s->scanMode == kModeGray ? s->values.contrast : 0);

  DeviceChannel* ch = &s->channel;
  ch->timeoutMs = s->timeoutMs;
  ch->cancel = &s->cancel;
  SANE_Status status = StatusOfOpen(OpenChannel(ch, s->socketAddress));
  if (status != SANE_STATUS_GOOD) return Fail(s, status, "open");
  int state = 0;
  if (!LinkStatus(ch, &state)) return Fail(s, SANE_STATUS_IO_ERROR, "status");
  if ((status = StatusOfDeviceState(state)) != SANE_STATUS_GOOD) return Fail(s, status, "device state");
  DeviceCondition condition{};
  if (!LinkCondition(ch, &condition)) return Fail(s, SANE_STATUS_IO_ERROR, "condition");
  if (condition.paperJam) return Fail(s, SANE_STATUS_JAMMED, "condition");
  const bool feeder = request.params.source != SourceFlatbed;
  if (feeder && !condition.feederLoaded) return Fail(s, SANE_STATUS_NO_DOCS, "feeder");
  if (request.params.source == SourceFeederDuplex && !condition.duplexUnit)
    return Fail(s, SANE_STATUS_UNSUPPORTED, "duplex");

  uint8_t params[kScanParamsBytes];
  StoreScanParams(request.params, params);
  DBG(3, "parameters: dpi %d mode %u brightness %u area %u,%u %ux%u source %u\n", int(request.dpi),
      unsigned(request.params.modeCode), unsigned(request.params.brightnessCode), unsigned(request.params.left),
      unsigned(request.params.top), unsigned(request.params.width), unsigned(request.params.length),
      unsigned(request.params.source));
  ScanGeometry g{};
  if (!LinkSetParams(ch, params) || !LinkGeometry(ch, &g)) return Fail(s, SANE_STATUS_IO_ERROR, "parameters");
  if (!LinkStatus(ch, &state)) return Fail(s, SANE_STATUS_IO_ERROR, "status after parameters");
  if (state != DeviceReady) return Fail(s, StatusOfDeviceState(state), "parameters refused");
  GeometryFacts facts{};
  if (int fault = CheckGeometry(g, request.params.modeCode, &facts); fault != GeometryOk) {
    DBG(1, "device geometry %u,%u %ux%u unusable (fault %d)\n", unsigned(g.rawPixelsPerLine), unsigned(g.rawLines),
        unsigned(g.imagePixelsPerLine), unsigned(g.imageLines), fault);
    return Fail(s, SANE_STATUS_IO_ERROR, "geometry");
  }
  if (!LinkStartScan(ch, facts.totalRawBytes)) return Fail(s, SANE_STATUS_IO_ERROR, "start");

  s->geometry = g;
  s->parameters = ParametersFor(s->scanMode, g.imagePixelsPerLine, g.imageLines, true);
  s->bytesExpected = uint64_t(s->parameters.bytes_per_line) * uint64_t(s->parameters.lines);
  s->rawLineBytes = facts.rawLineBytes;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC | O_NONBLOCK) != 0) {
    LinkAbortScan(ch);
    return Fail(s, SANE_STATUS_NO_MEM, "select fd");
  }
  s->readyRead = ready[0];
  s->readyWrite = ready[1];
  const size_t slotBytes = size_t(kMaxReadBytes / facts.rawLineBytes) * facts.rawLineBytes;
  for (RawSlot& slot : s->slots) {
    slot.bytes.resize(slotBytes);
    slot.lines = 0;
  }
  s->partialRow.resize(size_t(s->parameters.bytes_per_line));
  s->head = s->filled = 0;
  s->lineInSlot = 0;
  s->partialAt = s->partialLength = 0;
  s->readerDone = false;
  s->readerStatus = SANE_STATUS_GOOD;
  s->linesLeft = g.rawLines;
  s->imageLinesLeft = g.imageLines;
  s->nextSlot = 0;
  s->asked = std::min<uint32_t>(g.rawLines, facts.linesPerRead);
  s->requested = LinkRequestData(ch, s->asked * facts.rawLineBytes);
  s->scanning = true;
  DBG(3, "scan started: %dx%d, %d bytes a row\n", s->parameters.pixels_per_line, s->parameters.lines,
      s->parameters.bytes_per_line);
  return SANE_STATUS_GOOD;
}

SANE_Status ReadScan(ScanSession* s, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
  if (length) *length = 0;
  if (!data || !length || maxLength < 0) return SANE_STATUS_INVAL;
  InCall inCall(s->inCall);
  if (!s->scanning) return s->cancel.load() ? SANE_STATUS_CANCELLED : s->readerStatus != SANE_STATUS_GOOD ? s->readerStatus : SANE_STATUS_EOF;
  if (s->cancel.load()) return SANE_STATUS_CANCELLED;
  const size_t row = size_t(s->parameters.bytes_per_line), room = size_t(maxLength);
  size_t total = 0;
  bool ended = false;
  SANE_Status status = SANE_STATUS_GOOD;
  {
    std::unique_lock<std::mutex> guard(s->lock);
    while (total < room) {
      if (s->cancel.load()) break;
      if (s->partialAt < s->partialLength) {
        const size_t n = std::min(room - total, s->partialLength - s->partialAt);
        memcpy(data + total, s->partialRow.data() + s->partialAt, n);
        s->partialAt += n;
        total += n;
        continue;
      }
      if (s->filled > 0) {
        if (room - total >= row) {
          TakeRow(s, data + total);
          total += row;
        } else {
          TakeRow(s, s->partialRow.data());
          s->partialAt = 0;
          s->partialLength = row;
        }
        continue;
      }
      if (s->readerDone) {
        ended = total == 0;
        status = s->readerStatus;
        break;
      }
      if (!s->reader.joinable()) {
        // Blocking mode without the reader thread: this thread reads the device.
        guard.unlock();
        ReadOneSlot(s);
        guard.lock();
        continue;
      }
      ClearReady(s);
      if (total > 0 || s->nonBlocking) break;
      s->changed.wait_for(guard, std::chrono::milliseconds(50));
    }
  }
  if (s->cancel.load()) return SANE_STATUS_CANCELLED;
  s->bytesDelivered += total;
  *length = SANE_Int(total);
  if (!ended) return SANE_STATUS_GOOD;
  // Every row taken and the reader ended: its status says how.
  JoinReader(s);
  s->scanning = false;
  if (status == SANE_STATUS_GOOD && s->bytesDelivered != s->bytesExpected) {
    DBG(1, "image ended after %llu of %llu bytes\n", (unsigned long long)s->bytesDelivered,
        (unsigned long long)s->bytesExpected);
    status = SANE_STATUS_IO_ERROR;
  }
  if (status == SANE_STATUS_GOOD) return SANE_STATUS_EOF;
  s->readerStatus = status;
  return status;
}

void CancelScan(ScanSession* s) {
  s->cancel.store(1);
  // The read under way may hold the lock: it sees the flag, and the reader wakes by itself.
  if (s->inCall.load()) return;
  {
    std::lock_guard<std::mutex> guard(s->lock);
    s->changed.notify_all();
  }
  JoinReader(s);
  // Reading on the front end's thread: the device's scan is ended here.
  if (s->scanning && !s->readerDone) EndReading(s, SANE_STATUS_CANCELLED);
  if (s->channel.fd >= 0) CloseChannel(&s->channel);
  s->scanning = false;
}

void StartReaderThread(ScanSession* s) {
  if (s->scanning && !s->readerDone && !s->reader.joinable()) s->reader = std::thread(ReadRows, s);
}

}  // namespace hv::sane
