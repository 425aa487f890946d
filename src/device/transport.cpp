// The scanner channel: the USB node search with its status probe, the TCP connection with its
// greeting, open request and close frame, and the send/receive loops every command uses.
#include <winsock2.h>
#include <windows.h>

#include "device/transport.h"

#include <cstdio>

#include "device/command_blocks.h"
#include "device/device_ids.h"
#include "device/net_frames.h"
#include "device/scanner_commands.h"
#include "device/usb_nodes.h"
#include "settings/scan_settings.h"

namespace hv {

uint32_t socketTimeoutMs = kDefaultSocketTimeoutMs;

namespace {

constexpr int kUsbNodeCount = 15;
constexpr DWORD kSettleDelayMs = 250;

// Transport state: closed at load.
UsbNode writeNode = nullptr;
UsbNode readNode = nullptr;
SOCKET deviceSocket = INVALID_SOCKET;
bool winsockStarted = false;

bool UsingUsb() { return gSettings.useUsb == 1; }

void CloseUsbNodes() {
  if (writeNode) UsbNodes().close(writeNode);
  if (readNode) UsbNodes().close(readNode);
  writeNode = readNode = nullptr;
}

// Drops a socket that never became a usable channel: nothing is sent on it, and it is marked
// invalid before CloseScanner runs so that it is never closed twice.
void AbandonSocket(SOCKET s) {
  closesocket(s);
  deviceSocket = INVALID_SOCKET;
  CloseScanner();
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

// A send or receive on a blocking socket that reports WSAEWOULDBLOCK is repeated; should a
// stack report it forever, the socket time-out still bounds the wait.
bool RetryWouldBlock(DWORD* firstBlock) {
  if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
  DWORD now = GetTickCount();
  if (!*firstBlock) {
    *firstBlock = now | 1;
    return true;
  }
  if (now - *firstBlock > socketTimeoutMs) return false;
  Sleep(1);
  return true;
}

int OpenUsb() {
  uint8_t status = 0;
  // An open channel is proved with a status exchange; a failed one closes it and the search
  // starts over from the first node.
  while (readNode) {
    if (GetStatus(&status)) return kScannerOpen;
    CloseScanner();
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
      CloseScanner();
      continue;
    }
    snprintf(name, sizeof name, "%s\\2", node);
    readNode = UsbNodes().open(name);
    if (!ResetWritePipe(writeNode) && !ResetWritePipe(writeNode)) return kScannerOpen;
    if (GetStatus(&status)) return kScannerOpen;
    CloseScanner();
  }
  return kScannerUnreachable;
}

int OpenNetwork() {
  if (gSettings.autoIp == 0) return kScannerUnreachable;
  if (deviceSocket != INVALID_SOCKET) return kScannerOpen;
  CloseScanner();
  Sleep(kSettleDelayMs);
  if (!EnsureWinsock()) return kScannerUnreachable;

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kScannerUnreachable;
  deviceSocket = s;
  DWORD timeout = socketTimeoutMs;
  for (int option : {SO_SNDTIMEO, SO_RCVTIMEO}) {
    if (setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
      AbandonSocket(s);
      return kScannerUnreachable;
    }
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(ScanPort);
  address.sin_addr.s_addr = htonl(gSettings.autoIp);
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    AbandonSocket(s);
    return kScannerUnreachable;
  }

  uint8_t hello[kNetHelloBytes];
  int greeting = RecvAll(s, hello, sizeof hello) ? ParseNetHello(hello) : HelloBad;
  if (greeting == HelloReady) {
    const auto open = BuildNetOpen();
    uint8_t accept[kNetAcceptBytes];
    if (SendAll(s, open.data(), open.size()) && RecvAll(s, accept, sizeof accept) && ParseNetAccept(accept))
      return kScannerOpen;
  }
  AbandonSocket(s);
  return greeting == HelloBusy ? kScannerBusy : kScannerUnreachable;
}

}  // namespace

int OpenScanner() { return UsingUsb() ? OpenUsb() : OpenNetwork(); }

int CloseScanner() {
  CloseUsbNodes();
  if (deviceSocket != INVALID_SOCKET) {
    Sleep(kSettleDelayMs);
    const auto close = BuildNetClose();
    SendAll(deviceSocket, close.data(), close.size());
    closesocket(deviceSocket);
    deviceSocket = INVALID_SOCKET;
  }
  return 1;
}

int ScannerChannelOpen() { return writeNode || readNode || deviceSocket != INVALID_SOCKET ? 1 : 0; }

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
  size_t total = 0;
  DWORD firstBlock = 0;
  while (total < length) {
    size_t chunk = length - total;
    if (chunk > 0x40000000) chunk = 0x40000000;
    int sent = send(SOCKET(socket), reinterpret_cast<const char*>(bytes + total), int(chunk), 0);
    if (sent == SOCKET_ERROR) {
      if (RetryWouldBlock(&firstBlock)) continue;
      return 0;
    }
    if (sent == 0) return 0;
    total += size_t(sent);
    firstBlock = 0;
  }
  return 1;
}

int RecvAll(uintptr_t socket, uint8_t* buffer, size_t length) {
  size_t total = 0;
  DWORD firstBlock = 0;
  while (total < length) {
    size_t chunk = length - total;
    if (chunk > 0x40000000) chunk = 0x40000000;
    int got = recv(SOCKET(socket), reinterpret_cast<char*>(buffer + total), int(chunk), 0);
    if (got == SOCKET_ERROR) {
      if (RetryWouldBlock(&firstBlock)) continue;
      return 0;
    }
    if (got == 0) return 0;  // the device closed the connection
    total += size_t(got);
    firstBlock = 0;
  }
  return 1;
}

int SendCommandBlock(const uint8_t* block, size_t length) {
  if (!block || !length) return 0;
  if (UsingUsb()) return UsbWrite(writeNode, uint32_t(length), block);
  if (deviceSocket == INVALID_SOCKET) return 0;
  return SendAll(deviceSocket, block, length);
}

int ReceiveReply(uint8_t* buffer, size_t length) {
  if (!buffer || !length) return 0;
  if (UsingUsb()) return UsbRead(readNode, uint32_t(length), buffer);
  if (deviceSocket == INVALID_SOCKET) return 0;
  return RecvAll(deviceSocket, buffer, length);
}

}  // namespace hv
