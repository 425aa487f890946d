// Global memory, files and GDI around the adjustment core.
#include "adjust/thumbnails.h"

#include <cstdio>
#include <cstring>

#include "adjust/dither.h"
#include "adjust/prescan_image.h"
#include "common/dib.h"
#include "common/global_block.h"
#include "common/win32_file.h"
#include "device/device_facts.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "ui/gdi_guards.h"
#include "ui/message_box.h"

namespace hv {

// Holds the global-memory blocks of the adjustment thumbnails and connects the adjustment code
// with the prescan file, GDI and the current settings. LoadThumbnail reads the file, builds a
// bitmap and stores it in gThumbnails, as the preview or as the tools' before, working and
// pristine copies. ResetWorkingThumbnail refreshes working from pristine, and PaintThumbnail draws
// a block directly, with its palette or through a dithered copy. A load frees the blocks it
// replaces, so a handle copied out of gThumbnails must not be used after it.
ToolThumbnails gThumbnails;

namespace {

// Takes the handle by reference and clears it, so freeing the same member twice does nothing the
// second time.
void FreeBlock(HGLOBAL& m) {
  if (m) GlobalFree(m);
  m = nullptr;
}

}  // namespace

int CurrentImageKind() { return ModeClass(gSettings.scanMode); }

// The bank is picked at the moment of the call; a reference kept across a change of scan mode
// still names the old kind's bank.
ToneLut& ModeToneLut() { return gAdjust.banks[CurrentImageKind()]; }

void BuildToneLut(ToneLut& scratch, ToneLut& lut) {
  BuildToneLut(gAdjust, CurrentImageKind(), gThumbnails.adjustmentTool, scratch, lut);
}

int ApplyAdjustments(uint8_t* dib, size_t bytes, const ToneLut& lut) {
  if (!dib || bytes < kDibHeaderBytes) return 0;
  const DibHeader h = LoadDibHeader(dib);
  // A width of 0 or less is passed as 0, so that a negative one does not turn into a huge unsigned
  // width.
  const uint32_t stride = DibStride(h.bitCount, h.width > 0 ? uint32_t(h.width) : 0);
  GlobalBlock scratch, context;
  SharpenFilter filter{};
  // Sharpening needs both buffers. If either allocation fails the filter stays empty, a null
  // pointer is passed on, and the tone and hue stages run without sharpening. The filter only
  // points into the two blocks, so they must outlive the call below.
  if (gSettings.sharp != 0 && stride && scratch.Alloc(ThumbnailScratchBytes(stride)) && context.Alloc(stride))
    filter = {{scratch.data, ThumbnailScratchBytes(stride)}, {context.data, stride}, 0};
  const ThumbnailAdjustments adj = {gSettings.sharp, gAdjust.hueSat[0], gThumbnails.adjustmentTool};
  return hv::ApplyAdjustments({dib, bytes}, lut, adj, filter.scratch.empty() ? nullptr : &filter);
}

// ---- Prescan file -----------------------------------------------------------------------------

int ReadPrescanFile(PrescanFile* out) {
  *out = PrescanFile{};
  char path[kPathSize + 16];
  if (!TempFilePath(path, sizeof path, gDevice.prescanFileName)) return 0;
  FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return 0;
  uint8_t header[kPrescanHeaderBytes];
  DWORD got = 0;
  PrescanHeader h;
  // ReadFile also succeeds at the end of a file with fewer bytes than asked for, so the count is
  // compared as well.
  if (!ReadFile(file.h, header, sizeof header, &got, nullptr) || got != sizeof header ||
      !ParsePrescanHeader(header, &h))
    return 0;
  // The size comes from the file itself, so it is computed only after the header has passed its
  // limits.
  const size_t data = PrescanDataBytes(h);  // at most 850 x 585 x 3
  GlobalBlock block;
  if (!block.Alloc(kPrescanHeaderBytes + data)) return 0;
  memcpy(block.data, header, sizeof header);
  if (!ReadFile(file.h, block.data + kPrescanHeaderBytes, DWORD(data), &got, nullptr) || got != data) return 0;
  out->bytes = uint32_t(kPrescanHeaderBytes + data);
  out->data = block.data;
  block.data = nullptr;  // stays locked for the caller
  out->memory = block.memory;
  // With both members cleared, the block no longer owns the memory; from here FreePrescanFile has
  // to unlock and free it.
  block.memory = nullptr;
  return 1;
}

// Accepts an empty PrescanFile, and resetting the struct makes a second call harmless.
void FreePrescanFile(PrescanFile* file) {
  if (file->data) GlobalUnlock(file->memory);
  if (file->memory) GlobalFree(file->memory);
  *file = PrescanFile{};
}

// ---- Thumbnails -------------------------------------------------------------------------------

int LoadThumbnail(const RECT& rect, ThumbnailSize* size, int purpose) {
  PrescanFile file;
  if (!ReadPrescanFile(&file)) return 0;
  ThumbnailPlan plan;
  const int kind = CurrentImageKind();
  int ok = PlanThumbnail({file.data, file.bytes}, rect.right - rect.left, rect.bottom - rect.top, kind, &plan);
  GlobalBlock first;
  if (ok) ok = first.Alloc(plan.dibBytes);
  if (ok) {
    std::span<const uint8_t> data(file.data + kPrescanHeaderBytes, file.bytes - kPrescanHeaderBytes);
    ok = FillThumbnail(plan, data, gSettings.xResolution, {first.data, plan.dibBytes});
  }
  if (ok && purpose == kThumbnailTool) {
    // Both copies are allocated before the old set is freed, so when memory runs out the tool
    // keeps its previous three bitmaps.
    GlobalBlock working, pristine;
    ok = working.Alloc(plan.dibBytes) && pristine.Alloc(plan.dibBytes);
    if (ok) {
      memcpy(working.data, first.data, plan.dibBytes);
      memcpy(pristine.data, first.data, plan.dibBytes);
      FreeToolThumbnails();
      gThumbnails.working = working.Release();
      gThumbnails.pristine = pristine.Release();
      gThumbnails.before = first.Release();
    }
  } else if (ok) {
    FreeBlock(gThumbnails.preview);
    gThumbnails.preview = first.Release();
  }
  // Reached on success and failure alike once the file has been read, so the later steps record
  // their outcome in ok and do not return early.
  FreePrescanFile(&file);
  if (!ok) return 0;
  gThumbnails.bytes = plan.dibBytes;
  *size = plan.size;
  return 1;
}

// The preview is left alone; LoadThumbnail replaces that one by itself.
void FreeToolThumbnails() {
  FreeBlock(gThumbnails.before);
  FreeBlock(gThumbnails.working);
  FreeBlock(gThumbnails.pristine);
}

void ResetWorkingThumbnail() {
  GlobalLockScope from(gThumbnails.pristine), to(gThumbnails.working);
  // The byte count belongs to the latest load of either purpose, so both blocks are measured
  // against it before the copy.
  if (from.data && to.data && from.Size() >= gThumbnails.bytes && to.Size() >= gThumbnails.bytes)
    memcpy(to.data, from.data, gThumbnails.bytes);
}

// The caller deletes the result unless it is the stock palette, which is returned for a bitmap
// that is not 8-bit or names no colours. The table is read straight after the header, so dib must
// be long enough to hold it.
HPALETTE CreateDibPalette(const uint8_t* dib) {
  const DibHeader h = LoadDibHeader(dib);
  if (h.clrUsed == 0 || h.bitCount != 8) return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  const uint32_t count = h.clrUsed > 256 ? 256 : h.clrUsed;
  // LOGPALETTE declares a single entry, so a byte block provides the room: 4 bytes of header and
  // 256 entries of 4 bytes.
  uint8_t block[4 + 4 * 256] = {};
  auto* pal = reinterpret_cast<LOGPALETTE*>(block);
  pal->palVersion = 0x300;
  pal->palNumEntries = WORD(count);
  const uint8_t* table = dib + kDibHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    // The bitmap's table is ordered blue, green, red while palette entries start with red, hence
    // the reversed offsets.
    pal->palPalEntry[i].peRed = table[4 * i + 2];
    pal->palPalEntry[i].peGreen = table[4 * i + 1];
    pal->palPalEntry[i].peBlue = table[4 * i];
    pal->palPalEntry[i].peFlags = 0;
  }
  return CreatePalette(pal);
}

