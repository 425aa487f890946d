// The SANE 1.0 entry points of libsane-hvq72 (exported as sane_hvq72_*, the names the dll
// backend looks for): devices from hvq72.conf and the network search, options, scans.
#include <arpa/inet.h>
#include <netdb.h>
#include <sane/sane.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/device_ids.h"
#include "discovery/discovery_datagrams.h"
#include "resources/version.h"
#include "sane/backend_config.h"
#include "sane/debug_log.h"
#include "sane/device_search.h"
#include "sane/scan_session.h"

// Serves the C calls of a SANE front end from one process-wide record. Init loads the
// configuration into it, the device listing merges configured and found devices into its storage,
// and open resolves a name, opens a session and records it there. The handle given out is the
// session pointer itself, so the option, start, read and cancel calls pass straight on to the
// session and option functions. Init has to run first, because listing and opening read the
// configuration it loads. Close and exit cancel a session's scan before they delete it.
#define HV_SANE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef HV_SANE_CONFIG_DIR
#define HV_SANE_CONFIG_DIR "/etc/sane.d"
#endif

namespace hv::sane {

namespace {

constexpr char kConfigFile[] = "hvq72.conf";
constexpr char kVendor[] = "HALDEN VIRKOSA";
constexpr char kModel[] = "Q72 PCL";
constexpr char kType[] = "multi-function peripheral";
// Room for the configured and the found devices together; AddListed still checks the bound.
constexpr size_t kMaxListed = kMaxConfigDevices + kMaxFoundDevices;

// The backend's one record: its configuration and the last device list handed out.
struct Backend {
  bool initialised;
  BackendConfig config;
  // The SANE_Device entries point into these buffers, so the text must live as long as the list
  // handed out.
  char names[kMaxListed][kHostTextBytes + 8];
  SANE_Device devices[kMaxListed];
  // One slot more than the devices, for the null pointer that ends the list.
  const SANE_Device* list[kMaxListed + 1];
  std::vector<ScanSession*> open;  // handles not yet closed: sane_exit closes them
};
// Static because the front end goes on reading the device list after the call returns; the next
// listing rewrites the same storage.
Backend gBackend;

// The first hvq72.conf in the folders of SANE_CONFIG_DIR (a list with ':'; one that ends in ':'
// goes on to the default folder), else in the default folder.
std::string ReadConfigText() {
  std::string dirs;
  if (const char* env = getenv("SANE_CONFIG_DIR")) {
    dirs = env;
    // With the default folder, "/a:/b:" becomes "/a:/b:/etc/sane.d".
    if (!dirs.empty() && dirs.back() == ':') dirs += HV_SANE_CONFIG_DIR;
  } else {
    dirs = HV_SANE_CONFIG_DIR;
  }
  size_t start = 0;
  // For "/a:/b" (size 5) the start goes 0, 3, 6 and the loop ends; the position after the last
  // entry is always past the size.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string path = dirs.substr(start, end - start);
    start = end + 1;
    // An empty entry, as between two colons, would otherwise name a file in the root folder.
    if (path.empty()) continue;
    path += "/";
    path += kConfigFile;
    FILE* f = fopen(path.c_str(), "r");
    // A folder without a readable file passes the search on to the next; the first file that opens
    // ends it, even an empty one.
    if (!f) continue;
    std::string text;
    char chunk[4096];
    size_t n;
    // A configuration file is small; a huge one is read only as far as this.
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20)) text.append(chunk, n);
    fclose(f);
    DBG(3, "configuration from %s\n", path.c_str());
    return text;
  }
  DBG(3, "no %s found\n", kConfigFile);
  // A missing file is no error: the caller parses the empty text over the defaults.
  return std::string();
}

// Looks the host up with getaddrinfo, which may wait on a name server, and takes the first result.
// `out` is written only on success.
bool Resolve(const DeviceAddress& a, sockaddr_in* out) {
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the cast of the result to sockaddr_in valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(a.host, nullptr, &hints, &list) != 0 || !list) return false;
  *out = *reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  // No service was given to getaddrinfo, so the port has to be filled in here, in network byte
  // order.
  out->sin_port = htons(a.port);
  freeaddrinfo(list);
  return true;
}

// Appends a device to the shared list unless its formatted name is there already. The comparison
// is of text, not of resolved addresses.
void AddListed(size_t* count, const DeviceAddress& a) {
  char name[kHostTextBytes + 8];
  FormatDeviceName(a, name, sizeof name);
  for (size_t i = 0; i < *count; ++i)
    if (strcmp(gBackend.names[i], name) == 0) return;
  if (*count >= kMaxListed) return;
  memcpy(gBackend.names[*count], name, sizeof name);
  // The entry must point at the stored copy, since the local buffer ends with this call.
  gBackend.devices[*count] = SANE_Device{gBackend.names[*count], kVendor, kModel, kType};
  gBackend.list[*count] = &gBackend.devices[*count];
  ++*count;
}

