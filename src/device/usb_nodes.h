// The still-image driver's USB device nodes as a small table of operations, so the transport
// can be driven by a simulated node set in tests; the real table calls the usbscan interface.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hv {

// An open node pipe; nullptr is "not open".
using UsbNode = void*;

inline constexpr size_t kUsbDescriptorBytes = 8;  // vendor, product, bcdDevice, language (LE16 each)
inline constexpr uint32_t kUsbWriteDataPipe = 2;   // IOCTL_RESET_PIPE's selector of the write pipe
inline constexpr uint32_t kIoctlGetDeviceDescriptor = 0x80002018;
inline constexpr uint32_t kIoctlResetPipe = 0x8000201C;

struct UsbNodeLayer {
  // Opens a pipe by its full name (e.g. "\\.\Usbscan3\0"); nullptr when it cannot.
  UsbNode (*open)(const char* name);
  // 1 when the query went through; `out` was cleared first, so bytes it did not fill read 0.
  int (*getDescriptor)(UsbNode node, uint8_t (&out)[kUsbDescriptorBytes]);
  int (*resetPipe)(UsbNode node, uint32_t pipe);
  // One transfer call each; *done receives the bytes moved. 1 when the call succeeded.
  int (*read)(UsbNode node, uint8_t* buffer, uint32_t length, uint32_t* done);
  int (*write)(UsbNode node, const uint8_t* bytes, uint32_t length, uint32_t* done);
  void (*close)(UsbNode node);
};

// The layer in use: the usbscan nodes unless a test installed its own.
const UsbNodeLayer& UsbNodes();
// Installs a layer (nullptr puts the real one back); a test seam (common/test_seams.h). The transport's handles belong to the
// layer that opened them: close the channel before switching.
void SetUsbNodeLayer(const UsbNodeLayer* layer);
const UsbNodeLayer& RealUsbNodeLayer();

}  // namespace hv
