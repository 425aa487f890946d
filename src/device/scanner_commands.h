// The scanner's operations, one per opcode, and the composite exchanges a scan is made of.
// Each sends its command block over the open channel and reads its fixed reply.
#pragma once
#include <cstddef>
#include <cstdint>

#include "device/device_status.h"

namespace hv {

struct ScanJob;

// 1 when the block went out and the reply came in full (reply: 1, 10 and 8 bytes); else 0.
int GetStatus(uint8_t* reply);
int GetCondition(uint8_t* reply);
int GetGeometry(uint8_t* reply);
// Block only; 1 when it went out.
int SetParams(const uint8_t* params13);
int StartScan(uint32_t totalBytes);
int AbortScan();
// ReadData results besides a data length: apart from every length, so that a reply of one
// byte (a 1 x 1 grey scan) or three (1 x 1 colour) is data like any other.
inline constexpr int kReadFailed = 0;   // failed exchange, or a bad argument (nothing sent)
inline constexpr int kReadNoData = -1;  // the header's status was not 0: no data follows
// 1 <= maxBytes <= 65535: the data length read (1 or more), kReadNoData or kReadFailed.
int ReadData(uint8_t* buffer, uint32_t maxBytes);
// Push state 1, 2 or 3, or 0 for any other value or a failed exchange.
int PushPoll(int duplex);
// 1 when the device answered 1.
int PushArm();
int PushRelease();

// SetParams, GetGeometry, GetStatus: true when all three went through and the status is 0.
bool PrepareScan(uint8_t* geometry8, const uint8_t* params13);
// PrepareScan, then StartScan with raw bytes per line x raw lines. With `expected`, a geometry
// that differs from the job prepared before is refused before the scan is started.
bool BeginScan(uint8_t* geometry8, const uint8_t* params13, const ScanJob* expected = nullptr);
// Whole raw lines of the current scan read into buffer (at most `lines`); 0 when the exchange
// fails, the device says it has no data, or the reply is not a whole number of lines (the rest
// of the image would be out of step), with *status (when given) StatusReadError, or
// StatusCancelled when the transport's wait hook stopped the read for the user's cancel.
int ReadLines(uint8_t* buffer, int lines, ScanStatus* status = nullptr);

// The device's readiness, the one check every caller makes: the status exchange (into
// gScanJob.sharedReply) read as StatusOk, StatusNotReady (the exchange failed), StatusJam,
// StatusMachineError or StatusBusy.
ScanStatus QueryDeviceState();
// The condition exchange (its reply stays in gScanJob.sharedReply for the parameter block) read as
// StatusOk, StatusMachineError (the exchange failed), StatusJam or StatusNoPaper (duplex with
// an empty feeder); the decoded condition in *condition when given.
ScanStatus QueryDeviceCondition(bool duplex, DeviceCondition* condition = nullptr);
// QueryDeviceState, then QueryDeviceCondition: the check before a scan.
ScanStatus CheckDeviceReady(bool duplex, DeviceCondition* condition = nullptr);

}  // namespace hv