// A plain cast: a null handle stays null, which the callers test for.
ScanSession* SessionOf(SANE_Handle h) { return static_cast<ScanSession*>(h); }

}  // namespace

}  // namespace hv::sane

using namespace hv::sane;

HV_SANE_EXPORT SANE_Status sane_hvq72_init(SANE_Int* version, SANE_Auth_Callback) {
  InitDebugLevel();
  DBG(3, "init, backend version %s\n", HV_VERSION_TEXT);
  if (version) *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, HV_VERSION_MINOR);
  // The defaults go in before the file, so that parsing works on top of them.
  DefaultConfig(&gBackend.config);
  ParseConfig(ReadConfigText(), &gBackend.config);
  // Bad lines are only logged; init succeeds all the same.
  if (gBackend.config.badLines)
    DBG(1, "%s: %d line(s) not understood, the first is line %d\n", kConfigFile, gBackend.config.badLines,
        gBackend.config.firstBadLine);
  gBackend.initialised = true;
  return SANE_STATUS_GOOD;
}

HV_SANE_EXPORT void sane_hvq72_exit(void) {
  DBG(3, "exit\n");
  // Sessions the front end left open are ended here, the scan before the memory it uses.
  for (ScanSession* s : gBackend.open) {
    CancelScan(s);
    delete s;
  }
  gBackend.open.clear();
  gBackend.initialised = false;
}

HV_SANE_EXPORT SANE_Status sane_hvq72_get_devices(const SANE_Device*** deviceList, SANE_Bool) {
  if (!deviceList) return SANE_STATUS_INVAL;
  size_t count = 0;
  // Configured devices go in first, so they keep the front places and a search result of the same
  // name is dropped.
  for (size_t i = 0; i < gBackend.config.deviceCount; ++i) AddListed(&count, gBackend.config.devices[i]);
  if (gBackend.config.search) {
    hv::FoundDevices found{};
    // A failed search still leaves the configured devices, and the call succeeds.
    if (SearchNetwork({gBackend.config.searchWaitMs, gBackend.config.searchListenMs, gBackend.config.snmpCommunity}, &found)) {
      for (size_t i = 0; i < found.count; ++i) {
        DeviceAddress a{};
        hv::FormatIpv4(found.address[i], std::span<char>(a.host, sizeof a.host));
        a.port = hv::ScanPort;
        AddListed(&count, a);
      }
    }
  }
  // SANE lists end in a null pointer; the count is at most kMaxListed, so the extra slot takes it.
  gBackend.list[count] = nullptr;
  DBG(3, "%zu device(s) listed\n", count);
  *deviceList = gBackend.list;
  return SANE_STATUS_GOOD;
}

HV_SANE_EXPORT SANE_Status sane_hvq72_open(SANE_String_Const name, SANE_Handle* handle) {
  if (!handle) return SANE_STATUS_INVAL;
  *handle = nullptr;
  DeviceAddress address{};
  if (!name || !name[0]) {
    // The first device of the configuration, as front ends ask for "the" device.
    if (gBackend.config.deviceCount == 0) return SANE_STATUS_INVAL;
    address = gBackend.config.devices[0];
  } else if (!ParseDeviceAddress(name, &address)) {
    DBG(1, "open: \"%s\" is not a device name (ADDRESS[:PORT])\n", name);
    return SANE_STATUS_INVAL;
  }
  sockaddr_in socketAddress{};
  if (!Resolve(address, &socketAddress)) {
    DBG(1, "open: cannot resolve %s\n", address.host);
    return SANE_STATUS_INVAL;
  }
  // A failed allocation becomes a status instead of an exception crossing the C interface.
  auto* s = new (std::nothrow) ScanSession();
  if (!s) return SANE_STATUS_NO_MEM;
  s->address = address;
  s->socketAddress = socketAddress;
  s->timeoutMs = gBackend.config.timeoutMs;
  s->colour600 = gBackend.config.colour600;
  // The session joins the open list only once this succeeds, so a failed one is deleted here and
  // exit never meets it.
  SANE_Status status = OpenSession(s);
  if (status != SANE_STATUS_GOOD) {
    delete s;
    return status;
  }
  gBackend.open.push_back(s);
  *handle = s;
  return SANE_STATUS_GOOD;
}