namespace {

void DrawBits(HDC dc, const uint8_t* header, const uint8_t* bits, ThumbnailSize size, const uint8_t* paletteDib) {
  const DibHeader h = LoadDibHeader(header);
  HPALETTE palette = paletteDib ? CreateDibPalette(paletteDib) : nullptr;
  HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  // The thumbnail is 4 pixels smaller than its rectangle each way, so drawing at (2, 2) leaves an
  // even border: a width of 104 gives 100 pixels, from x = 2 to 101.
  StretchDIBits(dc, 2, 2, size.width, size.height, 0, 0, h.width, h.height, bits,
                reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
  // The old palette goes back first, because a palette should not be deleted while a device
  // context still has it selected.
  if (old) SelectPalette(dc, old, FALSE);
  if (palette && palette != GetStockObject(DEFAULT_PALETTE)) DeleteObject(palette);
}

}  // namespace

void PaintThumbnail(HWND dialog, int controlId, HGLOBAL dib, ThumbnailSize size) {
  HWND control = GetDlgItem(dialog, controlId);
  GlobalLockScope lock(dib);
  if (!control || !lock.data || lock.Size() < kDibHeaderBytes) return;
  const DibHeader h = LoadDibHeader(lock.data);
  const size_t offset = kDibHeaderBytes + (h.bitCount == 8 ? kDibPaletteBytes : 0);
  // The paths below read sizeImage bytes from offset on, so the block must really hold them. Only
  // bottom-up bitmaps, with a positive height, are drawn.
  if (h.width <= 0 || h.height <= 0 || lock.Size() < offset + size_t(h.sizeImage)) return;
  WindowDc paint(control);
  if (!paint.dc) return;
  HDC dc = paint.dc;
  switch (ChoosePaintPath(h.bitCount, gThumbnails.displayBitsPerPixel, CurrentImageKind())) {
    case kPaintWithPalette: DrawBits(dc, lock.data, lock.data + offset, size, lock.data); break;
    case kPaintDirect: DrawBits(dc, lock.data, lock.data + offset, size, nullptr); break;
    case kPaintDithered: {
      GlobalBlock copy;
      if (!copy.Alloc(size_t(h.sizeImage) + 4)) break;  // no memory: the thumbnail stays unpainted
      // The dither overwrites its pixels with palette indices, so it works on a copy and the
      // thumbnail stays 24-bit for later adjustments and paints.
      memcpy(copy.data, lock.data + offset, h.sizeImage);
      if (!DitherInPlace({lock.data, kDibHeaderBytes}, {copy.data, h.sizeImage}, 0)) break;
      uint8_t header[kDibHeaderBytes + kDibPaletteBytes];
      // The copy now holds 8-bit indices, so the thumbnail's own header no longer describes it;
      // the new one serves both as bitmap info and as the source of the palette.
      DitheredPaintHeader(uint16_t(h.width), uint16_t(h.height), header);
      DrawBits(dc, header, copy.data, size, header);
      break;
    }
  }
}

int RealizeThumbnailPalette(HWND window) {
  // Asks about a 24-bit bitmap, the depth that can need the colour cube; for other paint paths
  // there is nothing to realize here.
  if (ChoosePaintPath(24, gThumbnails.displayBitsPerPixel, CurrentImageKind()) != kPaintDithered) return 0;
  uint8_t header[kDibHeaderBytes + kDibPaletteBytes];
  // Only the colour table of this header is used, so a size of 1 x 1 is enough.
  DitheredPaintHeader(1, 1, header);
  GdiObject palette(CreateDibPalette(header));
  WindowDc w(window);
  if (!palette.object || !w.dc) return 0;
  HPALETTE old = SelectPalette(w.dc, static_cast<HPALETTE>(palette.object), FALSE);
  const int mapped = int(RealizePalette(w.dc));
  if (old) SelectPalette(w.dc, old, FALSE);
  return mapped;
}

// The caller owns the returned block; nullptr means that the layout was refused or memory ran out.
HGLOBAL CreateStripBitmap(int is8bit, int width) {
  uint32_t bytes;
  if (!StripBitmapBytes(is8bit, width, &bytes)) return nullptr;
  GlobalBlock block;
  if (!block.Alloc(bytes)) return nullptr;
  FillStripBitmap(is8bit, width, {block.data, bytes});
  return block.Release();
}

// ---- Palette reduction bitmaps ----------------------------------------------------------------

int CreateBitmap(int32_t width, int32_t height, int kind, BitmapDescriptor* out) {
  *out = BitmapDescriptor{};
  BitmapLayout l;
  if (!BitmapLayoutOf(width, height, kind, &l)) return 0;
  GlobalBlock header, pixels;
  // When the second allocation fails, the first block is still owned by its local object and is
  // released on return.
  if (!header.Alloc(l.headerBytes) || !pixels.Alloc(l.pixelBytes)) return 0;
  WriteBitmapHeader({header.data, l.headerBytes}, width, height, l);
  out->header = header.data;
  out->pixels = pixels.data;
  out->headerMemory = header.memory;
  out->pixelMemory = pixels.memory;
  out->headerBytes = l.headerBytes;
  out->pixelBytes = l.pixelBytes;
  header.memory = pixels.memory = nullptr;  // locked, now the descriptor's
  header.data = pixels.data = nullptr;
  return 1;
}

// Unlocks only what has a pointer and frees only what has a handle, so an empty descriptor is
// accepted too.
void FreeBitmap(BitmapDescriptor* b) {
  if (b->header) GlobalUnlock(b->headerMemory);
  if (b->pixels) GlobalUnlock(b->pixelMemory);
  if (b->headerMemory) GlobalFree(b->headerMemory);
  if (b->pixelMemory) GlobalFree(b->pixelMemory);
  *b = BitmapDescriptor{};
}

int ConvertTo8Bit(const uint8_t* header, const uint8_t* pixels, size_t pixelBytes, BitmapDescriptor* out) {
  *out = BitmapDescriptor{};
  BitmapLayout l;
  std::span<const uint8_t> h(header, kDibHeaderBytes);
  if (!ConvertTo8BitLayout(h, &l)) return 0;
  const DibHeader src = LoadDibHeader(header);
  // The new width is the source width rounded up to a multiple of 4, 30 becoming 32, which must
  // agree with the layout that ConvertTo8BitInto expects to fill.
  if (!CreateBitmap(int32_t(DibStride(8, uint32_t(src.width))), src.height, 2, out)) return 0;
  if (!ConvertTo8BitInto(h, {pixels, pixelBytes}, {out->header, out->headerBytes}, {out->pixels, out->pixelBytes})) {
    FreeBitmap(out);
    return 0;
  }
  return 1;
}

// ---- Auto tone tables -------------------------------------------------------------------------

void AutoToneTables() {
  PrescanFile file;
  // The result is ignored on purpose of the fallback: a failed read leaves an empty file, for
  // which ComputeAutoTone starts from points 240 and 8.
  ReadPrescanFile(&file);
  AutoTone tone;
  ComputeAutoTone({file.data, file.bytes}, CurrentImageKind(), &tone);
  FreePrescanFile(&file);
  ApplyAutoTone(tone, CurrentImageKind(), gAdjust);
}

// ---- Number boxes -----------------------------------------------------------------------------

int ValidateNumberField(HWND dialog, int editId, int32_t low, int32_t high, void (*clampAndShow)()) {
  HWND edit = GetDlgItem(dialog, editId);
  // The text checked is gThumbnails.numberText, not the box's own content, so it must hold the
  // box's text before this call.
  const NumberFieldCheck c = CheckNumberField(gThumbnails.numberText, low, high);
  if (c.result == kNumberValid) return 1;
  if (c.result == kNumberBadChar) {
    MessageBeep(MB_OK);
    // The box gets the repaired text: "12a4" becomes "12" and "x12" becomes "012".
    SetWindowTextA(edit, c.text);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return 0;
  }
  // Starts empty, so if the string cannot be loaded the warning still shows the range.
  char prefix[64] = "";
  LoadStringA(TextModule(), ids::kIllegalNumber, prefix, sizeof prefix);
  char text[96];
  NumberWarningText(prefix, low, high, text, sizeof text);
  MessageBoxA(edit, text, kMessageCaption, MB_OK | MB_ICONWARNING);
  // Runs before the selection is set, because rewriting the box's text would discard a selection
  // made earlier.
  if (clampAndShow) clampAndShow();
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  return 0;
}

}  // namespace hv
