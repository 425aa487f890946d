// Parsing of hvq72.conf and of device names.
#include "sane/backend_config.h"

#include <cstdio>
#include <cstring>

#include "device/device_ids.h"

namespace hv::sane {

namespace {

constexpr std::string_view kNamePrefix = "hvq72:";

// A line feed is not in the set because ParseConfig has already split the text on it. The carriage
// return is, so files with CRLF line ends parse the same.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The first word of s, and s after it.
std::string_view NextWord(std::string_view* s) {
  *s = Trim(*s);
  // The word and the remainder are views into the caller's text, so nothing is copied. The
  // remainder comes back trimmed, which lets callers use rest.empty() to refuse a second value:
  // "net a b" leaves "b" and fails.
  size_t n = 0;
  while (n < s->size() && !IsSpace((*s)[n])) ++n;
  std::string_view word = s->substr(0, n);
  *s = Trim(s->substr(n));
  return word;
}

// A decimal number within 0..limit, the whole text.
bool ParseNumber(std::string_view s, uint32_t limit, uint32_t* out) {
  // Ten digits are enough for any uint32_t and keep v below 10^10, so the 64-bit sum cannot wrap
  // before the limit is tested. Leading zeros count towards the ten.
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > limit) return false;
  *out = uint32_t(v);
  return true;
}

bool HostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

}  // namespace

// Whatever is not set here stays zero from the value-initialisation: no devices, colour600 off and
// no bad lines.
void DefaultConfig(BackendConfig* c) {
  *c = BackendConfig{};
  c->timeoutMs = kDefaultTimeoutMs;
  c->search = true;
  c->searchWaitMs = kDefaultSearchWaitMs;
  c->searchListenMs = kDefaultSearchListenMs;
  memcpy(c->snmpCommunity, "mirkal", sizeof "mirkal");
}

// Fills *out only after host and port have both passed, so a refused text leaves it as it was.
// "hvq72:scan1:80" gives host "scan1" and port 80.
int ParseDeviceAddress(std::string_view text, DeviceAddress* out) {
  text = Trim(text);
  if (text.substr(0, kNamePrefix.size()) == kNamePrefix) text.remove_prefix(kNamePrefix.size());
  std::string_view host = text;
  uint32_t port = ScanPort;
  // The first colon splits the text, so a second one lands in the port and fails as a non-digit.
  // "scan1:" fails too, because an empty port is no number.
  if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    if (!ParseNumber(text.substr(colon + 1), 65535, &port) || port == 0) return 0;
  }
  // A host of exactly kHostTextBytes is refused, since the terminator needs the last byte.
  if (host.empty() || host.size() >= kHostTextBytes) return 0;
  for (char c : host)
    if (!HostChar(c)) return 0;
  memcpy(out->host, host.data(), host.size());
  out->host[host.size()] = 0;
  out->port = uint16_t(port);
  return 1;
}

// Inverse of ParseDeviceAddress, without the prefix. A name longer than the buffer is cut but
// still terminated.
void FormatDeviceName(const DeviceAddress& a, char* out, size_t size) {
  if (!out || size == 0) return;
  if (a.port == ScanPort)
    snprintf(out, size, "%s", a.host);
  else
    snprintf(out, size, "%s:%u", a.host, unsigned(a.port));
}

// Changes only what the text names, so DefaultConfig must have filled *c first. A repeated setting
// overrides the earlier one, while net lines add up.
void ParseConfig(std::string_view text, BackendConfig* c) {
  int lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // The cut is made anywhere in the line, even inside a value: a community "a#b" is read as "a".
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string_view rest = line;
    std::string_view key = NextWord(&rest);
    // Blank and comment lines advance lineNumber but do not count as bad.
    if (key.empty()) continue;
    bool ok = false;
    uint32_t ms = 0;
    if (key == "net") {
      DeviceAddress a{};
      std::string_view value = NextWord(&rest);
      if (rest.empty() && ParseDeviceAddress(value, &a)) {
        ok = true;
        bool known = false;
        for (size_t i = 0; i < c->deviceCount; ++i)
          known = known || (strcmp(c->devices[i].host, a.host) == 0 && c->devices[i].port == a.port);
        // A duplicate address, or one beyond kMaxConfigDevices, is dropped without making the line
        // bad.
        if (!known && c->deviceCount < kMaxConfigDevices) c->devices[c->deviceCount++] = a;
      }
    } else if (key == "timeout" || key == "search-wait" || key == "search-listen") {
      std::string_view value = NextWord(&rest);
      // Both search times may be 0, the time-out may not.
      if (rest.empty() && ParseNumber(value, kMaxConfigMs, &ms) && (key != "timeout" || ms > 0)) {
        ok = true;
        (key == "timeout" ? c->timeoutMs : key == "search-wait" ? c->searchWaitMs : c->searchListenMs) = ms;
      }
    } else if (key == "snmp-community") {
      // One word of printable characters, as long as the request can carry.
      std::string_view value = NextWord(&rest);
      bool printable = !value.empty() && value.size() < kCommunityTextBytes;
      // Bytes from 0x80 up fail whether char is signed (negative, so below the space) or unsigned
      // (above 0x7E).
      for (char ch : value) printable = printable && ch > ' ' && ch < 0x7F;
      if (rest.empty() && printable) {
        ok = true;
        memcpy(c->snmpCommunity, value.data(), value.size());
        c->snmpCommunity[value.size()] = 0;
      }
    } else if (key == "search" || key == "colour-600") {
      std::string_view value = NextWord(&rest);
      if (rest.empty() && (value == "on" || value == "off")) {
        ok = true;
        (key == "search" ? c->search : c->colour600) = value == "on";
      }
    }
    if (!ok) {
      if (c->badLines++ == 0) c->firstBadLine = lineNumber;
    }
  }
}

}  // namespace hv::sane
