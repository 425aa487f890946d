// The scanner channel: the USB node search with its status probe, the TCP connection with its
// greeting, open request and close frame, and the send/receive loops every command uses.
#include <winsock2.h>
#include <windows.h>

#include "device/transport.h"

#include <atomic>
#include <cstdio>

#include "device/command_blocks.h"
#include "device/device_ids.h"
#include "device/net_frames.h"
#include "device/scanner_commands.h"
#include "device/usb_nodes.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"

namespace hv {


namespace {

constexpr int kUsbNodeCount = 15;
constexpr DWORD kSettleDelayMs = 250;

// Transport state: closed at load.
UsbNode writeNode = nullptr;
UsbNode readNode = nullptr;
SOCKET deviceSocket = INVALID_SOCKET;
uint32_t socketAddress = 0;  // the AutoIP deviceSocket was connected to
bool winsockStarted = false;
uint32_t settleWaitedMs = 0;
// The device serves one connection at a time and turns away, as busy, one that arrives
// before it has let go of the last: a new connection waits until kSettleDelayMs have passed
// since this process closed one. None waits when none was closed lately.
bool socketClosedBefore = false;
uint64_t socketClosedAtMs = 0;
// The last block sent on the connection was one the device does not answer (start, abort):
// nothing has shown that it took the block in, so the close waits for it to settle.
bool blockUnanswered = false;
// Every block sent so far has had its reply read in full: the stream is where the next
// command expects it. Only such a channel may be parked for the next conversation.
bool inStep = false;

// The parked channel's idle close. The lock orders it against a caller taking the channel
// back (OpenScanner) or closing it; exchanges run only on a channel a caller holds, so they
// take no lock. channelOpen and parked mirror the state for the readers that take no lock.
// Deleted only by the library's unload (ReleaseChannelOnUnload): at process exit the idle
// timer's thread may still be there when static objects are destroyed.
struct ChannelLock {
  CRITICAL_SECTION section;
  ChannelLock() { InitializeCriticalSection(&section); }
};
ChannelLock channelLock;
void Lock() { EnterCriticalSection(&channelLock.section); }
void Unlock() { LeaveCriticalSection(&channelLock.section); }
std::atomic<bool> channelOpen{false};
std::atomic<bool> parked{false};
std::atomic<uint64_t> lastExchangeMs{0};
// The timer that closes a parked channel once it has been idle long enough: it exists while a
// channel was parked and is not closed yet. Its callback runs in the timer queue's own thread
// (WT_EXECUTEINTIMERTHREAD), so that waiting for it to finish never needs a new thread.
HANDLE idleTimer = nullptr;
// How often the timer looks: the device is let go between kChannelIdleMs and that plus this.
constexpr DWORD kIdleCheckMs = kChannelIdleMs / 10;

uint64_t NowMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return uint64_t(c.QuadPart / (f.QuadPart / 1000 ? f.QuadPart / 1000 : 1));
}

void Settle(DWORD ms) {
  Sleep(ms);
  settleWaitedMs += ms;
}

void SocketClosed() {
  socketClosedBefore = true;
  socketClosedAtMs = NowMs();
  blockUnanswered = false;
}

void SettleAfterClose() {
  if (!socketClosedBefore) return;
  const uint64_t since = NowMs() - socketClosedAtMs;
  if (since < kSettleDelayMs) Settle(DWORD(kSettleDelayMs - since));
}

bool UsingUsb() { return gSettings.useUsb == 1; }

void NoteChannelState() {
  channelOpen = writeNode || readNode || deviceSocket != INVALID_SOCKET;
  if (!channelOpen) parked = false;
}

void CloseUsbNodes() {
  if (writeNode) UsbNodes().close(writeNode);
  if (readNode) UsbNodes().close(readNode);
  writeNode = readNode = nullptr;
  NoteChannelState();
}

// CloseScanner's work, with channelLock held.
void CloseChannel() {
  CloseUsbNodes();
  if (deviceSocket != INVALID_SOCKET) {
    if (blockUnanswered) Settle(kSettleDelayMs);
    const auto close = BuildNetClose();
    SendAll(deviceSocket, close.data(), close.size());
    closesocket(deviceSocket);
    SocketClosed();
    deviceSocket = INVALID_SOCKET;
  }
  inStep = false;
  NoteChannelState();
}

// Drops a socket that never became a usable channel: nothing is sent on it, and it is marked
// invalid before the close runs so that it is never closed twice.
void AbandonSocket(SOCKET s) {
  closesocket(s);
  SocketClosed();
  deviceSocket = INVALID_SOCKET;
  CloseChannel();
}

void CALLBACK CheckParkedChannel(void*, BOOLEAN) {
  Lock();
  HANDLE done = nullptr;
  if (channelOpen && parked && NowMs() - lastExchangeMs.load() >= kChannelIdleMs) CloseChannel();
  if (!channelOpen) {
    // Nothing left to watch: the timer goes (without waiting: this is its own callback).
    done = idleTimer;
    idleTimer = nullptr;
  }
  Unlock();
  if (done) DeleteTimerQueueTimer(nullptr, done, nullptr);
}

// With channelLock held: a timer watches the channel. False when none could be made.
bool EnsureIdleTimer() {
  if (idleTimer) return true;
  return CreateTimerQueueTimer(&idleTimer, nullptr, CheckParkedChannel, nullptr, kIdleCheckMs, kIdleCheckMs,
                               WT_EXECUTEINTIMERTHREAD) != 0;
}

// The timer, once its callback has finished. Not with channelLock held: the callback takes it.
void StopIdleTimer() {
  Lock();
  HANDLE timer = idleTimer;
  idleTimer = nullptr;
  Unlock();
  if (timer) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
}

// Winsock 2.2 for the rest of the process: started once, left running.
bool EnsureWinsock() {
  if (winsockStarted) return true;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  if (data.wVersion != MAKEWORD(2, 2)) {
    WSACleanup();
    return false;
  }
  winsockStarted = true;
  return true;
}

// How often a waiting exchange asks the wait hook.
constexpr DWORD kWaitSliceMs = 50;

ExchangeWaitHook waitHook = nullptr;
int exchangeCancelled = 0;
DWORD exchangeStart = 0;  // when the current exchange's command block went out

// Whether an operation that began at `start` may go on: within gEnvironment.socketTimeoutMs, and not
// stopped by the wait hook, which is asked at most every kWaitSliceMs.
bool StillWithin(DWORD start, DWORD* lastAsked) {
  const DWORD now = GetTickCount();
  if (now - start >= gEnvironment.socketTimeoutMs) return false;
  if (waitHook && now - *lastAsked >= kWaitSliceMs) {
    *lastAsked = now;
    if (waitHook()) {
      exchangeCancelled = 1;
      return false;
    }
  }
  return true;
}

// Waits until the socket can be read (or written), in slices short enough for the wait hook.
int AwaitSocket(SOCKET s, bool forWrite, DWORD start, DWORD* lastAsked) {
  while (StillWithin(start, lastAsked)) {
    DWORD slice = gEnvironment.socketTimeoutMs - (GetTickCount() - start);
    if (slice > gEnvironment.socketTimeoutMs) slice = 0;  // the time-out passed since the test above
    if (waitHook && slice > kWaitSliceMs) slice = kWaitSliceMs;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait = {long(slice / 1000), long(slice % 1000) * 1000};
    const int ready = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &wait);
    if (ready > 0) return 1;
    if (ready == SOCKET_ERROR) return 0;
  }
  return 0;
}

