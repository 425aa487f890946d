// Command exchanges of the SANE backend.
#include "sane/device_link.h"

#include <span>

#include "device/command_blocks.h"
#include "sane/debug_log.h"

namespace hv::sane {

namespace {

int Send(DeviceChannel* ch, const CommandBlock& b) {
  DBG(5, "block %02x\n", b.bytes[1]);
  return SendBlock(ch, b.bytes, sizeof b.bytes);
}

// A block and its fixed reply of `n` bytes.
int Exchange(DeviceChannel* ch, const CommandBlock& b, uint8_t* reply, size_t n) {
  // The reply is awaited only if the block went out; otherwise nothing would be coming to read.
  return Send(ch, b) && ReceiveReply(ch, reply, n);
}

}  // namespace

int LinkStatus(DeviceChannel* ch, int* state) {
  uint8_t r[kStatusReplyBytes];
  // A reply that arrives but does not decode also gives 0, so the caller cannot tell it from a
  // failed transfer.
  return Exchange(ch, BuildGetStatus(), r, sizeof r) && DecodeStatus(r, state);
}

int LinkCondition(DeviceChannel* ch, DeviceCondition* out) {
  uint8_t r[kConditionReplyBytes];
  return Exchange(ch, BuildGetCondition(), r, sizeof r) && DecodeCondition(r, out);
}

int LinkGeometry(DeviceChannel* ch, ScanGeometry* out) {
  uint8_t r[kGeometryReplyBytes];
  return Exchange(ch, BuildGetGeometry(), r, sizeof r) && DecodeGeometry(r, out);
}

// The pointer carries no length: it must have kScanParamsBytes readable bytes behind it.
int LinkSetParams(DeviceChannel* ch, const uint8_t* params13) {
  return Send(ch, BuildSetParams(LoadScanParams(std::span<const uint8_t, kScanParamsBytes>(params13, kScanParamsBytes))));
}

int LinkStartScan(DeviceChannel* ch, uint32_t totalBytes) { return Send(ch, BuildStartScan(totalBytes)); }

int LinkAbortScan(DeviceChannel* ch) { return Send(ch, BuildAbortScan()); }

int LinkRequestData(DeviceChannel* ch, uint32_t wanted) {
  CommandBlock b;
  // If no block can be built for this length, nothing is sent and no reply is owed.
  return BuildReadData(wanted, &b) && Send(ch, b);
}

// Takes the reply to an earlier LinkRequestData, and must be given the same `wanted`, as the
// header is checked against it. The header is read first, then as many bytes as it announces, and
// that length is returned.
int LinkReceiveData(DeviceChannel* ch, uint8_t* buffer, uint32_t wanted) {
  uint8_t h[kReadHeaderBytes];
  if (!buffer || !ReceiveReply(ch, h, sizeof h)) return kLinkReadFailed;
  ReadHeader header;
  switch (DecodeReadHeader(h, wanted, wanted, &header)) {
    case ReadHeaderData:
      return ReceiveReply(ch, buffer, header.length) ? int(header.length) : kLinkReadFailed;
    // Only the header has been taken here; no image bytes are read after it.
    case ReadHeaderNoData:
      DBG(2, "read header status %u\n", unsigned(header.status));
      return kLinkReadNoData;
    default:
      DBG(2, "bad read header (fault %d, length %u)\n", header.fault, unsigned(header.length));
      return kLinkReadFailed;
  }
}

int LinkReadData(DeviceChannel* ch, uint8_t* buffer, uint32_t wanted) {
  // The buffer is tested before the request goes out, since a request whose reply is never read
  // would leave that reply in the stream for the next command.
  if (!buffer || !LinkRequestData(ch, wanted)) return kLinkReadFailed;
  return LinkReceiveData(ch, buffer, wanted);
}

}  // namespace hv::sane
