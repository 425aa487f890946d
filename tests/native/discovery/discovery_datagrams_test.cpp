// Discovery datagrams: the SNMP request byte for byte, the announcement, and which answers count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "discovery/discovery_datagrams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Everything behind the community: the GetNextRequest PDU, the same for every community.
const Bytes kPdu = {
    0xA1, 0x4F, 0x02, 0x02, 0x30, 0x39, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x43,
    0x30, 0x0B, 0x06, 0x07, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x05, 0x00,
    0x30, 0x0B, 0x06, 0x07, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x05, 0x00,
    0x30, 0x0B, 0x06, 0x07, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x05, 0x00,
    0x30, 0x0B, 0x06, 0x07, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x06, 0x05, 0x00,
    0x30, 0x0D, 0x06, 0x09, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x02, 0x02, 0x01, 0x06, 0x05, 0x00,
};

Bytes Build(const std::string& community) {
  // Eight bytes more than the longest request, so a builder that ran past the maximum would return
  // a larger size and fail the compare instead of being stopped by the buffer.
  Bytes out(hv::kSnmpRequestMaxBytes + 8, 0xEE);
  size_t n = hv::BuildSnmpGetNext(community, out);
  // Cuts the buffer to what the builder reported. A refusal returns 0 and so gives an empty
  // vector.
  out.resize(n);
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TEST(SnmpRequest, DefaultCommunityByteForByte) {
  // The length 0x5C is 92: three bytes of version, two of community header, six of community and
  // 81 of PDU. The two bytes of the outer header make it 94.
  Bytes expected = Cat({{0x30, 0x5C, 0x02, 0x01, 0x00, 0x04, 0x06, 'm', 'i', 'r', 'k', 'a', 'l'}, kPdu});
  ASSERT_EQ(expected.size(), 94u);
  EXPECT_EQ(Build("mirkal"), expected);
  EXPECT_EQ(hv::SnmpRequestBytes(6), 94u);
}

TEST(SnmpRequest, OtherShortCommunitiesShiftTheLayout) {
  // The message length is 86 + k. At k = 41 it is 127, the largest value a single BER length byte
  // can hold.
  for (size_t k : {0u, 1u, 9u, 41u}) {
    std::string community(k, 'c');
    Bytes head = {0x30, uint8_t(86 + k), 0x02, 0x01, 0x00, 0x04, uint8_t(k)};
    Bytes expected = Cat({head, Bytes(community.begin(), community.end()), kPdu});
    EXPECT_EQ(Build(community), expected) << k;
    EXPECT_EQ(expected.size(), 88 + k);
  }
}

// From 128 on, a length takes a prefix byte that tells how many length bytes follow. With 42
// characters the message length is 128, written 81 80. With 128 the community length needs the
// prefix too, so the message length rises by two from the case before, 213 to 215. With 255 it is
// 342 = 0x0156 and takes two bytes after 82.
TEST(SnmpRequest, LongCommunitiesUseLongFormLengths) {
  struct {
    size_t k;
    Bytes head;  // message and community headers
  } cases[] = {
      {42, {0x30, 0x81, 0x80, 0x02, 0x01, 0x00, 0x04, 0x2A}},
      {127, {0x30, 0x81, 0xD5, 0x02, 0x01, 0x00, 0x04, 0x7F}},
      {128, {0x30, 0x81, 0xD7, 0x02, 0x01, 0x00, 0x04, 0x81, 0x80}},
      {255, {0x30, 0x82, 0x01, 0x56, 0x02, 0x01, 0x00, 0x04, 0x81, 0xFF}},
  };
  for (const auto& c : cases) {
    std::string community(c.k, 'x');
    Bytes expected = Cat({c.head, Bytes(community.begin(), community.end()), kPdu});
    EXPECT_EQ(Build(community), expected) << c.k;
    EXPECT_EQ(hv::SnmpRequestBytes(c.k), expected.size()) << c.k;
  }
  EXPECT_EQ(hv::SnmpRequestBytes(255), hv::kSnmpRequestMaxBytes);
}

TEST(SnmpRequest, RefusesWhatDoesNotFit) {
  // The limit is 255 characters, and a size of 0 means refused.
  EXPECT_EQ(hv::SnmpRequestBytes(256), 0u);
  EXPECT_TRUE(Build(std::string(256, 'x')).empty());
  // One byte less than the 94 this request needs. The untouched fill shows that the size is
  // checked before the first write.
  Bytes small(93, 0xEE);
  EXPECT_EQ(hv::BuildSnmpGetNext("mirkal", small), 0u);
  EXPECT_EQ(small, Bytes(93, 0xEE)) << "nothing is written into a buffer that is too small";
}

TEST(DiscoveryText, AddressText) {
  struct {
    // The highest byte of the number is the first part of the text: 0xC0A86401 reads C0, A8, 64,
    // 01, which is 192.168.100.1.
    uint32_t address;
    const char* text;
  } cases[] = {{0x0A000005, "10.0.0.5"}, {0xFFFFFFFF, "255.255.255.255"}, {0, "0.0.0.0"},
               {0xC0A86401, "192.168.100.1"}, {0x7F000102, "127.0.1.2"}};
  for (auto c : cases) {
    char text[hv::kIpv4TextBytes];
    EXPECT_EQ(hv::FormatIpv4(c.address, text), strlen(c.text));
    EXPECT_STREQ(text, c.text);
  }
  // One byte less than the constant no longer holds the longest address, 15 characters and the
  // terminator.
  char small[hv::kIpv4TextBytes - 1];
  EXPECT_EQ(hv::FormatIpv4(0xFFFFFFFF, small), 0u);
}

TEST(DiscoveryText, AnnouncementIsProductIdThenAddress) {
  uint8_t out[hv::kAnnouncementMaxBytes];
  size_t n = hv::BuildAnnouncement(0x0A000005, out);
  // The string is built from the returned count, which covers the text alone: four digits and
  // eight address characters make 12.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "901510.0.0.5");
  EXPECT_EQ(n, 12u);
  n = hv::BuildAnnouncement(0xFFFFFFFF, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "9015255.255.255.255");
  // One byte short of those 12.
  uint8_t small[11];
  EXPECT_EQ(hv::BuildAnnouncement(0x0A000005, small), 0u);
}

TEST(DiscoveryAnswer, OnlyOurOwnAddressTextIsAccepted) {
  const uint32_t local = 0x0A000005;  // 10.0.0.5
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  Bytes longAnswer = text("10.0.0.5");
  // Starts with the right address but fills the whole answer buffer, so it must be refused for its
  // length before the text is compared.
  longAnswer.resize(hv::kAnswerBufferBytes, ' ');
  struct {
    const char* name;
    Bytes datagram;
    int result;
  } cases[] = {
      {"own address", text("10.0.0.5"), hv::AnswerAccepted},
      {"empty", {}, hv::AnswerEmpty},
      {"256 bytes", longAnswer, hv::AnswerTooLong},
      {"another host", text("10.0.0.6"), hv::AnswerForeign},
      {"longer address", text("10.0.0.50"), hv::AnswerForeign},
      {"prefix", text("10.0.0."), hv::AnswerForeign},
      {"terminated", Cat({text("10.0.0.5"), Bytes{0}}), hv::AnswerForeign},
      {"the announcement itself", text("901510.0.0.5"), hv::AnswerForeign},
      {"255 bytes", Bytes(255, '1'), hv::AnswerForeign},
  };
  for (const auto& c : cases) EXPECT_EQ(hv::CheckAnswer(c.datagram, local), c.result) << c.name;
}

}  // namespace