HV_SANE_EXPORT void sane_hvq72_close(SANE_Handle h) {
  ScanSession* s = SessionOf(h);
  // The handle is looked up before it is used: one that is null or already closed is ignored.
  // Taking it off the list keeps exit from deleting it again.
  auto at = std::find(gBackend.open.begin(), gBackend.open.end(), s);
  if (!s || at == gBackend.open.end()) return;
  gBackend.open.erase(at);
  CancelScan(s);
  delete s;
}

HV_SANE_EXPORT const SANE_Option_Descriptor* sane_hvq72_get_option_descriptor(SANE_Handle h, SANE_Int option) {
  ScanSession* s = SessionOf(h);
  if (!s || option < 0 || option >= kOptionCount) return nullptr;
  // The address stays the same while the session lives, but a successful set rewrites what it
  // points at.
  return &s->table.descriptor[option];
}

HV_SANE_EXPORT SANE_Status sane_hvq72_control_option(SANE_Handle h, SANE_Int option, SANE_Action action,
                                                     void* value, SANE_Int* info) {
  ScanSession* s = SessionOf(h);
  // Cleared first, so a refused call reports no flags.
  if (info) *info = 0;
  if (!s || option < 0 || option >= kOptionCount) return SANE_STATUS_INVAL;
  const SANE_Option_Descriptor& d = s->table.descriptor[option];
  if (action == SANE_ACTION_GET_VALUE) {
    if (d.type == SANE_TYPE_GROUP) return SANE_STATUS_INVAL;
    return GetOptionValue(s->values, option, value);
  }
  // Values can be read during a scan but not changed.
  if (s->scanning) return SANE_STATUS_DEVICE_BUSY;
  // Turns away the option count, the group headings and, in the bi-level modes, contrast.
  if (!SANE_OPTION_IS_SETTABLE(d.cap) || !SANE_OPTION_IS_ACTIVE(d.cap)) return SANE_STATUS_INVAL;
  SANE_Status status;
  if (action == SANE_ACTION_SET_VALUE)
    status = SetOptionValue(&s->values, option, value, info);
  else if (action == SANE_ACTION_SET_AUTO)
    status = SetOptionAuto(&s->values, option, info);
  else
    return SANE_STATUS_INVAL;
  if (status == SANE_STATUS_GOOD) {
    // The mode decides the resolution list and whether contrast is active, so the descriptors are
    // built again from the new values.
    BuildOptionTable(s->values, &s->table);
    DBG(4, "option %s set (info %d)\n", d.name, info ? *info : 0);
  }
  return status;
}

HV_SANE_EXPORT SANE_Status sane_hvq72_get_parameters(SANE_Handle h, SANE_Parameters* params) {
  ScanSession* s = SessionOf(h);
  if (!s || !params) return SANE_STATUS_INVAL;
  *params = SessionParameters(*s);
  return SANE_STATUS_GOOD;
}

HV_SANE_EXPORT SANE_Status sane_hvq72_start(SANE_Handle h) {
  ScanSession* s = SessionOf(h);
  if (!s) return SANE_STATUS_INVAL;
  SANE_Status status = StartScan(s);
  DBG(3, "start: %s\n", StatusName(status));
  return status;
}

HV_SANE_EXPORT SANE_Status sane_hvq72_read(SANE_Handle h, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
  ScanSession* s = SessionOf(h);
  if (!s) {
    if (length) *length = 0;
    return SANE_STATUS_INVAL;
  }
  return ReadScan(s, data, maxLength, length);
}

HV_SANE_EXPORT void sane_hvq72_cancel(SANE_Handle h) {
  ScanSession* s = SessionOf(h);
  if (s) CancelScan(s);
}

HV_SANE_EXPORT SANE_Status sane_hvq72_set_io_mode(SANE_Handle h, SANE_Bool nonBlocking) {
  ScanSession* s = SessionOf(h);
  // The I/O mode belongs to a running scan, so it can be set only after start.
  if (!s || !s->scanning) return SANE_STATUS_INVAL;
  s->nonBlocking = nonBlocking == SANE_TRUE;
  if (s->nonBlocking) StartReaderThread(s);
  return SANE_STATUS_GOOD;
}

HV_SANE_EXPORT SANE_Status sane_hvq72_get_select_fd(SANE_Handle h, SANE_Int* fd) {
  ScanSession* s = SessionOf(h);
  if (!s || !fd || !s->scanning || s->readyRead < 0) return SANE_STATUS_INVAL;
  // The front end will wait on the descriptor without calling read, so the reader thread is asked
  // for before the descriptor is given out.
  StartReaderThread(s);
  *fd = s->readyRead;
  return SANE_STATUS_GOOD;
}
