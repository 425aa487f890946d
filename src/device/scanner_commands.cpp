// The scanner's command exchanges over the open channel: one operation per opcode, and the
// composites a scan is built from (prepare, begin, read whole lines).
#include <windows.h>

#include "device/scanner_commands.h"

#include <span>

#include "common/checked_math.h"
#include "device/command_blocks.h"
#include "device/device_replies.h"
#include "device/scan_job.h"
#include "device/scan_params.h"
#include "device/transport.h"

namespace hv {
namespace {

int Send(const CommandBlock& block) { return SendCommandBlock(block.bytes, sizeof block.bytes); }

// Block, then its fixed reply in full into `reply`.
int Exchange(const CommandBlock& block, uint8_t* reply, size_t length) {
  return Send(block) && ReceiveReply(reply, length) ? 1 : 0;
}

}  // namespace

int GetStatus(uint8_t* reply) {
  return reply ? Exchange(BuildGetStatus(), reply, kStatusReplyBytes) : 0;
}

int GetCondition(uint8_t* reply) {
  return reply ? Exchange(BuildGetCondition(), reply, kConditionReplyBytes) : 0;
}

int GetGeometry(uint8_t* reply) {
  return reply ? Exchange(BuildGetGeometry(), reply, kGeometryReplyBytes) : 0;
}

int SetParams(const uint8_t* params13) {
  if (!params13) return 0;
  ScanParams params = LoadScanParams(std::span<const uint8_t, kScanParamsBytes>(params13, kScanParamsBytes));
  return Send(BuildSetParams(params));
}

int StartScan(uint32_t totalBytes) { return Send(BuildStartScan(totalBytes)); }

int AbortScan() { return Send(BuildAbortScan()); }

int ReadData(uint8_t* buffer, uint32_t maxBytes) {
  CommandBlock block;
  if (!buffer || !BuildReadData(maxBytes, &block)) return 0;
  uint8_t header[kReadHeaderBytes];
  if (!Exchange(block, header, sizeof header)) return 0;
  // The buffer holds maxBytes: an announced length beyond that is a failed exchange, never a read.
  ReadHeader decoded;
  switch (DecodeReadHeader(header, maxBytes, maxBytes, &decoded)) {
    case ReadHeaderNoData:
      return kReadNoData;
    case ReadHeaderData:
      return ReceiveReply(buffer, decoded.length) ? int(decoded.length) : kReadFailed;
    default:
      return kReadFailed;
  }
}

int PushPoll(int duplex) {
  uint8_t reply[kPushReplyBytes];
  if (!Exchange(BuildPushPoll(duplex != 0), reply, sizeof reply)) return 0;
  return DecodePushState(reply);
}

int PushArm() {
  uint8_t reply[kPushReplyBytes];
  return Exchange(BuildPushArm(), reply, sizeof reply) ? DecodeAccepted(reply) : 0;
}

int PushRelease() {
  uint8_t reply[kPushReplyBytes];
  return Exchange(BuildPushRelease(), reply, sizeof reply) ? DecodeAccepted(reply) : 0;
}

bool PrepareScan(uint8_t* geometry8, const uint8_t* params13) {
  if (!geometry8 || !params13) return false;
  uint8_t status[kStatusReplyBytes];
  int state = DeviceError;
  return SetParams(params13) && GetGeometry(geometry8) && GetStatus(status) && DecodeStatus(status, &state) &&
         state == DeviceReady;
}

bool BeginScan(uint8_t* geometry8, const uint8_t* params13, const ScanJob* expected) {
  if (!PrepareScan(geometry8, params13)) return false;
  ScanGeometry geometry;
  if (!DecodeGeometry(std::span<const uint8_t>(geometry8, kGeometryReplyBytes), &geometry)) return false;
  // Every size downstream was taken from the prepared job: lines of another length would be
  // cut into misaligned rows.
  if (expected && !GeometryMatchesJob(geometry, params13[1], *expected)) return false;
  uint32_t total = 0;
  // A geometry whose byte count does not fit the block's 32 bits cannot be a real scan.
  if (!MulU32(RawLineBytes(params13[1], geometry.rawPixelsPerLine), geometry.rawLines, &total)) return false;
  return StartScan(total) != 0;
}

ScanStatus QueryDeviceState() {
  int state = DeviceReady;
  if (!GetStatus(gScanJob.sharedReply) || !DecodeStatus(std::span<const uint8_t>(gScanJob.sharedReply, kStatusReplyBytes), &state))
    return StatusNotReady;
  return StatusOfState(state);
}

ScanStatus QueryDeviceCondition(bool duplex, DeviceCondition* out) {
  DeviceCondition condition{};
  if (!GetCondition(gScanJob.sharedReply) ||
      !DecodeCondition(std::span<const uint8_t>(gScanJob.sharedReply, kConditionReplyBytes), &condition))
    return StatusMachineError;
  if (out) *out = condition;
  return StatusOfCondition(condition, duplex);
}

ScanStatus CheckDeviceReady(bool duplex, DeviceCondition* condition) {
  ScanStatus status = QueryDeviceState();
  return status != StatusOk ? status : QueryDeviceCondition(duplex, condition);
}

int ReadLines(uint8_t* buffer, int lines, ScanStatus* status) {
  if (status) *status = StatusOk;
  uint32_t lineBytes = RawBytesPerLine();
  uint32_t count = 0;
  if (lineBytes && lines > 0) {
    count = kMaxReadBytes / lineBytes;
    if (uint32_t(lines) < count) count = uint32_t(lines);
  }
  // A line longer than one read can carry asks for nothing, which fails like any broken read.
  int got = ReadData(buffer, count * lineBytes);
  // In the middle of a scan "no data" leaves the image short, and a part line the rest of it
  // out of step: both are read errors like a broken exchange. A read the user stopped is no
  // device error.
  if (got <= 0 || uint32_t(got) % lineBytes != 0) {
    if (status) *status = ExchangeCancelled() ? StatusCancelled : StatusReadError;
    return 0;
  }
  return int(uint32_t(got) / lineBytes);
}

}  // namespace hv
