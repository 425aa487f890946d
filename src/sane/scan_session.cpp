// The device conversation of one scan and its reader thread.
#include "sane/scan_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "device/command_blocks.h"
#include "device/geometry_check.h"
#include "sane/debug_log.h"
#include "sane/device_link.h"

namespace hv::sane {

namespace {

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Ends a conversation that failed: the stream may be out of step, so the channel goes.
SANE_Status Fail(ScanSession* s, SANE_Status status, const char* what) {
  DBG(2, "%s: %s\n", what, StatusName(status));
  CloseChannel(&s->channel);
  return status;
}

// Writes all of `bytes` to the front end's socket, waiting in short slices so that a cancel
// is seen: 1 when written, 0 when cancelled or the front end closed its end.
int HandOver(ScanSession* s, const uint8_t* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (s->cancel.load()) return 0;
    ssize_t w = send(s->rowsWrite, bytes + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{s->rowsWrite, POLLOUT, 0};
      poll(&p, 1, 50);
      continue;
    }
    return 0;
  }
  return 1;
}

// The reader thread: whole raw lines from the device, rows to the front end.
void ReadRows(ScanSession* s) {
  DeviceChannel* ch = &s->channel;
  ch->cancel = &s->cancel;
  const uint32_t rawPixels = s->geometry.rawPixelsPerLine, imagePixels = s->geometry.imagePixelsPerLine;
  const uint32_t rawLine = RawBytes(s->scanMode, rawPixels);
  const uint32_t row = RowBytes(s->scanMode, imagePixels);
  const uint32_t linesPerRead = kMaxReadBytes / rawLine;  // at least 1: CheckGeometry keeps a line within a read
  std::vector<uint8_t> raw(size_t(linesPerRead) * rawLine);
  std::vector<uint8_t> rows(size_t(linesPerRead) * row);
  uint32_t linesLeft = s->geometry.rawLines;
  uint32_t imageLinesLeft = s->geometry.imageLines;
  SANE_Status status = SANE_STATUS_GOOD;
  while (linesLeft > 0) {
    const uint32_t lines = linesLeft < linesPerRead ? linesLeft : linesPerRead;
    const int got = LinkReadData(ch, raw.data(), lines * rawLine);
    if (got <= 0 || uint32_t(got) % rawLine != 0) {
      status = s->cancel.load() || ch->cancelled ? SANE_STATUS_CANCELLED : SANE_STATUS_IO_ERROR;
      DBG(1, "read of %u lines failed (%s%s)\n", lines, got == kLinkReadNoData ? "device has no data" :
          got > 0 ? "not whole lines" : "exchange failed", ch->timedOut ? ", time-out" : "");
      break;
    }
    const uint32_t gotLines = uint32_t(got) / rawLine;
    linesLeft -= gotLines;
    // Raw lines beyond the image's are the device's padding: read, not handed over.
    const uint32_t imageLines = gotLines < imageLinesLeft ? gotLines : imageLinesLeft;
    for (uint32_t i = 0; i < imageLines; ++i)
      ConvertRawLine(s->scanMode, std::span<const uint8_t>(raw.data() + size_t(i) * rawLine, rawLine), rawPixels,
                     imagePixels, s->contrast, std::span<uint8_t>(rows.data() + size_t(i) * row, row));
    imageLinesLeft -= imageLines;
    if (imageLines && !HandOver(s, rows.data(), size_t(imageLines) * row)) {
      status = SANE_STATUS_CANCELLED;
      break;
    }
  }
  if (status == SANE_STATUS_GOOD && imageLinesLeft > 0) status = SANE_STATUS_IO_ERROR;
  if (status != SANE_STATUS_GOOD && !ch->timedOut) LinkAbortScan(ch);
  CloseChannel(ch);
  ch->cancel = nullptr;
  DBG(3, "reader done: %s\n", StatusName(status));
  s->readerStatus.store(status);
  // The end of the stream tells the front end that the status is there.
  shutdown(s->rowsWrite, SHUT_WR);
}

void JoinReader(ScanSession* s) {
  if (s->reader.joinable()) s->reader.join();
  CloseFd(&s->rowsWrite);
  CloseFd(&s->rowsRead);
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
  s->values = DefaultOptionValues(condition.duplexUnit);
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
  s->readerStatus.store(SANE_STATUS_GOOD);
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
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    LinkAbortScan(ch);
    return Fail(s, SANE_STATUS_NO_MEM, "row socket");
  }
  s->rowsRead = pair[0];
  s->rowsWrite = pair[1];
  s->scanning = true;
  s->reader = std::thread(ReadRows, s);
  DBG(3, "scan started: %dx%d, %d bytes a row\n", s->parameters.pixels_per_line, s->parameters.lines,
      s->parameters.bytes_per_line);
  return SANE_STATUS_GOOD;
}

SANE_Status ReadScan(ScanSession* s, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
  if (length) *length = 0;
  if (!data || !length || maxLength < 0) return SANE_STATUS_INVAL;
  if (!s->scanning) return s->cancel.load() ? SANE_STATUS_CANCELLED : SANE_STATUS_EOF;
  if (s->cancel.load()) return SANE_STATUS_CANCELLED;
  for (;;) {
    const ssize_t n = recv(s->rowsRead, data, size_t(maxLength), s->nonBlocking ? MSG_DONTWAIT : 0);
    if (n > 0) {
      s->bytesDelivered += uint64_t(n);
      *length = SANE_Int(n);
      return SANE_STATUS_GOOD;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SANE_STATUS_GOOD;
    break;
  }
  // The reader has ended: its status says how.
  JoinReader(s);
  s->scanning = false;
  SANE_Status status = SANE_Status(s->readerStatus.load());
  if (status == SANE_STATUS_GOOD && s->bytesDelivered != s->bytesExpected) {
    DBG(1, "image ended after %llu of %llu bytes\n", (unsigned long long)s->bytesDelivered,
        (unsigned long long)s->bytesExpected);
    status = SANE_STATUS_IO_ERROR;
  }
  if (status == SANE_STATUS_GOOD) return SANE_STATUS_EOF;
  s->readerStatus.store(status);
  return status;
}

void CancelScan(ScanSession* s) {
  s->cancel.store(1);
  JoinReader(s);
  if (s->channel.fd >= 0) CloseChannel(&s->channel);
  s->scanning = false;
}

}  // namespace hv::sane
