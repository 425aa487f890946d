// Arbitrary bytes as hvq72.conf, as device names, and as a front end's sequence of option
// values; each result is held to what the backend relies on: every device a terminated,
// non-empty host with a port, settings within their bounds, option values within their
// constraints, and a scan request within the glass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sane/backend_config.h"
#include "sane/scan_options.h"

namespace {

void Require(bool ok) {
  if (!ok) abort();
}

void CheckConfig(std::string_view text) {
  hv::sane::BackendConfig c;
  hv::sane::DefaultConfig(&c);
  hv::sane::ParseConfig(text, &c);
  Require(c.deviceCount <= hv::sane::kMaxConfigDevices);
  for (size_t i = 0; i < c.deviceCount; ++i) {
    const size_t n = strnlen(c.devices[i].host, sizeof c.devices[i].host);
    Require(n > 0 && n < sizeof c.devices[i].host && c.devices[i].port != 0);
  }
  Require(c.timeoutMs > 0 && c.timeoutMs <= hv::sane::kMaxConfigMs);
  Require(c.searchWaitMs <= hv::sane::kMaxConfigMs && c.searchListenMs <= hv::sane::kMaxConfigMs);
  const size_t community = strnlen(c.snmpCommunity, sizeof c.snmpCommunity);
  Require(community > 0 && community < sizeof c.snmpCommunity);
  hv::sane::DeviceAddress a{};
  if (hv::sane::ParseDeviceAddress(text, &a)) Require(a.host[0] && a.port != 0);
}

void CheckOptions(const uint8_t* data, size_t size) {
  using namespace hv::sane;
  OptionValues v = DefaultOptionValues(size > 0 && (data[0] & 1), size > 0 && (data[0] & 2));
  // Each step: an option number and four bytes of value (a word, or the start of a string).
  for (size_t at = 1; at + 5 <= size; at += 5) {
    const int option = data[at] % (kOptionCount + 2) - 1;
    SANE_Word word;
    memcpy(&word, data + at + 1, sizeof word);
    char text[5] = {char(data[at + 1]), char(data[at + 2]), char(data[at + 3]), char(data[at + 4]), 0};
    const bool isString = option == kOptMode || option == kOptSource;
    SANE_Int info = 0;
    SetOptionValue(&v, option, isString ? static_cast<const void*>(text) : &word, &info);
    OptionTable table;
    BuildOptionTable(v, &table);
    Require(v.mode >= kModeColor && v.mode <= kModeLineart);
    Require(v.resolution == 150 || v.resolution == 300 || v.resolution == 600);
    Require(v.resolution != 600 || v.colour600 || v.mode == kModeHalftone || v.mode == kModeLineart);
    // The value is always one its descriptor's word list offers.
    bool listed = false;
    for (int i = 1; i <= table.resolutionList[0]; ++i) listed = listed || table.resolutionList[i] == v.resolution;
    Require(listed);
    Require(v.source >= kSourceFlatbed && v.source <= (v.duplexUnit ? kSourceAdfDuplex : kSourceAdf));
    Require(v.brightness >= -100 && v.brightness <= 100 && v.contrast >= -100 && v.contrast <= 100);
    ScanRequest r;
    if (ComputeScanRequest(v, &r)) {
      Require(r.params.left + r.params.width <= kGlassWidth600);
      Require(r.params.top + r.params.length <= kGlassLength600);
      Require(r.pixels > 0 && r.lines > 0);
      Require(r.params.brightnessCode >= 1 && r.params.brightnessCode <= 9);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckOptions(data, size);
  return 0;
}
