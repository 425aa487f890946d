// One open device of the backend and its scan: the options, the channel, and the reader
// thread that pulls the raw lines from the device and hands the converted rows to the front
// end through a local socket (whose read end is the select fd).
#pragma once
#include <netinet/in.h>
#include <sane/sane.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "device/device_replies.h"
#include "sane/backend_config.h"
#include "sane/image_lines.h"
#include "sane/posix_transport.h"
#include "sane/scan_options.h"

namespace hv::sane {

struct ScanSession {
  DeviceAddress address;
  sockaddr_in socketAddress;
  uint32_t timeoutMs;
  OptionValues values;
  OptionTable table;

  // The scan under way, from sane_start until its end or sane_cancel.
  bool scanning = false;
  bool nonBlocking = false;
  SANE_Parameters parameters{};  // exact: from the device's geometry
  int32_t scanMode = 0;          // the mode the scan was started with
  ScanGeometry geometry{};
  uint64_t bytesExpected = 0;    // rows x bytes per row
  uint64_t bytesDelivered = 0;
  int rowsRead = -1;             // the front end's end of the row socket
  int rowsWrite = -1;            // the reader thread's end
  std::thread reader;
  std::atomic<int> cancel{0};
  std::atomic<int> readerStatus{SANE_STATUS_GOOD};
  DeviceChannel channel;         // the reader thread's while it runs
  ContrastTable contrast{};
};

// Probes the device (open, condition for the duplex unit, close): SANE_STATUS_GOOD, or the
// status of what went wrong.
SANE_Status OpenSession(ScanSession* session);
// Checks the device, sends the parameters, starts the scan and the reader thread.
SANE_Status StartScan(ScanSession* session);
// The next bytes of the image: SANE_STATUS_GOOD with *length (0 in non-blocking mode when
// none is ready yet), SANE_STATUS_EOF once every row was read, or the status of the fault.
SANE_Status ReadScan(ScanSession* session, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
// Stops a scan (the reader aborts the device's scan and closes the channel) and waits for the
// reader; nothing when none runs.
void CancelScan(ScanSession* session);
// The parameters of the scan under way, or the estimate from the options.
SANE_Parameters SessionParameters(const ScanSession& session);

// The SANE status nearest to a device state of the status byte, a condition, an open result.
SANE_Status StatusOfDeviceState(int state);
SANE_Status StatusOfOpen(int openResult);

}  // namespace hv::sane
