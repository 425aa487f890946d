// The backend's configuration file (hvq72.conf) and device names, read as untrusted text:
//   net ADDRESS[:PORT]     a device to list and open (port 4567 unless given)
//   timeout MS             the connect and exchange time-out (default 100000)
//   search on|off          whether sane_get_devices runs the network search (default on)
//   search-wait MS         the pause between the SNMP request and the announcement (2000)
//   search-listen MS       how long answers are taken after the announcement (2000)
//   snmp-community TEXT    the community of the search's SNMP request (mirkal)
//   colour-600 on|off      whether Color and Gray offer 600 dpi too (default off: only the
//                          bi-level modes, as the scan dialog's lists)
// with # starting a comment. A line that is not one of these is skipped and reported.
// Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hv::sane {

inline constexpr size_t kHostTextBytes = 256;  // a DNS name's length, terminated
inline constexpr size_t kMaxConfigDevices = 32;
inline constexpr size_t kCommunityTextBytes = 256;  // the request's longest community, terminated

struct DeviceAddress {
  char host[kHostTextBytes];
  uint16_t port;
};

struct BackendConfig {
  DeviceAddress devices[kMaxConfigDevices];
  size_t deviceCount;
  uint32_t timeoutMs;
  bool search;
  uint32_t searchWaitMs;
  uint32_t searchListenMs;
  char snmpCommunity[kCommunityTextBytes];
  bool colour600;     // Color and Gray offer 600 dpi
  int badLines;       // lines that were skipped
  int firstBadLine;   // 1-based number of the first of them, 0 when none
};

inline constexpr uint32_t kDefaultTimeoutMs = 100000;
inline constexpr uint32_t kDefaultSearchWaitMs = 2000;
inline constexpr uint32_t kDefaultSearchListenMs = 2000;
// Longest time-out a file may set: a day, so that no sum with it can wrap.
inline constexpr uint32_t kMaxConfigMs = 86400000;

void DefaultConfig(BackendConfig* config);

// Reads the whole text of a configuration file into *config (over the defaults).
void ParseConfig(std::string_view text, BackendConfig* config);

// "ADDRESS[:PORT]" (an IPv4 address or a host name, without spaces) into *out; a name that
// starts with the backend's own prefix "hvq72:" is taken without it. 0 for an empty or
// overlong host, a bad port, or characters no host name has.
int ParseDeviceAddress(std::string_view text, DeviceAddress* out);

// The device name a front end sees for an address: the host, with ":PORT" only for a port
// other than 4567.
void FormatDeviceName(const DeviceAddress& address, char* out, size_t size);

}  // namespace hv::sane
