// Arbitrary bytes into every device reply decoder, connection frame parser and discovery answer
// check; each result is held to the promises callers rely on (no length beyond the request, no
// geometry that yields zero lines per read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "device/command_blocks.h"
#include "device/device_replies.h"
#include "device/geometry_check.h"
#include "device/net_frames.h"
#include "discovery/discovery_datagrams.h"

namespace {

void Require(bool ok) {
  if (!ok) abort();
}

void DecodeAll(std::span<const uint8_t> reply, uint32_t wanted, size_t room, uint8_t mode, uint32_t local) {
  int state = -1;
  if (hv::DecodeStatus(reply, &state)) Require(state >= hv::DeviceReady && state <= hv::DeviceBusy);

  hv::DeviceCondition condition;
  hv::DecodeCondition(reply, &condition);

  hv::ScanGeometry g;
  if (hv::DecodeGeometry(reply, &g)) {
    hv::GeometryFacts f;
    if (hv::CheckGeometry(g, mode, &f) == hv::GeometryOk) {
      Require(f.rawLineBytes >= 1 && f.linesPerRead >= 1 && f.linesPerSlot >= 1);
      Require(uint64_t(f.linesPerRead) * f.rawLineBytes <= hv::kMaxReadBytes);
      Require(uint64_t(f.linesPerSlot) * f.rawLineBytes <= hv::kSpoolSlotBytes);
      Require(uint64_t(f.rawLineBytes) * g.rawLines == f.totalRawBytes);
      Require(g.imagePixelsPerLine <= g.rawPixelsPerLine && g.imageLines <= g.rawLines);
    }
  }

  hv::ReadHeader h;
  int r = hv::DecodeReadHeader(reply, wanted, room, &h);
  if (r == hv::ReadHeaderData) Require(h.length >= 1 && h.length <= wanted && h.length <= room);
  if (r == hv::ReadHeaderFailed) Require(h.fault != hv::ReadFaultNone);

  int push = hv::DecodePushState(reply);
  Require(push >= 0 && push <= 3);
  Require(hv::DecodeAccepted(reply) <= 1);
  Require(hv::ParseNetHello(reply) <= hv::HelloBusy);
  Require(hv::ParseNetAccept(reply) <= 1);

  int answer = hv::CheckAnswer(reply, local);
  if (answer == hv::AnswerAccepted) Require(reply.size() >= 7 && reply.size() <= 15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // The first eight bytes choose the request around the reply: bytes asked, buffer room, mode,
  // local address (its last byte also the community's length).
  uint32_t wanted = hv::LoadLe16(data);
  size_t room = hv::LoadLe16(data + 2);
  uint8_t mode = data[4] & 0x07;
  uint32_t local = hv::LoadLe32(data + 4);
  std::span<const uint8_t> rest(data + 8, size - 8);

  // Whole input, and cut to each fixed reply size so the decoders get past their size checks.
  DecodeAll(rest, wanted, room, mode, local);
  for (size_t n : {hv::kStatusReplyBytes, hv::kNetHelloBytes, hv::kReadHeaderBytes, hv::kGeometryReplyBytes,
                   hv::kConditionReplyBytes})
    if (rest.size() >= n) DecodeAll(rest.first(n), wanted, room, mode, local);

  hv::CommandBlock block{};
  if (hv::BuildReadData(wanted, &block)) Require(wanted >= 1 && wanted <= hv::kMaxReadBytes);

  std::string_view community(reinterpret_cast<const char*>(rest.data()), rest.size() < 300 ? rest.size() : 300);
  uint8_t request[hv::kSnmpRequestMaxBytes];
  size_t n = hv::BuildSnmpGetNext(community, request);
  Require(n == hv::SnmpRequestBytes(community.size()) && n <= sizeof request);
  return 0;
}
