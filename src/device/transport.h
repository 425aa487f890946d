// The channel to the scanner: USB pipes through the still-image driver's nodes, or a TCP
// connection to port 4567. At most one is open; callers open before each conversation. Between
// the conversations of one page or batch the channel may be parked: it stays open, and lets
// itself go once it has been idle for kChannelIdleMs, so another client of the device waits at
// most that long after the last exchange.
#pragma once
#include <cstddef>
#include <cstdint>

#include "settings/scan_settings.h"

namespace hv {

// OpenScanner results.
inline constexpr int kScannerUnreachable = 0, kScannerOpen = 1, kScannerBusy = 2;

// 0 the device cannot be reached, 1 a channel is open, 2 the network device is busy.
int OpenScanner();
// Closes whatever is open; always 1.
int CloseScanner();
// The conversation is over but the next one of the page or batch may follow: the channel stays
// open and closes itself after kChannelIdleMs without an exchange (from a timer-queue timer,
// whether or not anyone calls in). A channel whose last exchange did not end in step (a failed
// or cut-off reply, a block the device never answered) is closed instead. The next
// OpenScanner takes a parked channel back.
void ParkScanner();
inline constexpr uint32_t kChannelIdleMs = 1000;
// 1 while a channel is open.
int ScannerChannelOpen();
// 1 while the open channel is parked.
int ScannerChannelParked();
// The library is let go with a channel open: the idle timer is stopped (its callback lies in
// this library) and the channel closed; the transport is unusable afterwards. For the
// library's detach only.
void ReleaseChannelOnUnload();
// The milliseconds spent so far waiting for the network device to settle around its
// connections (what a benchmark separates from the work of a call).
uint32_t SettleWaitedMs();

// The exchange rule of every command: the 64-byte block, then each reply in full.
int SendCommandBlock(const uint8_t* block, size_t length);
int ReceiveReply(uint8_t* buffer, size_t length);

// The raw operations beneath the exchange rule. A USB write counts as done when any byte went
// out, a USB read only when at least `length` bytes came in; SendAll/RecvAll move exactly
// `length` bytes or fail (peer closed, error, time-out). `handle` is a node of the USB node layer
// (usb_nodes.h), `socket` a Winsock SOCKET.
int UsbWrite(void* handle, uint32_t length, const uint8_t* bytes);
int UsbRead(void* handle, uint32_t length, uint8_t* buffer);
int SendAll(uintptr_t socket, const uint8_t* bytes, size_t length);
int RecvAll(uintptr_t socket, uint8_t* buffer, size_t length);
// IOCTL_RESET_PIPE of the write data pipe; 1 when it went through.
int ResetWritePipe(void* handle);

// The socket time-outs are a setting: gEnvironment.socketTimeoutMs in settings/environment.h.

// Asked about every 50 ms while a network exchange waits on the device; a non-zero answer
// stops the exchange, which then fails with ExchangeCancelled() set. The stream has then lost
// its place in the reply: the caller closes the channel before it talks to the device again.
using ExchangeWaitHook = int (*)();
void SetExchangeWaitHook(ExchangeWaitHook hook);
// 1 when the last failed exchange was stopped by the wait hook; cleared by the next block sent.
int ExchangeCancelled();

// The hook for one scope.
struct ExchangeWaitScope {
  explicit ExchangeWaitScope(ExchangeWaitHook hook) { SetExchangeWaitHook(hook); }
  ~ExchangeWaitScope() { SetExchangeWaitHook(nullptr); }
  ExchangeWaitScope(const ExchangeWaitScope&) = delete;
  ExchangeWaitScope& operator=(const ExchangeWaitScope&) = delete;
};

}  // namespace hv
