// The network search on POSIX systems: the data source's SNMP request broadcast to port 161,
// the announcement broadcast to port 4568 after the wait, and the answers taken on port 4569
// for a bounded time, each checked against our own address text as the dialog checks them.
#pragma once
#include <cstdint>

#include "discovery/found_devices.h"

namespace hv::sane {

struct SearchTiming {
  uint32_t snmpWaitMs;   // between the request and the announcement
  uint32_t listenMs;     // answers taken after the announcement
  const char* community; // of the SNMP request
};

// The devices that answered, in order of arrival; 0 when the search could not run (no
// listener, no local address), else 1.
int SearchNetwork(const SearchTiming& timing, FoundDevices* found);

// The local address text's number: the host name's first IPv4 address, as the dialog finds it,
// else the address the system would send a broadcast from.
bool LocalAddress(uint32_t* address);

}  // namespace hv::sane