// Moves exactly `length` bytes within gEnvironment.socketTimeoutMs of `start`; 0 on an error, a closed
// peer, the time-out or a stop by the wait hook. A device that trickles its bytes makes every
// single call short, so the bound is checked between calls. The socket blocks (each call ends
// at the socket time-out at the latest) and a fast exchange makes no call beyond its sends and
// receives; once an operation has taken a slice, each call first waits for the socket in
// slices, so that a device that slows down or falls silent still meets the bound and the hook.
int MoveWithin(SOCKET s, bool sending, uint8_t* bytes, size_t length, DWORD start) {
  size_t total = 0;
  DWORD lastAsked = start;
  while (total < length) {
    if (!StillWithin(start, &lastAsked)) return 0;
    if (GetTickCount() - start >= kWaitSliceMs && !AwaitSocket(s, sending, start, &lastAsked)) return 0;
    size_t chunk = length - total;
    if (chunk > 0x40000000) chunk = 0x40000000;
    char* at = reinterpret_cast<char*>(bytes + total);
    const int moved = sending ? send(s, at, int(chunk), 0) : recv(s, at, int(chunk), 0);
    if (moved == SOCKET_ERROR) {
      // Repeated on a stack that reports it on a blocking socket; the bound still holds.
      if (WSAGetLastError() != WSAEWOULDBLOCK) return 0;
      Sleep(1);
      continue;
    }
    if (moved == 0) return 0;  // the device closed the connection
    total += size_t(moved);
  }
  return 1;
}

