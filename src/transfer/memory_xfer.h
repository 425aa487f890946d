// The memory transfer (DG_IMAGE / DAT_IMAGEMEMXFER): the scan is driven call by call and the
// image handed to the application a strip of whole rows at a time in the buffers it describes.
#pragma once
#include <windows.h>

#include <cstdint>

#include "job/band_processing.h"
#include "twain/twain_types.h"

namespace hv {

// TW_MEMORY.Flags: who owns the buffer, and whether TheMem is a pointer or a global handle.
inline constexpr TW_UINT32 TWMF_APPOWNS = 0x1, TWMF_DSMOWNS = 0x2, TWMF_DSOWNS = 0x4,
                           TWMF_POINTER = 0x8, TWMF_HANDLE = 0x10;

// The most of one application buffer a call fills.
inline constexpr uint32_t kMemXferMaxUsable = 65535;
// The source-owned buffer is this much longer than the usable length it was made for.
inline constexpr uint32_t kSourceBufferSlack = 10;

// What lives between the calls of one image. All zero at load; everything is cleared again when
// the image ends (the source-owned buffer lives in memory_buffer.h and outlives the image).
struct MemTransferState {
  int32_t active;          // the start-up has run: the scan is in the spool and buffers are held
  uint32_t rowsSent;       // rows handed out so far in this image
  HGLOBAL workMemory;      // one band of raw lines (kWorkBufferBytes), locked while held
  uint8_t* work;
  int32_t bandLoaded;      // the work buffer holds lines not yet handed out
  uint32_t bandLinesLeft;
  uint32_t bandOffset;     // byte offset of the next line to hand out
  uint32_t heldLines;      // 1: the band's last line, unfiltered at bandOffset once the band is
                           // out, waits for the next band as the lower neighbour of sharpening
  int32_t sharpenOn;
  int32_t acquisitionOk;
  int32_t direct;          // the strips are banded as the device sends: each band is read from
                           // the device when a call needs it, with no spool
  int32_t deviceDone;      // direct: every raw line is read and the device checked, or the scan
                           // was abandoned
  RotatedImage rotated;    // the whole rotated raw image when a rotation was asked for
  uint32_t callCount;
  uint32_t shownPercent;
  // The geometry the image started with; the calls of an image work from this alone, so a job
  // that someone prepares anew in the middle cannot change the sizes behind the buffers.
  uint32_t lineBytes;      // b: raw bytes per line
  uint32_t rowBytes;       // ImageRowBytes
  uint32_t stride;         // rowBytes rounded up to a multiple of 4
  uint32_t width;          // ImageWidth
  uint32_t height;         // ImageHeight
  uint32_t rawLinesLeft;
  int32_t bitsPerPixel;
  uint16_t rawLineUnit;
};
extern MemTransferState gMemTransfer;

// DAT_IMAGEMEMXFER handler is HandleImageMemXfer (twain/handlers.h).

// Ends an image that is under way as a cancel does (progress closed, buffers and spool freed,
// job flags cleared, dialogs shown again); nothing happens between images. For the places where
// the application leaves a memory transfer before its last strip: MSG_ENDXFER and MSG_RESET of
// DAT_PENDINGXFERS, disable and close.
void EndMemoryTransfer();
// 1 while an image is under way (its first strip was handed out and its last not yet): the
// application is in the middle of the transfer, where no other transfer can start.
int MemoryImageUnderway();

}  // namespace hv
