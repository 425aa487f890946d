// The Win32 side of the adjustment previews: the tone LUT of the current mode, thumbnails read
// from the prescan file into movable global memory, their painting (also through the colour
// cube on 256-colour displays), the strip and dither bitmaps, the Auto mode's tone tables and
// the number box check. The arithmetic is the core's (tone_stages.h, thumbnail_image.h,
// dither.h, prescan_image.h, number_field.h).
#pragma once
#include <windows.h>

#include <cstdint>

#include "adjust/number_field.h"
#include "adjust/thumbnail_image.h"
#include "adjust/tone_stages.h"

namespace hv {


// The image kind of the current scan mode and its tone bank.
int CurrentImageKind();
ToneLut& ModeToneLut();

// BuildToneLut for the current mode and open tool.
void BuildToneLut(ToneLut& scratch, ToneLut& lut);

// ApplyAdjustments to a locked thumbnail block of `bytes` bytes with the current sharpness,
// master Hue/Saturation and open tool; sharpening is skipped when its buffers cannot be had.
int ApplyAdjustments(uint8_t* dib, size_t bytes, const ToneLut& lut);

// The thumbnails: one for the preview (purpose 0, freed by the caller with GlobalFree) or the
// three of a tool dialog (purpose 1).
inline constexpr int kThumbnailPreview = 0;
inline constexpr int kThumbnailTool = 1;
// With them, what the builds and the tools' number boxes share.
struct ToolThumbnails {
  HGLOBAL preview, before, working, pristine;
  uint32_t bytes;  // of each block
  // The tool whose adjustment the next build and application leave out (AdjustmentTool).
  int32_t adjustmentTool = kToolNone;
  // Bits per pixel of the display, recorded when the scan dialog opens.
  int displayBitsPerPixel = 24;
  // The scratch table of every build.
  ToneLut scratchLut;
  // The text read from a tool's edit box, at most 4 characters.
  char numberText[kNumberFieldChars + 1];
};
extern ToolThumbnails gThumbnails;

// Builds the thumbnail(s) of the prescan file fitted to rect, fills size. 1 done; 0 (nothing
// allocated) for a missing or unusable prescan file or too little memory.
int LoadThumbnail(const RECT& rect, ThumbnailSize* size, int purpose);
void FreeToolThumbnails();
// Copies pristine over working (the start of every refresh).
void ResetWorkingThumbnail();

// Paints dib 1:1 at (2, 2) of the control, through its palette, directly or dithered.
void PaintThumbnail(HWND dialog, int controlId, HGLOBAL dib, ThumbnailSize size);
// A logical palette from an 8-bit bitmap's colour table (the stock palette when it uses none).
HPALETTE CreateDibPalette(const uint8_t* dib);
// On a display of 256 colours or fewer, the colour cube the colour thumbnails are dithered to,
// realised for window (in the foreground when window is the active one, else in the
// background): the number of its entries mapped into the system palette; 0 when the thumbnails
// of the current kind are drawn without a palette of their own.
int RealizeThumbnailPalette(HWND window);
// The one-row strip bitmap of the tools, zeroed movable memory, unlocked; nullptr when short.
HGLOBAL CreateStripBitmap(int is8bit, int width);

// Bitmaps of the palette reduction: a header block and a pixel block, both locked.
struct BitmapDescriptor {
  HGLOBAL headerMemory, pixelMemory;
  uint8_t* header;
  uint8_t* pixels;
  uint32_t headerBytes, pixelBytes;
};
int CreateBitmap(int32_t width, int32_t height, int kind, BitmapDescriptor* out);
void FreeBitmap(BitmapDescriptor* bitmap);
// The 8-bit dithered bitmap of a 24-bit bottom-up one. 1 done.
int ConvertTo8Bit(const uint8_t* header, const uint8_t* pixels, size_t pixelBytes, BitmapDescriptor* out);

// Reads the prescan file (header and the data it announces) into a locked global block.
// 1 with the block; 0 when there is no usable file.
struct PrescanFile {
  HGLOBAL memory;
  uint8_t* data;
  uint32_t bytes;
};
int ReadPrescanFile(PrescanFile* out);
void FreePrescanFile(PrescanFile* file);

// AutoToneTables: the Auto mode's tables of the current kind and saturation +10.
void AutoToneTables();

// Checks gThumbnails.numberText for the edit box; see number_field.h. 1 when valid.
int ValidateNumberField(HWND dialog, int editId, int32_t low, int32_t high, void (*clampAndShow)());

}  // namespace hv
