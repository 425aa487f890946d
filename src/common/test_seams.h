// The test interface: every point at which a test replaces what the source talks to, or makes
// one of its steps fail. Each field holds the real behaviour at load and production code never
// changes it; tests set the fields here and nowhere else.
#pragma once
#include <cstdint>

namespace hv {

struct UsbNodeLayer;  // device/usb_nodes.h

// Where the datagrams of a network search go. A real search broadcasts; tests point these at a
// loopback address so that nothing leaves the machine, and shorten the SNMP wait.
struct DiscoveryTargets {
  uint32_t ipv4;          // host order; 0xFFFFFFFF is the limited broadcast
  const char* ipv6;       // SNMP target when useUsb is 2
  uint32_t snmpWaitMs;    // pause between the SNMP request and the announcement
};

struct TestSeams {
  // The USB node functions (set through SetUsbNodeLayer); nullptr: the usbscan nodes.
  const UsbNodeLayer* usbNodes;
  // Index of the spool slot whose creation fails; -1: none does.
  int spoolSlotFaultAt;
  // The network search's destinations.
  DiscoveryTargets search;
  // 1: the native transfer's DIB block cannot be had (as when the address space is too full).
  int dibAllocFails;
  // How the spool writer puts its slots into the file (job/spool.h SpoolWriteMode; 0, direct
  // writes, is the real one).
  int spoolWriteMode;
};
extern TestSeams gTestSeams;

}  // namespace hv
