// Band processing of a scan and its stages: the spooled raw image is worked through in bands of
// the work buffer, each band converted, filtered, tone-mapped, cropped and appended to the
// output file; a rotation first turns the whole raw image around in memory.
#include "job/band_processing.h"

#include <cstring>

#include "adjust/adjustment_state.h"
#include "common/checked_math.h"
#include "common/global_block.h"
#include "common/win32_file.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "job/spool.h"
#include "pipeline/line_kernels.h"
#include "pipeline/rotate.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "ui/fault_report.h"
#include "ui/progress.h"

namespace hv {

namespace {

struct SharpenState {
  GlobalBlock scratch;
  GlobalBlock context;  // the last unfiltered line of the previous chunk
  int firstChunkDone;
};
SharpenState sharpen;

int JobClass() {
  switch (gScanJob.geometry.bitsPerPixel) {
    case 24: return 0;
    case 8: return 1;
    default: return 2;
  }
}

bool IsIdentity(const uint8_t (&table)[256]) {
  for (int i = 0; i < 256; ++i)
    if (table[i] != i) return false;
  return true;
}

}  // namespace

// ---- SharpenLines ---------------------------------------------------------------------------

int AcquireSharpenBuffers(uint32_t lineBytes) {
  ReleaseSharpenBuffers();
  uint32_t three = 0;
  if (lineBytes == 0 || !MulU32(3, lineBytes, &three)) return 0;
  // The scratch holds a chunk with the line above and below it: at least three lines.
  if (!sharpen.scratch.Alloc(three > kSharpenScratchBytes ? three : kSharpenScratchBytes) ||
      !sharpen.context.Alloc(three)) {
    ReleaseSharpenBuffers();
    return 0;
  }
  sharpen.firstChunkDone = 0;
  return 1;
}

void ReleaseSharpenBuffers() {
  sharpen.scratch.Free();
  sharpen.context.Free();
}

void ResetSharpenImage() { sharpen.firstChunkDone = 0; }

int SharpenLinesAt(std::span<uint8_t> image, uint32_t lines, int form, uint32_t pixels, int32_t level,
                   int modeClass, bool holdLast) {
  if (!sharpen.scratch.data) return 0;
  SharpenFilter filter{sharpen.scratch.Span(), sharpen.context.Span(), sharpen.firstChunkDone};
  int done = SharpenLinesWith(filter, image, lines, form, pixels, level, modeClass, holdLast);
  sharpen.firstChunkDone = filter.firstChunkDone;
  return done;
}

int SharpenLines(std::span<uint8_t> image, uint32_t lines, int form, uint32_t pixels, bool holdLast) {
  return SharpenLinesAt(image, lines, form, pixels, gSettings.sharp, ModeClass(gSettings.scanMode), holdLast);
}

// ---- Rotation ---------------------------------------------------------------------------------

void FreeRotatedImage(RotatedImage* image) {
  if (!image) return;
  if (image->data) GlobalUnlock(image->memory);
  if (image->memory) GlobalFree(image->memory);
  *image = RotatedImage{};
}

namespace {

// Colour lines of a strip arrive as three planes; the rotator takes interleaved pixels.
void InterleaveLines(uint8_t* dst, const uint8_t* src, uint32_t lines, uint32_t unit) {
  const size_t b = 3 * size_t(unit);
  for (uint32_t k = 0; k < lines; ++k) {
    uint8_t* d = dst + k * b;
    const uint8_t* p = src + k * b;
    for (int c = 0; c < 3; ++c)
      InterleavePlane(std::span<uint8_t>(d + c, b - c), std::span<const uint8_t>(p + c * size_t(unit), unit),
                      unit);
  }
}

}  // namespace

int RotateSpooledImage(RotatedImage* out) {
  *out = RotatedImage{};
  const int rotation = gSettings.rotation;
  const int bpp = gScanJob.geometry.bitsPerPixel;
  const uint32_t b = RawBytesPerLine();
  const uint32_t rawLines = gScanJob.geometry.rawLines;
  RotatedShape shape{};
  uint32_t skipRows = 0;
  int ok = RotateShape(b, rawLines, bpp, &shape) && b > 0 && b <= 65535;
  if (ok && rotation == 2) ok = RotateLeftSkip(gScanJob.geometry.rawLineUnit, uint32_t(gScanJob.geometry.imageWidth), bpp, &skipRows);
  // The rotated rows must fit the record: 3 x lines for colour in 16 bits.
  uint32_t rowBytes = bpp == 24 ? 3u * uint32_t(gScanJob.geometry.imageHeight)
                    : bpp == 8  ? uint32_t(gScanJob.geometry.imageHeight)
                                : (uint32_t(gScanJob.geometry.imageHeight) + 7) / 8;
  if (!ok || rowBytes > 0xFFFF || gScanJob.geometry.imageWidth <= 0 || uint32_t(gScanJob.geometry.imageWidth) + skipRows > shape.rows) {
    DiscardSpool();
    ReportStatus(StatusTooLarge);
    return 0;
  }
  uint32_t strip = kRotationStripBytes / b;
  if (strip > 8) strip -= strip % 8;
  const size_t stripBytes = size_t(strip) * b;
  GlobalBlock image, input;
  if (!image.Alloc(shape.imageBytes) || !input.Alloc(bpp == 24 ? 2 * stripBytes : stripBytes)) {
    image.Free();
    input.Free();
    DiscardSpool();
    ReportStatus(StatusNoMemory);
    return 0;
  }
  bool good = true;
  for (uint32_t first = 0; good && first < rawLines;) {
    uint32_t lines = rawLines - first < strip ? rawLines - first : strip;
    uint32_t bytes = lines * b;
    uint32_t got = 0;
    uint8_t* at = bpp == 24 ? input.data + stripBytes : input.data;
    good = ReadSpool(at, bytes, &got) && got == bytes;
    if (!good) break;
    if (bpp == 24) InterleaveLines(input.data, at, lines, gScanJob.geometry.rawLineUnit);
    std::span<const uint8_t> lineSpan(input.data, bytes);
    good = (rotation == 2 ? RotateLeft(image.Span(), lineSpan, b, lines, rawLines, first, bpp)
                          : RotateRight(image.Span(), lineSpan, b, lines, rawLines, first, bpp)) != 0;
    first += lines;
  }
  input.Free();
  DiscardSpool();
  if (!good) {
    image.Free();
    return 0;
  }
  out->memory = image.memory;
  out->data = image.data;
  out->bytes = uint32_t(image.bytes);
  image.Disown();
  out->start = skipRows * shape.rowBytes;
  out->pos = 0;

  // The job now describes the rotated image.
  const int32_t oldImageWidth = gScanJob.geometry.imageWidth;
  gScanJob.geometry.imageWidth = int32_t(rawLines);
  gScanJob.geometry.imageHeight = oldImageWidth;
  gScanJob.geometry.rawLines = uint16_t(oldImageWidth);
  gScanJob.geometry.rawLinesLeft = oldImageWidth;
  gScanJob.geometry.rawLineUnit = uint16_t(bpp == 1 ? (rawLines + 7) / 8 : rawLines);
  gScanJob.geometry.imageRowBytes = uint16_t(rowBytes);
  return 1;
}

// ---- Band stages ------------------------------------------------------------------------------

uint32_t BandLines() {
  const uint32_t b = RawBytesPerLine();
  const uint32_t widest = b > gScanJob.geometry.imageRowBytes ? b : gScanJob.geometry.imageRowBytes;
  if (widest == 0 || gScanJob.geometry.rawLinesLeft <= 0) return 0;
  const uint32_t fit = kWorkBufferUsable / widest;
  return uint32_t(gScanJob.geometry.rawLinesLeft) < fit ? uint32_t(gScanJob.geometry.rawLinesLeft) : fit;
}

int LoadBandLines(std::span<uint8_t> work, uint32_t lines, RotatedImage* rotated) {
  return LoadBandLinesAt(work, 0, lines, rotated);
}

namespace {

bool ReadSpoolLines(void*, uint8_t* to, uint32_t bytes) {
  uint32_t got = 0;
  return ReadSpool(to, bytes, &got) && got == bytes;
}

}  // namespace

int LoadBandLinesAt(std::span<uint8_t> work, uint32_t firstLine, uint32_t lines, RotatedImage* rotated) {
  if (rotated && rotated->data) {
    const uint32_t b = RawBytesPerLine();
    const size_t bytes = size_t(lines) * b;
    const size_t front = size_t(firstLine) * b;
    if (lines == 0 || firstLine > 1 || front + bytes > kWorkBufferUsable || work.size() < kWorkBufferBytes) return 0;
    const uint64_t from = uint64_t(rotated->start) + rotated->pos;
    if (from + bytes > rotated->bytes) return 0;
    memcpy(work.data() + front, rotated->data + from, bytes);
    rotated->pos += uint32_t(bytes);
    return 1;
  }
  return LoadBandLinesWith(work, firstLine, lines, ReadSpoolLines, nullptr);
}

int LoadBandLinesWith(std::span<uint8_t> work, uint32_t firstLine, uint32_t lines,
                      bool (*read)(void* context, uint8_t* to, uint32_t bytes), void* context) {
  const uint32_t b = RawBytesPerLine();
  const size_t bytes = size_t(lines) * b;
  const size_t front = size_t(firstLine) * b;
  if (lines == 0 || firstLine > 1 || front + bytes > kWorkBufferUsable || work.size() < kWorkBufferBytes) return 0;
  uint8_t* to = work.data() + front;
  if (gScanJob.geometry.bitsPerPixel != 24) return read(context, to, uint32_t(bytes));
  // Planar lines go behind the place of their interleaved form; a line longer than the usual
  // offset moves further back so that converting it never overwrites its own planes. (A held
  // line in front is at most one line: front + offset + bytes stays inside the buffer, whose
  // spare part is larger than any raw line.)
  const uint32_t offset = b > kColourReadOffset ? b : kColourReadOffset;
  uint8_t* planar = to + offset;
  if (!read(context, planar, uint32_t(bytes))) return 0;
  InterleaveLines(to, planar, lines, gScanJob.geometry.rawLineUnit);
  return 1;
}

void ToneBandLines(std::span<uint8_t> lines, uint32_t count, int kind) {
  const uint32_t b = RawBytesPerLine();
  const size_t bytes = size_t(count) * b;
  if (count == 0 || bytes > lines.size()) return;
  switch (JobClass()) {
    case 0: {
      if (kind != kBandFinal) return;
      const ToneLut& lut = gAdjust.banks[kToneBankColour];
      const size_t pixels = size_t(count) * gScanJob.geometry.rawLineUnit;
      for (int c = 0; c < 3; ++c)
        if (!IsIdentity(lut.table[c]))  // an identity table changes no byte
          ApplyLut(lines.subspan(c), std::span<const uint8_t, 256>(lut.table[c]), pixels, 3);
      const HueSatSet& master = gAdjust.hueSat[0];
      if (master.hue != 0 || master.saturation != 0 || master.lightness != 0)
        HueSatLight(lines, b, count, (master.hue + 360) % 360, master.saturation + 100,
                    master.lightness + 100, kRedFirst);
      return;
    }
    case 1: {
      const ToneLut& lut = gAdjust.banks[kToneBankGray];
      if (!IsIdentity(lut.table[0]))
        ApplyLut(lines, std::span<const uint8_t, 256>(lut.table[0]), bytes, 1);
      return;
    }
    default: {
      uint8_t* p = lines.data();
      size_t i = 0;
      for (; i + 8 <= bytes; i += 8) {
        uint64_t v;
        memcpy(&v, p + i, 8);
        v = ~v;
        memcpy(p + i, &v, 8);
      }
      for (; i < bytes; ++i) p[i] = uint8_t(~p[i]);
      return;
    }
  }
}

void CropBandLines(std::span<uint8_t> work, uint32_t count) {
  const size_t b = RawBytesPerLine();
  const size_t rowBytes = gScanJob.geometry.imageRowBytes;
  const size_t widest = b > rowBytes ? b : rowBytes;
  if (count == 0 || rowBytes == b || size_t(count) * widest > work.size()) return;
  uint8_t* p = work.data();
  if (rowBytes < b) {
    for (size_t k = 1; k < count; ++k) memmove(p + k * rowBytes, p + k * b, rowBytes);
    return;
  }
  // Rows longer than the raw line: from the last line back, so no line is overwritten before
  // it has moved, each row ending in zero bytes beyond the raw line.
  for (size_t k = count; k-- > 0;) {
    memmove(p + k * rowBytes, p + k * b, b);
    memset(p + k * rowBytes + b, 0, rowBytes - b);
  }
}

// ---- ProcessBands -----------------------------------------------------------------------------

namespace {

void ModeCaption(char* caption, int size) {
  caption[0] = 0;
  int n = LoadStringA(TextModule(), ids::kTransferring, caption, size);
  if (n < 0) n = 0;
  int modeId = ScanModeOfIni(gSettings.scanMode) == kScanText ? ids::kModeText : ids::kModeNamesByClass[ModeClass(gSettings.scanMode)];
  if (n + 1 < size) {
    caption[n] = ' ';
    caption[n + 1] = 0;
    LoadStringA(TextModule(), UINT(modeId), caption + n + 1, size - n - 1);
  }
}

constexpr DWORD kProgressIntervalMs = 100;

}  // namespace

namespace {

// Bands worked on the spool writer's thread while the device still sends: each run of raw
// lines the writer has spooled is appended to the work buffer, and a full band goes through
// the stages into the output file at once. Nothing here shows anything; what went wrong is
// told on the scan's own thread when the acquisition is over.
struct OverlapBands {
  HANDLE output;
  int kind;
  int cls;
  bool sharpenOn;
  uint8_t* work;
  uint32_t lineBytes;
  uint32_t unit;
  uint32_t rowBytes;
  uint32_t height;
  uint32_t capacity;  // lines of one band, the held one included
  uint32_t rawLines;
  uint32_t filled;    // lines in the work buffer, a held one included
  uint32_t taken;     // raw lines taken so far
  uint32_t written;   // image rows in the output file (or the DIB)
  bool writeFailed;
  DWORD writeError;   // the last error of the failed write
  DibRows* dib;       // where the rows go instead of the file, when given
  RowTarget* target;  // the same for another destination
};

// Rows of the work buffer into the DIB, from the top of the image down, so from its last row
// up. Each row is copied into the zero-filled block and swapped across the whole stride, as
// reading the output file back into the block did, so every byte is the same.
void PutDibRows(const OverlapBands& o, uint32_t rows) {
  const DibRows& d = *o.dib;
  for (uint32_t k = 0; k < rows; ++k) {
    uint8_t* row = d.pixels + size_t(d.height - 1 - (o.written + k)) * d.stride;
    memcpy(row, o.work + size_t(k) * o.rowBytes, o.rowBytes);
    if (d.blueFirst) SwapRedBlue(std::span<uint8_t>(row, d.stride), d.stride / 3);
  }
}

void FinishBand(OverlapBands& o, bool last) {
  const uint32_t lines = o.filled;
  const uint32_t b = o.lineBytes;
  const bool hold = o.sharpenOn && !last;
  const uint32_t done = hold ? lines - 1 : lines;
  std::span<uint8_t> band(o.work, size_t(lines) * b);
  if (o.sharpenOn)
    SharpenLines(band, lines, o.cls == 0 ? kSharpenColourLines : kSharpenGreyLines, o.unit, hold);
  ToneBandLines(band, done, o.kind);
  CropBandLines(std::span<uint8_t>(o.work, kWorkBufferBytes), done);
  const uint32_t rows = done < o.height - o.written ? done : o.height - o.written;
  if (rows && o.dib) {
    PutDibRows(o, rows);
  } else if (rows && o.target) {
    if (!o.target->put(o.target->context, o.work, rows, o.written)) {
      o.writeFailed = true;
      o.writeError = GetLastError();
    }
  } else if (rows && !WriteAll(o.output, o.work, rows * o.rowBytes)) {
    o.writeFailed = true;
    o.writeError = GetLastError();
  }
  o.written += rows;
  if (hold) memmove(o.work, o.work + size_t(done) * b, b);
  o.filled = hold ? 1 : 0;
}

void TakeSpooledLines(void* context, const uint8_t* lines, uint32_t count) {
  OverlapBands& o = *static_cast<OverlapBands*>(context);
  const uint32_t b = o.lineBytes;
  while (count > 0 && o.taken < o.rawLines && !o.writeFailed) {
    uint32_t n = o.capacity - o.filled;
    if (n > count) n = count;
    if (n > o.rawLines - o.taken) n = o.rawLines - o.taken;
    uint8_t* to = o.work + size_t(o.filled) * b;
    if (o.cls == 0)
      InterleaveLines(to, lines, n, o.unit);
    else
      memcpy(to, lines, size_t(n) * b);
    o.filled += n;
    o.taken += n;
    lines += size_t(n) * b;
    count -= n;
    if (o.taken == o.rawLines)
      FinishBand(o, true);
    else if (o.filled == o.capacity)
      FinishBand(o, false);
  }
}

// What follows an overlapped acquisition on the scan's thread: the bands are all in the output
// file by now, so the progress dialog of the bands only has the end to show (and its cancel).
int FinishOverlappedBands(OverlapBands& o, GlobalBlock& work, int acquired) {
  bool failed = !acquired;
  char caption[128];
  ModeCaption(caption, int(sizeof caption));
  BeginProgress(ids::kProgressEscHint, 1, 0);
  if (gProgress.dialog) SetWindowTextA(gProgress.dialog, caption);
  if (UpdateProgress(100, 0) && !failed) {
    AbortScan();
    failed = true;
  }
  // The bands are not flushed one by one: one flush when the last band is in still tells a
  // write the disk could not take.
  const bool direct = o.dib || o.target;
  if (!failed && (o.writeFailed || o.taken != o.rawLines || (!direct && !FlushFileBuffers(o.output)))) {
    const DWORD error = o.writeFailed ? o.writeError : GetLastError();
    if (gProgress.depth) EndProgress();
    if (o.target && o.writeFailed)
      o.target->failed = true;
    else
      ReportStatus(WriteFaultStatus(error));
    failed = true;
  }
  if (!failed) {
    gScanJob.geometry.rawLinesLeft = 0;
    gScanJob.acquisitionFailed = 0;
    if (UpdateProgress(o.height ? o.height : 1, o.written)) {
      AbortScan();
      if (gProgress.depth) EndProgress();
      failed = true;
    }
  }
  DiscardSpool();
  UpdateProgress(o.height ? o.height : 1, o.height);
  // The dialog is up for moments only: a stop that its last message pumping brought in still
  // counts.
  if (!failed && gProgress.depth && gProgress.abortRequested) {
    NoteUserCancel();
    AbortScan();
    failed = true;
  }
  work.Free();
  ReleaseSharpenBuffers();
  if (gProgress.depth || gProgress.active) EndProgress();
  if (o.dib) o.dib->filled = !failed && o.written == o.height;
  if (o.target) o.target->filled = !failed && o.written == o.height;
  return failed ? kBandsFailed : kBandsDone;
}

// The DIB takes the rows only when it is exactly the image's shape.
bool DibFitsJob(const DibRows* dib, uint32_t rowBytes, uint32_t height) {
  return dib && dib->pixels && height > 0 && dib->rowBytes == rowBytes && dib->height == height &&
         dib->stride >= rowBytes && uint64_t(dib->stride) * height <= dib->bytes;
}

bool TargetFitsJob(const RowTarget* target, uint32_t rowBytes, uint32_t height) {
  return target && target->put && height > 0 && target->rowBytes == rowBytes && target->height == height;
}

// A rotation needs every raw line before the first band; everything else is banded while the
// device sends, when the geometry allows it.
bool CanBandWhileSending(int kind) {
  const bool rotating = kind == kBandFinal && (gSettings.rotation == 1 || gSettings.rotation == 2);
  const uint32_t b = RawBytesPerLine();
  const uint32_t widest = b > gScanJob.geometry.imageRowBytes ? b : gScanJob.geometry.imageRowBytes;
  return !rotating && CheckJobGeometry(nullptr) == GeometryOk && widest > 0 && kWorkBufferUsable / widest >= 2 &&
         gScanJob.geometry.rawLinesLeft == gScanJob.geometry.rawLines && gScanJob.geometry.rawLines > 0;
}

uint32_t JobHeight() { return gScanJob.geometry.imageHeight > 0 ? uint32_t(gScanJob.geometry.imageHeight) : 0; }

}  // namespace

bool BandsGoDirect(const DibRows* dib, const RowTarget* target) {
  if (!CanBandWhileSending(kBandFinal)) return false;
  return DibFitsJob(dib, gScanJob.geometry.imageRowBytes, JobHeight()) ||
         TargetFitsJob(target, gScanJob.geometry.imageRowBytes, JobHeight());
}

int ProcessBands(int kind, HANDLE output, uint32_t offset, DibRows* dib, RowTarget* target) {
  if (dib) dib->filled = false;
  if (target) target->filled = target->failed = false;
  // What cannot be set up beforehand goes the sequential way, which reports it.
  OverlapBands o{};
  GlobalBlock work;
  const uint32_t b = RawBytesPerLine();
  const uint32_t widest = b > gScanJob.geometry.imageRowBytes ? b : gScanJob.geometry.imageRowBytes;
  const bool direct = kind == kBandFinal && BandsGoDirect(dib, target);
  if (direct && !work.Alloc(kWorkBufferBytes)) {
    // Without the file there is no sequential way to fall back on.
    AbortScan();
    ReportStatus(StatusNoMemory);
    return kBandsNoMemory;
  }
  bool overlap = direct || (CanBandWhileSending(kind) && work.Alloc(kWorkBufferBytes) &&
                            SetFilePointer(output, LONG(offset), nullptr, FILE_BEGIN) == offset);
  // The bands take every line as it comes: nothing is read back from a spool.
  SpoolSink sink{TakeSpooledLines, &o, true};
  if (overlap) {
    o.output = output;
    o.kind = kind;
    o.cls = JobClass();
    o.work = work.data;
    o.lineBytes = b;
    o.unit = gScanJob.geometry.rawLineUnit;
    o.rowBytes = gScanJob.geometry.imageRowBytes;
    o.height = gScanJob.geometry.imageHeight > 0 ? uint32_t(gScanJob.geometry.imageHeight) : 0;
    o.capacity = kWorkBufferUsable / widest;
    o.rawLines = gScanJob.geometry.rawLines;
    o.dib = kind == kBandFinal && DibFitsJob(dib, o.rowBytes, o.height) ? dib : nullptr;
    o.target = kind == kBandFinal && !o.dib && TargetFitsJob(target, o.rowBytes, o.height) ? target : nullptr;
    if (kind == kBandFinal && gSettings.sharp != 0 && o.cls != 2)
      o.sharpenOn = AcquireSharpenBuffers(b) != 0;
    ResetSharpenImage();
  } else {
    work.Free();
  }
  int acquired = AcquireToSpool(kind == kBandPrescan ? kAcquirePrescan : kAcquireFinal, overlap ? &sink : nullptr);
  if (!acquired) AbortScan();
  // A busy device after the scan is no fault of this scan's.
  if (ScanStatus status = QueryDeviceState(); status != StatusOk && status != StatusBusy) {
    ReportStatus(status);
    acquired = 0;
  }
  if (overlap) return FinishOverlappedBands(o, work, acquired);
  return ProcessSpooledBands(kind, output, offset, acquired);
}

int ProcessSpooledBands(int kind, HANDLE output, uint32_t offset, int acquired) {
  RotatedImage rotated{};
  if (acquired && kind == kBandFinal && (gSettings.rotation == 1 || gSettings.rotation == 2)) {
    if (!RotateSpooledImage(&rotated)) acquired = 0;
  }

  GlobalBlock work;
  if (!work.Alloc(kWorkBufferBytes)) {
    DiscardSpool();
    FreeRotatedImage(&rotated);
    ReportStatus(StatusNoMemory);
    return kBandsNoMemory;
  }
  const int cls = JobClass();
  bool sharpenOn = false;
  if (acquired && kind == kBandFinal && gSettings.sharp != 0 && cls != 2)
    sharpenOn = AcquireSharpenBuffers(RawBytesPerLine()) != 0;
  ResetSharpenImage();

  bool failed = false;
  char caption[128];
  ModeCaption(caption, int(sizeof caption));
  BeginProgress(ids::kProgressEscHint, 1, 0);
  if (gProgress.dialog) SetWindowTextA(gProgress.dialog, caption);
  if (UpdateProgress(100, 0)) failed = true;

  if (!failed && acquired && SetFilePointer(output, LONG(offset), nullptr, FILE_BEGIN) != offset) {
    if (gProgress.depth) EndProgress();
    ReportStatus(StatusWriteFailed);
    failed = true;
  }

  const uint32_t height = gScanJob.geometry.imageHeight > 0 ? uint32_t(gScanJob.geometry.imageHeight) : 0;
  uint32_t written = 0;
  uint32_t lastPercent = 0;
  DWORD lastUpdate = GetTickCount();
  // With sharpening, the last line of a band waits for the first line of the next one (its
  // lower neighbour): it stays unfiltered at the front of the work buffer.
  uint32_t held = 0;
  while (!failed && gScanJob.geometry.rawLinesLeft > 0) {
    if (!acquired) {
      failed = true;
      break;
    }
    uint32_t t = BandLines();
    if (held && t > 0 && uint64_t(t + held) * RawBytesPerLine() > kWorkBufferUsable) t -= held;
    if (t == 0 || !LoadBandLinesAt(work.Span(), held, t, rotated.data ? &rotated : nullptr)) {
      // The spool went or was cut short under the scan.
      if (gProgress.depth) EndProgress();
      ReportStatus(StatusWriteFailed);
      failed = true;
      break;
    }
    gScanJob.geometry.rawLinesLeft -= int32_t(t);
    if (gScanJob.geometry.rawLinesLeft == 0) gScanJob.acquisitionFailed = 0;
    const uint32_t b = RawBytesPerLine();
    const uint32_t lines = held + t;
    const bool hold = sharpenOn && gScanJob.geometry.rawLinesLeft > 0;
    const uint32_t done = hold ? lines - 1 : lines;
    std::span<uint8_t> band(work.data, size_t(lines) * b);
    if (sharpenOn)
      SharpenLines(band, lines, cls == 0 ? kSharpenColourLines : kSharpenGreyLines, gScanJob.geometry.rawLineUnit, hold);
    ToneBandLines(band, done, kind);
    CropBandLines(work.Span(), done);
    // Raw lines below the image's last line are not part of it.
    const uint32_t rows = done < height - written ? done : height - written;
    written += rows;
    const uint32_t percent = height ? uint32_t(uint64_t(written) * 100 / height) : 100;
    if (rows && !WriteAll(output, work.data, rows * uint32_t(gScanJob.geometry.imageRowBytes))) {
      const DWORD error = GetLastError();
      if (gProgress.depth) EndProgress();
      ReportStatus(WriteFaultStatus(error));
      failed = true;
      break;
    }
    // Sharpening and the tone stage left the held line as it came (cropping moves rows only
    // towards the front, and only rows before it).
    if (hold) memmove(work.data, work.data + size_t(done) * b, b);
    held = hold ? 1 : 0;
    // Each update repaints and raises the dialog, some milliseconds under Wine; bands pass
    // faster than that, so between percents at least kProgressIntervalMs go by (the last
    // band always reports, and sees a cancel).
    const DWORD now = GetTickCount();
    if (percent >= lastPercent + 1 && (now - lastUpdate >= kProgressIntervalMs || gScanJob.geometry.rawLinesLeft == 0)) {
      lastUpdate = now;
      if (UpdateProgress(height, written)) {
        AbortScan();
        if (gProgress.depth) EndProgress();
        failed = true;
        break;
      }
      lastPercent = percent;
    }
  }
  if (!acquired) failed = true;
  if (!failed && !FlushFileBuffers(output)) {
    const DWORD error = GetLastError();
    if (gProgress.depth) EndProgress();
    ReportStatus(WriteFaultStatus(error));
    failed = true;
  }

  DiscardSpool();
  UpdateProgress(height ? height : 1, height);
  FreeRotatedImage(&rotated);
  work.Free();
  ReleaseSharpenBuffers();
  if (gProgress.depth || gProgress.active) EndProgress();
  return failed ? kBandsFailed : kBandsDone;
}

}  // namespace hv