int SendWithin(SOCKET s, const uint8_t* bytes, size_t length, DWORD start) {
  return MoveWithin(s, true, const_cast<uint8_t*>(bytes), length, start);
}

int ReceiveWithin(SOCKET s, uint8_t* buffer, size_t length, DWORD start) {
  return MoveWithin(s, false, buffer, length, start);
}

// Waits for a non-blocking connect within the time-out. A refused connect shows in the
// socket's error, looked at between short waits for it to become writable: Wine mishandles a
// select that has the socket in both the write and the error set (it sometimes fails with
// WSAENOTSOCK).
bool AwaitConnect(SOCKET s) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= gEnvironment.socketTimeoutMs) return false;
    DWORD slice = gEnvironment.socketTimeoutMs - elapsed;
    if (slice > kWaitSliceMs) slice = kWaitSliceMs;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    timeval wait = {0, long(slice) * 1000};
    const int ready = select(0, nullptr, &writable, nullptr, &wait);
    if (ready == SOCKET_ERROR) return false;
    int error = 0;
    int size = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 || error != 0)
      return false;
    if (ready > 0) return true;
  }
}

// A connect bounded by the time-out: a device whose listen queue is full never answers the
// SYN, and the system's own retries would take minutes. The socket blocks again afterwards.
bool ConnectWithin(SOCKET s, const sockaddr_in& address) {
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return false;
  bool connected = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) connected = AwaitConnect(s);
  u_long blocking = 0;
  return ioctlsocket(s, FIONBIO, &blocking) == 0 && connected;
}

int OpenUsb() {
  uint8_t status = 0;
  // A connection of the network setting is no channel to a USB device.
  if (deviceSocket != INVALID_SOCKET) CloseChannel();
  // An open channel is proved with a status exchange; a failed one closes it and the search
  // starts over from the first node.
  while (readNode) {
    if (GetStatus(&status)) return kScannerOpen;
    CloseChannel();
  }
  // A write node left without its read node would otherwise leak when the search reopens it.
  CloseUsbNodes();
  for (int n = 0; n < kUsbNodeCount; ++n) {
    char node[32], name[40];
    snprintf(node, sizeof node, "\\\\.\\Usbscan%d", n);
    snprintf(name, sizeof name, "%s\\0", node);
    writeNode = UsbNodes().open(name);
    if (!writeNode) continue;
    uint8_t descriptor[kUsbDescriptorBytes] = {};
    if (!UsbNodes().getDescriptor(writeNode, descriptor) ||
        uint16_t(descriptor[2] | descriptor[3] << 8) != ScannerProductId) {
      CloseChannel();
      continue;
    }
    snprintf(name, sizeof name, "%s\\2", node);
    readNode = UsbNodes().open(name);
    NoteChannelState();
    if (!ResetWritePipe(writeNode) && !ResetWritePipe(writeNode)) return kScannerOpen;
    if (GetStatus(&status)) return kScannerOpen;
    CloseChannel();
  }
  return kScannerUnreachable;
}

// Whether the open connection can carry the next conversation: to the device the settings
// name, and with nothing arrived on it since its last reply (a device that let go of it while
// it was parked has closed it; anything else there belongs to no command).
bool ConnectionReusable() {
  if (socketAddress != gSettings.autoIp) return false;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(deviceSocket, &set);
  timeval now = {0, 0};
  return select(0, &set, nullptr, nullptr, &now) == 0;
}

