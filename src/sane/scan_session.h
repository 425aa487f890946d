// One open device of the backend and its scan: the options, the channel, and the reader
// thread that pulls the raw lines from the device for the front end's reads.
#pragma once
#include <netinet/in.h>
#include <sane/sane.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <cstdint>
#include <thread>

#include "device/device_replies.h"
#include "sane/backend_config.h"
#include "sane/image_lines.h"
#include "sane/posix_transport.h"
#include "sane/scan_options.h"

namespace hv::sane {

// Raw lines pass through a ring of slots, each the lines of one device read, and sane_read
// converts them straight into the buffer it is given. Each read's next request goes out as
// soon as its reply is in, so the device sends while rows are made. In blocking mode the
// front end's thread reads the device itself when the ring is empty (one thread and no hand-off
// is the fastest way on a busy machine); a reader thread fills the ring instead once the front
// end asks for non-blocking reads or the select fd.
inline constexpr int kRawSlots = 32;

struct RawSlot {
  std::vector<uint8_t> bytes;
  uint32_t lines = 0;  // image lines it holds
};

struct ScanSession {
  DeviceAddress address;
  sockaddr_in socketAddress;
  uint32_t timeoutMs;
  bool colour600 = false;  // hvq72.conf's colour-600: Color and Gray offer 600 dpi
  OptionValues values;
  OptionTable table;

  // The scan under way, from sane_start until its end or sane_cancel.
  bool scanning = false;
  bool nonBlocking = false;
  SANE_Parameters parameters{};  // exact: from the device's geometry
  int32_t scanMode = 0;          // the mode the scan was started with
  ScanGeometry geometry{};
  uint32_t rawLineBytes = 0;
  uint64_t bytesExpected = 0;    // rows x bytes per row
  uint64_t bytesDelivered = 0;
  std::thread reader;
  // Where the device reading stands (the reader thread's while it runs).
  uint32_t linesLeft = 0;        // raw lines still to come
  uint32_t imageLinesLeft = 0;   // image lines still to come
  uint32_t asked = 0;            // lines of the request under way
  bool requested = false;        // that request went out
  int nextSlot = 0;              // the slot the next read fills
  std::atomic<int> cancel{0};
  std::atomic<int> inCall{0};   // a sane_start or sane_read is under way (a cancel then only raises the flag)
  DeviceChannel channel;         // the reader thread's while it runs
  ContrastTable contrast{};

  // The ring, under `lock`: slots [head, head + filled) hold lines; the reader fills the next
  // free one. readerDone with readerStatus once the reader has ended.
  std::mutex lock;
  std::condition_variable changed;
  RawSlot slots[kRawSlots];
  int head = 0, filled = 0;
  bool readerDone = false;
  SANE_Status readerStatus = SANE_STATUS_GOOD;
  // The front end's place in the head slot, and a row that did not fit its last buffer.
  uint32_t lineInSlot = 0;
  std::vector<uint8_t> partialRow;
  size_t partialAt = 0, partialLength = 0;
  // Readable while lines wait or the reader has ended: the select fd.
  int readyRead = -1, readyWrite = -1;
};

// Probes the device (open, condition for the duplex unit, close): SANE_STATUS_GOOD, or the
// status of what went wrong.
SANE_Status OpenSession(ScanSession* session);
// Checks the device, sends the parameters, starts the scan and the reader thread.
SANE_Status StartScan(ScanSession* session);
// The next bytes of the image: SANE_STATUS_GOOD with *length (0 in non-blocking mode when
// none is ready yet), SANE_STATUS_EOF once every row was read, or the status of the fault.
SANE_Status ReadScan(ScanSession* session, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
// Non-blocking reads (or the select fd) wanted: the reader thread takes over the device.
void StartReaderThread(ScanSession* session);
// Stops a scan (the reader aborts the device's scan and closes the channel) and waits for the
// reader; nothing when none runs. Called while a sane_start or sane_read runs (a front end's
// signal handler, as scanimage's on Ctrl-C, or another thread), it only raises the cancel flag:
// that call returns SANE_STATUS_CANCELLED once the device's side has stopped, and the front
// end's next sane_cancel waits for what is left.
void CancelScan(ScanSession* session);
// The parameters of the scan under way, or the estimate from the options.
SANE_Parameters SessionParameters(const ScanSession& session);

// The SANE status nearest to a device state of the status byte, a condition, an open result.
SANE_Status StatusOfDeviceState(int state);
SANE_Status StatusOfOpen(int openResult);

}  // namespace hv::sane
