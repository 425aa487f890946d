// The real USB node layer: the usbscan driver's device nodes reached with CreateFile,
// DeviceIoControl, ReadFile and WriteFile.
#include "device/usb_nodes.h"

#include <windows.h>

#include <cstring>

#include "common/test_seams.h"

namespace hv {
namespace {

// Wraps synchronous Win32 calls in functions that match the UsbNodeLayer signatures and gathers
// them in one constant table. Callers get a table from UsbNodes(): the one set in gTestSeams, or
// this one when none is set. A node is the Win32 handle itself carried as a void pointer, so no
// state is kept per node here.
HANDLE AsHandle(UsbNode node) { return static_cast<HANDLE>(node); }

UsbNode RealOpen(const char* name) {
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
  // CreateFileA reports failure as INVALID_HANDLE_VALUE, which is not null; it is folded into
  // nullptr, the layer's one mark for "not open".
  return h == INVALID_HANDLE_VALUE || h == nullptr ? nullptr : static_cast<UsbNode>(h);
}

int RealGetDescriptor(UsbNode node, uint8_t (&out)[kUsbDescriptorBytes]) {
  std::memset(out, 0, sizeof out);
  DWORD returned = 0;
  return DeviceIoControl(AsHandle(node), kIoctlGetDeviceDescriptor, nullptr, 0, out, sizeof out, &returned,
                         nullptr)
             ? 1
             : 0;
}

int RealResetPipe(UsbNode node, uint32_t pipe) {
  DWORD input = pipe, returned = 0;
  return DeviceIoControl(AsHandle(node), kIoctlResetPipe, &input, sizeof input, nullptr, 0, &returned, nullptr)
             ? 1
             : 0;
}

// The byte count is stored even when ReadFile fails, and a successful read may still be short, so
// the caller has to compare *done with the length it wanted.
int RealRead(UsbNode node, uint8_t* buffer, uint32_t length, uint32_t* done) {
  DWORD got = 0;
  BOOL ok = ReadFile(AsHandle(node), buffer, length, &got, nullptr);
  *done = got;
  return ok ? 1 : 0;
}

int RealWrite(UsbNode node, const uint8_t* bytes, uint32_t length, uint32_t* done) {
  DWORD put = 0;
  BOOL ok = WriteFile(AsHandle(node), bytes, length, &put, nullptr);
  *done = put;
  return ok ? 1 : 0;
}

void RealClose(UsbNode node) { CloseHandle(AsHandle(node)); }

constexpr UsbNodeLayer kRealLayer = {RealOpen, RealGetDescriptor, RealResetPipe, RealRead, RealWrite, RealClose};


}  // namespace

const UsbNodeLayer& UsbNodes() { return gTestSeams.usbNodes ? *gTestSeams.usbNodes : kRealLayer; }
void SetUsbNodeLayer(const UsbNodeLayer* layer) { gTestSeams.usbNodes = layer; }
const UsbNodeLayer& RealUsbNodeLayer() { return kRealLayer; }

}  // namespace hv
