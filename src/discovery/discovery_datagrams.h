// The datagrams of the network search: the SNMPv1 GetNextRequest broadcast to port 161, the
// announcement to port 4568 and the check of the answers that come back on port 4569.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace hv {

inline constexpr uint16_t kSnmpPort = 161;
inline constexpr uint16_t kAnnouncePort = 4568;
inline constexpr uint16_t kAnswerPort = 4569;

// Longest community the request is built for; longer settings are refused, not cut.
inline constexpr size_t kSnmpCommunityMaxBytes = 255;

// Size of the request for a community of n bytes (88 + n while the BER lengths fit one byte),
// 0 when n is above kSnmpCommunityMaxBytes.
size_t SnmpRequestBytes(size_t communityBytes);
inline constexpr size_t kSnmpRequestMaxBytes = 346;  // room for the longest community

// Writes the GetNextRequest for sysObjectID, sysName, sysDescr, sysLocation and ifPhysAddress;
// returns its length, or 0 when the community is too long or `out` too small.
size_t BuildSnmpGetNext(std::string_view community, std::span<uint8_t> out);

// "a.b.c.d" of an address held in host order (a is the high byte), terminated; returns the
// text length, or 0 when `out` has fewer than kIpv4TextBytes.
inline constexpr size_t kIpv4TextBytes = 16;
size_t FormatIpv4(uint32_t address, std::span<char> out);

// The product id in decimal followed by the local address text, no separator, no terminator;
// returns its length, or 0 when `out` is too small.
inline constexpr size_t kAnnouncementMaxBytes = 5 + 15;
size_t BuildAnnouncement(uint32_t localAddress, std::span<uint8_t> out);

// An answer is at most this long; receive into kAnswerBufferBytes so that a longer one is seen
// as longer rather than silently cut to a valid-looking prefix.
inline constexpr size_t kAnswerMaxBytes = 255;
inline constexpr size_t kAnswerBufferBytes = kAnswerMaxBytes + 1;

enum AnswerCheck : int {
  AnswerEmpty = 0,
  AnswerAccepted = 1,  // the text is exactly our own address text: the sender is a scanner
  AnswerTooLong = 2,
  AnswerForeign = 3,   // any other text, e.g. another host's address
};

// Judges one received datagram; everything but AnswerAccepted is ignored by the search.
int CheckAnswer(std::span<const uint8_t> datagram, uint32_t localAddress);

}  // namespace hv
