// The scanner's operations, one per opcode, and the composite exchanges a scan is made of.
// Each sends its command block over the open channel and reads its fixed reply.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hv {

// 1 when the block went out and the reply came in full (reply: 1, 10 and 8 bytes); else 0.
int GetStatus(uint8_t* reply);
int GetCondition(uint8_t* reply);
int GetGeometry(uint8_t* reply);
// Block only; 1 when it went out.
int SetParams(const uint8_t* params13);
int StartScan(uint32_t totalBytes);
int AbortScan();
// 1 <= maxBytes <= 65535: returns the data length read, 1 for a non-zero header status (no data),
// 0 for a failed exchange or a bad argument (nothing sent).
int ReadData(uint8_t* buffer, uint32_t maxBytes);
// Push state 1, 2 or 3, or 0 for any other value or a failed exchange.
int PushPoll(int duplex);
// 1 when the device answered 1.
int PushArm();
int PushRelease();

// SetParams, GetGeometry, GetStatus: true when all three went through and the status is 0.
bool PrepareScan(uint8_t* geometry8, const uint8_t* params13);
// PrepareScan, then StartScan with raw bytes per line x raw lines.
bool BeginScan(uint8_t* geometry8, const uint8_t* params13);
// Whole raw lines of the current scan read into buffer (at most `lines`); shows "Read Data
// Error" when the exchange fails, unless the transport's wait hook stopped it.
int ReadLines(uint8_t* buffer, int lines);

}  // namespace hv
