// Discovery datagrams. The SNMP request is BER written out by hand: the PDU is fixed, only the
// community varies, and the lengths that enclose it grow to the long form when they must.
#include "discovery/discovery_datagrams.h"

#include <cstring>

#include "device/device_ids.h"

namespace hv {

namespace {

// Builds and checks the search's datagrams in caller-supplied buffers, with no sockets and no
// state kept between calls. For the SNMP request, constexpr size functions work out each nested
// length first, since BER puts a length before its content; Writer then emits the bytes front to
// back. The announcement and the answer check share FormatIpv4, so both use the same spelling of
// an address.
enum BerTag : uint8_t { BerInteger = 0x02, BerOctetString = 0x04, BerNull = 0x05, BerOid = 0x06,
                        BerSequence = 0x30, SnmpGetNextRequest = 0xA1 };

constexpr uint8_t kSnmpVersion1 = 0;
// Sent as the two content bytes 0x30 0x39; the top bit is clear, so the BER INTEGER reads as
// positive.
constexpr uint16_t kRequestId = 12345;

// Encoded object identifiers asked for, in the order the device expects them.
constexpr uint8_t kSysObjectId[] = {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02};
constexpr uint8_t kSysName[] = {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05};
constexpr uint8_t kSysDescr[] = {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01};
constexpr uint8_t kSysLocation[] = {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x06};
constexpr uint8_t kIfPhysAddress[] = {0x2B, 0x06, 0x01, 0x02, 0x01, 0x02, 0x02, 0x01, 0x06};
constexpr std::span<const uint8_t> kOids[] = {kSysObjectId, kSysName, kSysDescr, kSysLocation, kIfPhysAddress};

// Must agree with Writer::Head, or the enclosing lengths come out wrong: 127 takes one byte, 128
// two, 256 three.
constexpr size_t BerLengthBytes(size_t n) { return n < 0x80 ? 1 : n < 0x100 ? 2 : 3; }
constexpr size_t TlvBytes(size_t content) { return 1 + BerLengthBytes(content) + content; }

// Every length here is below 65536, so at most the two-byte long form is needed.
struct Writer {
  uint8_t* p;
  void Byte(uint8_t b) { *p++ = b; }
  void Bytes(std::span<const uint8_t> s) {
    memcpy(p, s.data(), s.size());
    p += s.size();
  }
  // A length of 200 is written as 81 C8, and 300 as 82 01 2C.
  void Head(uint8_t tag, size_t length) {
    Byte(tag);
    if (length >= 0x100) {
      Byte(0x82);
      Byte(uint8_t(length >> 8));
    } else if (length >= 0x80) {
      Byte(0x81);
    }
    Byte(uint8_t(length));
  }
};

// A 7-byte identifier gives 9 bytes, plus 2 for the NULL value, plus a 2-byte sequence head: 13.
// The 9-byte one gives 15, so the list is 4 * 13 + 15 = 67.
constexpr size_t VarBindBytes(size_t oidBytes) { return TlvBytes(TlvBytes(oidBytes) + TlvBytes(0)); }

constexpr size_t VarBindListContent() {
  size_t n = 0;
  for (std::span<const uint8_t> oid : kOids) n += VarBindBytes(oid.size());
  return n;
}

constexpr size_t kPduContent = TlvBytes(2) + TlvBytes(1) + TlvBytes(1) + TlvBytes(VarBindListContent());
static_assert(VarBindListContent() == 67 && kPduContent == 79, "the fixed GetNextRequest PDU");

constexpr size_t MessageContent(size_t communityBytes) {
  return TlvBytes(1) + TlvBytes(communityBytes) + TlvBytes(kPduContent);
}
static_assert(TlvBytes(MessageContent(kSnmpCommunityMaxBytes)) == kSnmpRequestMaxBytes);
static_assert(TlvBytes(MessageContent(6)) == 94, "88 + k bytes for the six-byte default");

// Digits come out lowest first and are then reversed. Ten places hold the largest uint32_t, and
// the do loop makes zero print as "0". No terminator is written.
size_t AppendDecimal(uint32_t v, char* out) {
  char digits[10];
  size_t n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

}  // namespace

size_t SnmpRequestBytes(size_t communityBytes) {
  return communityBytes > kSnmpCommunityMaxBytes ? 0 : TlvBytes(MessageContent(communityBytes));
}

size_t BuildSnmpGetNext(std::string_view community, std::span<uint8_t> out) {
  size_t total = SnmpRequestBytes(community.size());
  // The only bounds check of the build: Writer advances its pointer unchecked and relies on the
  // total computed here.
  if (total == 0 || out.size() < total) return 0;
  Writer w{out.data()};
  w.Head(BerSequence, MessageContent(community.size()));
  w.Head(BerInteger, 1);
  w.Byte(kSnmpVersion1);
  w.Head(BerOctetString, community.size());
  w.Bytes({reinterpret_cast<const uint8_t*>(community.data()), community.size()});
  w.Head(SnmpGetNextRequest, kPduContent);
  w.Head(BerInteger, 2);
  w.Byte(uint8_t(kRequestId >> 8));
  w.Byte(uint8_t(kRequestId));
  w.Head(BerInteger, 1);  // error-status
  w.Byte(0);
  w.Head(BerInteger, 1);  // error-index
  w.Byte(0);
  w.Head(BerSequence, VarBindListContent());
  for (std::span<const uint8_t> oid : kOids) {
    w.Head(BerSequence, TlvBytes(oid.size()) + TlvBytes(0));
    w.Head(BerOid, oid.size());
    w.Bytes(oid);
    w.Head(BerNull, 0);
  }
  return size_t(w.p - out.data());
}

size_t FormatIpv4(uint32_t address, std::span<char> out) {
  if (out.size() < kIpv4TextBytes) return 0;
  size_t n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    n += AppendDecimal((address >> shift) & 0xFF, out.data() + n);
    if (shift) out[n++] = '.';
  }
  out[n] = 0;
  return n;
}

size_t BuildAnnouncement(uint32_t localAddress, std::span<uint8_t> out) {
  // The extra byte is for the terminator FormatIpv4 writes: after a five-digit id, 21 - 5 leaves
  // exactly the 16 bytes it insists on. The terminator is not copied out.
  char text[kAnnouncementMaxBytes + 1];
  size_t n = AppendDecimal(ScannerProductId, text);
  n += FormatIpv4(localAddress, std::span<char>(text + n, sizeof text - n));
  if (out.size() < n) return 0;
  memcpy(out.data(), text, n);
  return n;
}

int CheckAnswer(std::span<const uint8_t> datagram, uint32_t localAddress) {
  if (datagram.empty()) return AnswerEmpty;
  if (datagram.size() > kAnswerMaxBytes) return AnswerTooLong;
  char own[kIpv4TextBytes];
  size_t n = FormatIpv4(localAddress, own);
  // The lengths are compared first, so memcmp stays inside both buffers and a mere prefix does not
  // pass. Even one trailing zero byte makes the answer foreign.
  if (datagram.size() != n || memcmp(datagram.data(), own, n) != 0) return AnswerForeign;
  return AnswerAccepted;
}

}  // namespace hv