int OpenNetwork() {
  if (gSettings.autoIp == 0) return kScannerUnreachable;
  if (deviceSocket != INVALID_SOCKET && ConnectionReusable()) return kScannerOpen;
  CloseChannel();
  SettleAfterClose();
  if (!EnsureWinsock()) return kScannerUnreachable;

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kScannerUnreachable;
  deviceSocket = s;
  socketAddress = gSettings.autoIp;
  NoteChannelState();
  DWORD timeout = gEnvironment.socketTimeoutMs;
  for (int option : {SO_SNDTIMEO, SO_RCVTIMEO}) {
    if (setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
      AbandonSocket(s);
      return kScannerUnreachable;
    }
  }
  // Blocks go out as they are written: the device does not answer CMD_SET_PARAMS or
  // CMD_START_SCAN, and the block after one of them would otherwise wait for the device's
  // delayed acknowledgement (about 40 ms a time, three times a page). Without it only speed is
  // lost, so a refusal is no failure.
  const BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(ScanPort);
  address.sin_addr.s_addr = htonl(gSettings.autoIp);
  if (!ConnectWithin(s, address)) {
    AbandonSocket(s);
    return kScannerUnreachable;
  }

  // The greeting, the open request and its acceptance together within one time-out.
  const DWORD start = GetTickCount();
  uint8_t hello[kNetHelloBytes];
  int greeting = ReceiveWithin(s, hello, sizeof hello, start) ? ParseNetHello(hello) : HelloBad;
  if (greeting == HelloReady) {
    const auto open = BuildNetOpen();
    uint8_t accept[kNetAcceptBytes];
    if (SendWithin(s, open.data(), open.size(), start) && ReceiveWithin(s, accept, sizeof accept, start) &&
        ParseNetAccept(accept)) {
      inStep = true;
      return kScannerOpen;
    }
  }
  AbandonSocket(s);
  return greeting == HelloBusy ? kScannerBusy : kScannerUnreachable;
}

}  // namespace

int OpenScanner() {
  Lock();
  // A parked channel is the caller's again: the idle timer leaves it alone.
  parked = false;
  const int result = UsingUsb() ? OpenUsb() : OpenNetwork();
  if (channelOpen) lastExchangeMs = NowMs();
  Unlock();
  return result;
}

int CloseScanner() {
  Lock();
  CloseChannel();
  Unlock();
  StopIdleTimer();
  return 1;
}

void ParkScanner() {
  if (parked || !channelOpen) return;
  Lock();
  bool close = !inStep;
  if (!close && channelOpen) {
    parked = true;
    if (!EnsureIdleTimer()) {
      // Without its timer a parked channel could hold the device for good.
      parked = false;
      close = true;
    }
  }
  Unlock();
  if (close) CloseScanner();
}

void ReleaseChannelOnUnload() {
  StopIdleTimer();
  Lock();
  CloseChannel();
  Unlock();
  DeleteCriticalSection(&channelLock.section);
}

int ScannerChannelParked() { return channelOpen && parked ? 1 : 0; }

uint32_t SettleWaitedMs() { return settleWaitedMs; }

int ScannerChannelOpen() { return channelOpen ? 1 : 0; }

int UsbWrite(void* handle, uint32_t length, const uint8_t* bytes) {
  if (!handle) return 0;
  uint32_t done = 0;
  return UsbNodes().write(handle, bytes, length, &done) && done > 0 ? 1 : 0;
}

int UsbRead(void* handle, uint32_t length, uint8_t* buffer) {
  if (!handle) return 0;
  uint32_t done = 0;
  return UsbNodes().read(handle, buffer, length, &done) && done >= length ? 1 : 0;
}

int ResetWritePipe(void* handle) { return handle && UsbNodes().resetPipe(handle, kUsbWriteDataPipe) ? 1 : 0; }

int SendAll(uintptr_t socket, const uint8_t* bytes, size_t length) {
  return SendWithin(SOCKET(socket), bytes, length, GetTickCount());
}

int RecvAll(uintptr_t socket, uint8_t* buffer, size_t length) {
  return ReceiveWithin(SOCKET(socket), buffer, length, GetTickCount());
}

void SetExchangeWaitHook(ExchangeWaitHook hook) { waitHook = hook; }

int ExchangeCancelled() { return exchangeCancelled; }

int SendCommandBlock(const uint8_t* block, size_t length) {
  if (!block || !length) return 0;
  inStep = false;
  lastExchangeMs = NowMs();
  if (UsingUsb()) return UsbWrite(writeNode, uint32_t(length), block);
  if (deviceSocket == INVALID_SOCKET) return 0;
  // A new exchange: its replies share the time-out that starts here.
  exchangeStart = GetTickCount();
  exchangeCancelled = 0;
  blockUnanswered = true;
  return SendWithin(deviceSocket, block, length, exchangeStart);
}

int ReceiveReply(uint8_t* buffer, size_t length) {
  if (!buffer || !length) return 0;
  int got = 0;
  if (UsingUsb()) {
    got = UsbRead(readNode, uint32_t(length), buffer);
  } else if (deviceSocket != INVALID_SOCKET) {
    got = ReceiveWithin(deviceSocket, buffer, length, exchangeStart);
    if (got) blockUnanswered = false;
  }
  inStep = got != 0;
  lastExchangeMs = NowMs();
  return got;
}

}  // namespace hv
