// Band processing: from the spooled raw lines of a started scan to finished image lines in an
// output file, band by band (plane interleave, rotation, sharpening, tone tables, hue and
// saturation, inversion, cropping), and the stages the memory transfer runs in its own loop.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "pipeline/sharpen_lines.h"

namespace hv {

inline constexpr uint32_t kWorkBufferBytes = 0x160000;
inline constexpr uint32_t kWorkBufferUsable = kWorkBufferBytes - 131072;
inline constexpr uint32_t kColourReadOffset = 65000;
// One strip of raw lines on its way into the rotator (its interleaved form; colour lines are
// read as planes into a second strip behind it). Tall strips let the rotator fill blocks of
// destination rows in cache instead of touching every row for a few lines.
inline constexpr uint32_t kRotationStripBytes = 2u << 20;
inline constexpr uint32_t kSharpenScratchBytes = 65536;

inline constexpr int kBandFinal = 0;
inline constexpr int kBandPrescan = 1;

// ProcessBands results.
inline constexpr int kBandsNoMemory = 0;  // no work buffer (435 shown)
inline constexpr int kBandsDone = 1;      // every line written
inline constexpr int kBandsFailed = 2;    // failed or cancelled

// The pixel rows of a DIB the caller allocated before the scan: finished rows go there as the
// bands complete (bottom-up, each padded to `stride`, colour as blue-green-red) instead of
// into the output file, so that little is left to do after the device's last byte. `filled`
// tells whether they did: a page that had to go the sequential way (a rotation, a set-up that
// failed) leaves it false and its rows in the output file as ever.
struct DibRows {
  uint8_t* pixels;
  size_t bytes;
  uint32_t stride;
  uint32_t rowBytes;
  uint32_t height;
  bool blueFirst;
  bool filled;
};

// Another place than the output file for the finished rows of a page banded while the device
// sends (the file a file transfer writes): `put` takes `count` rows of `rowBytes` each, the top
// one first, that begin at image row `first`; false when they could not be stored (the last
// error tells why). `filled` as for DibRows. It is called on the spool writer's thread and must
// show nothing. A put that failed fails the page without a message (`failed` set): the target's
// owner tells of it as of any failure of its own.
struct RowTarget {
  bool (*put)(void* context, const uint8_t* rows, uint32_t count, uint32_t first);
  void* context;
  uint32_t rowBytes;
  uint32_t height;
  bool filled;
  bool failed;
};

// Whether a final page of the job's geometry is banded while the device sends, with its rows
// put into `dib` or `target` (whichever is given, shaped as the image): then the page needs
// neither the spool nor the output file.
bool BandsGoDirect(const DibRows* dib, const RowTarget* target);

// Acquires the started scan, checks the device, rotates when asked (final scan only) and
// writes the finished lines to `output` from byte `offset` on, or into `dib` or `target` when
// one is given and the page is banded while the device sends. A page banded while the device
// sends needs no spool: its raw lines go straight into the bands; the others are spooled first.
// kind: kBandFinal or kBandPrescan. The spool is discarded on every path. `output` may be
// INVALID_HANDLE_VALUE only when BandsGoDirect(dib, target).
int ProcessBands(int kind, HANDLE output, uint32_t offset, DibRows* dib = nullptr, RowTarget* target = nullptr);
// What follows the acquisition and the device check: rotation, the band loop and the clean-up.
// acquired: whether the spool holds every raw line.
int ProcessSpooledBands(int kind, HANDLE output, uint32_t offset, int acquired);

// The scratch and context buffers of SharpenLines, for lines of up to lineBytes bytes, and the
// first-chunk flag. 1 when both were obtained.
int AcquireSharpenBuffers(uint32_t lineBytes);
void ReleaseSharpenBuffers();
// Clears the first-chunk flag: the next call starts an image.
void ResetSharpenImage();

// Filters `lines` lines of `image` in place with the level of the `sharp` setting. Every line
// is filtered from its unfiltered neighbours; above the first line of an image is that line
// itself, above the first line of a later call the previous call's last line, and below the
// last line of each call that line itself. 1 when filtered; 0 (nothing changed) without
// buffers, for a bad form or a buffer too short for the lines.
// holdLast: more lines follow and the last line comes again first in the next call (see
// SharpenLinesWith), so band after band filters as the whole page would.
int SharpenLines(std::span<uint8_t> image, uint32_t lines, int form, uint32_t pixels, bool holdLast = false);
// The same with the level and the scan's mode class given.
int SharpenLinesAt(std::span<uint8_t> image, uint32_t lines, int form, uint32_t pixels, int32_t level,
                   int modeClass, bool holdLast = false);

// The whole rotated raw image and how far band reading has come in it.
struct RotatedImage {
  HGLOBAL memory;
  uint8_t* data;
  uint32_t bytes;
  uint32_t start;  // where the used part begins (after a left rotation's skipped rows)
  uint32_t pos;    // bytes of the used part already read
};

// Rotates the spooled raw image by the `rotation` setting (1 right, 2 left), discards the spool
// and swaps the job geometry to the rotated image. 1 done; 0 failed (the spool is discarded,
// *out holds nothing; a message was shown when memory or the size was the cause).
int RotateSpooledImage(RotatedImage* out);
void FreeRotatedImage(RotatedImage* image);

// Fills the start of `work` with the next `lines` raw lines, from the rotated image when one is
// given, else from the spool (colour lines converted to interleaved pixels). 1 when all came.
int LoadBandLines(std::span<uint8_t> work, uint32_t lines, RotatedImage* rotated);
// The same placed from line `firstLine` of the work buffer on (lines held from the band before
// stay in front of it).
int LoadBandLinesAt(std::span<uint8_t> work, uint32_t firstLine, uint32_t lines, RotatedImage* rotated);
// The same with the raw lines read by `read` (bytes into `to`; false when they did not all
// come) in place of the spool: the lines of a page that is banded as the device sends them.
int LoadBandLinesWith(std::span<uint8_t> work, uint32_t firstLine, uint32_t lines,
                      bool (*read)(void* context, uint8_t* to, uint32_t bytes), void* context);
// The tone stage of `lines` consecutive raw lines (b bytes each) by the job's class: colour
// tone tables and hue/saturation for a final scan, the grey table, or inverted bi-level bytes.
void ToneBandLines(std::span<uint8_t> lines, uint32_t count, int kind);
// Packs `count` lines of b bytes into rows of ImageRowBytes, in place; a row longer than the
// raw line ends in zero bytes. `work` must hold count x max(b, ImageRowBytes) bytes.
void CropBandLines(std::span<uint8_t> work, uint32_t count);
// Lines of one band: the most whose raw and cropped forms both fit the work buffer's usable part.
uint32_t BandLines();

}  // namespace hv
