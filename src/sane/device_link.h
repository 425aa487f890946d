// The scanner's commands over a POSIX channel: the same blocks and reply checks as the data
// source's command exchanges, built from the device core (command_blocks, device_replies).
#pragma once
#include <cstdint>

#include "device/device_replies.h"
#include "sane/posix_transport.h"

namespace hv::sane {

// 1 when the exchange went through (the decoded reply in *out), else 0.
int LinkStatus(DeviceChannel* ch, int* state);
int LinkCondition(DeviceChannel* ch, DeviceCondition* out);
int LinkGeometry(DeviceChannel* ch, ScanGeometry* out);
// Blocks without a reply: 1 when they went out.
int LinkSetParams(DeviceChannel* ch, const uint8_t* params13);
int LinkStartScan(DeviceChannel* ch, uint32_t totalBytes);
int LinkAbortScan(DeviceChannel* ch);

inline constexpr int kLinkReadFailed = 0;   // failed exchange: the stream is out of step
inline constexpr int kLinkReadNoData = -1;  // the header's status was not 0
// One CMD_READ_DATA for 1..65535 bytes: the length read, kLinkReadNoData or kLinkReadFailed.
int LinkReadData(DeviceChannel* ch, uint8_t* buffer, uint32_t wanted);
// The same in its two halves, so that the next request can go out as soon as a reply is in and
// the device sends while the host works on what came: the block (1 when it went out), then
// its reply into buffer (at least `wanted` bytes of room).
int LinkRequestData(DeviceChannel* ch, uint32_t wanted);
int LinkReceiveData(DeviceChannel* ch, uint8_t* buffer, uint32_t wanted);

}  // namespace hv::sane
