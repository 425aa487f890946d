// DG_IMAGE / DAT_IMAGEFILEXFER: one page scanned and written to the file DAT_SETUPFILEXFER
// named, as a Windows bitmap (band by band at its final place) or an uncompressed TIFF
// (libtiff), written while the device sends where the page allows, else from the output file.
#include <windows.h>

#include <cstdarg>
#include <cstring>

#include <tiffio.h>

#include "common/bytes.h"
#include "common/global_block.h"
#include "common/text.h"
#include "common/win32_file.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "job/band_processing.h"
#include "job/run_scan_job.h"
#include "pipeline/line_kernels.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "transfer/file_xfer.h"
#include "transfer/memory_xfer.h"
#include "transfer/native_xfer.h"
#include "twain/handlers.h"
#include "twain/transfer_setup.h"
#include "ui/progress.h"

namespace hv {
namespace {

inline constexpr uint16_t kFormatTiff = 0, kFormatBmp = 2;
inline constexpr uint32_t kBmpFileHeaderBytes = 14;
// The rows one write of the bitmap carries when they come from the output file, and the
// buffer libtiff gathers the image's one strip in before each write.
inline constexpr uint32_t kFileBandBytes = 1u << 20;
inline constexpr tmsize_t kTiffWriteBufferBytes = 1 << 20;

// A bitmap at its path whose rows are put at their place, band by band: rows come top down and
// the file holds them bottom up, so a band of consecutive rows is one stretch of the file,
// written at once; the file is flushed once, when every row is in.
struct BmpWriter {
  HANDLE file = INVALID_HANDLE_VALUE;
  uint32_t rowBytes = 0, stride = 0, height = 0, dataStart = 0;
  bool colour = false;
  GlobalBlock band;
  BmpWriter() = default;
  BmpWriter(const BmpWriter&) = delete;
  BmpWriter& operator=(const BmpWriter&) = delete;
  ~BmpWriter() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

uint64_t BmpFileBytes() {
  return kBmpFileHeaderBytes + kDibHeaderBytes + DibColourTableBytes(gScanJob.geometry.bitsPerPixel) +
         uint64_t(DibStride(8, gScanJob.geometry.imageRowBytes)) * uint32_t(gScanJob.geometry.imageHeight);
}

// Creates the file and writes its headers; false when the job cannot be a bitmap or the file
// cannot be made.
bool OpenBmp(BmpWriter& w, const char* path) {
  if (!JobFitsDib() || BmpFileBytes() > 0x7FFFFFFFu) return false;
  w.rowBytes = gScanJob.geometry.imageRowBytes;
  w.stride = DibStride(8, w.rowBytes);
  w.height = uint32_t(gScanJob.geometry.imageHeight);
  w.colour = gScanJob.geometry.bitsPerPixel == 24;
  const uint32_t headerBytes = kDibHeaderBytes + DibColourTableBytes(gScanJob.geometry.bitsPerPixel);
  w.dataStart = kBmpFileHeaderBytes + headerBytes;
  GlobalBlock header;
  if (!header.Alloc(w.dataStart)) return false;
  uint8_t* h = header.data;
  h[0] = 'B';
  h[1] = 'M';
  StoreLe32(h + 2, uint32_t(BmpFileBytes()));
  StoreLe32(h + 10, w.dataStart);
  FillDibHeader(std::span<uint8_t>(h + kBmpFileHeaderBytes, headerBytes));
  w.file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  return w.file != INVALID_HANDLE_VALUE && WriteAll(w.file, h, w.dataStart);
}

// `count` rows of rowBytes from image row `first` down: each at its stride, its padding zero,
// colour as blue-green-red, the lowest of them first in the file.
bool PutBmpRows(BmpWriter& w, const uint8_t* rows, uint32_t count, uint32_t first) {
  if (count == 0) return true;
  if (first >= w.height || count > w.height - first) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const size_t bytes = size_t(count) * w.stride;
  if (w.band.bytes < bytes) {
    w.band.Free();
    if (!w.band.Alloc(bytes)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
  }
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t* row = w.band.data + size_t(count - 1 - k) * w.stride;
    memcpy(row, rows + size_t(k) * w.rowBytes, w.rowBytes);
    memset(row + w.rowBytes, 0, w.stride - w.rowBytes);
    if (w.colour) SwapRedBlue(std::span<uint8_t>(row, w.stride), w.stride / 3);
  }
  const uint32_t position = w.dataStart + (w.height - first - count) * w.stride;
  if (SetFilePointer(w.file, LONG(position), nullptr, FILE_BEGIN) != position) return false;
  return WriteAll(w.file, w.band.data, DWORD(bytes));
}

bool TakeBmpRows(void* context, const uint8_t* rows, uint32_t count, uint32_t first) {
  return PutBmpRows(*static_cast<BmpWriter*>(context), rows, count, first);
}

// The rows of the output file, top down, into the bitmap a band at a time.
TW_UINT16 WriteBmpRows(BmpWriter& w) {
  TransferProgressScope progress;
  if (UpdateProgress(100, 0)) return TWRC_CANCEL;
  const uint32_t bandRows = kFileBandBytes / w.stride ? kFileBandBytes / w.stride : 1;
  GlobalBlock rows;
  if (!rows.Alloc(size_t(bandRows) * w.rowBytes)) return TWRC_FAILURE;
  OutputRowReader reader;
  RowProgress steps = StartRowProgress();
  uint32_t first = 0, gathered = 0;
  for (uint32_t t = 1; t <= w.height; ++t) {
    if (!reader.Next(rows.data + size_t(gathered) * w.rowBytes)) return TWRC_FAILURE;
    if (++gathered == bandRows || t == w.height) {
      if (!PutBmpRows(w, rows.data, gathered, first)) return TWRC_FAILURE;
      first += gathered;
      gathered = 0;
    }
    if (StepRowProgress(steps, t)) return TWRC_CANCEL;
  }
  if (!FlushFileBuffers(w.file)) return TWRC_FAILURE;
  UpdateProgress(100, 100);
  return TWRC_XFERDONE;
}

// libtiff's complaints would go to the application's standard error; the transfer result and
// its message box say what the user needs to know.
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffFile {
  TIFF* tif = nullptr;
  TiffFile() = default;
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  ~TiffFile() {
    if (tif) TIFFClose(tif);
  }
};

// Opens the file and describes the image: an uncompressed image in one strip (libtiff's
// default), gathered a megabyte at a time rather than whole.
bool OpenTiff(TiffFile& file, const char* path) {
  if (!JobFitsDib()) return false;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
  file.tif = TIFFOpenExt(path, "w", options);
  TIFFOpenOptionsFree(options);
  if (!file.tif) return false;
  TIFF* tif = file.tif;
  const int32_t bpp = gScanJob.geometry.bitsPerPixel;
  const bool colour = bpp == 24;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(gScanJob.geometry.imageWidth));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(gScanJob.geometry.imageHeight));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(colour ? bpp / 3 : bpp));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(colour ? 3 : 1));
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "");
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(gScanJob.geometry.xResolution));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(gScanJob.geometry.yResolution));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
  // The rows are read from a buffer of at least a scanline (never more than a row holds).
  const tmsize_t scanline = TIFFScanlineSize(tif);
  return scanline > 0 && uint64_t(scanline) <= gScanJob.geometry.imageRowBytes &&
         TIFFWriteBufferSetup(tif, nullptr, kTiffWriteBufferBytes) == 1;
}

struct TiffRows {
  TIFF* tif;
  uint32_t rowBytes;
};

// A row that cannot be written (a full disc) fails the page, never finishes it.
bool PutTiffRows(TIFF* tif, uint32_t rowBytes, uint8_t* rows, uint32_t count, uint32_t first) {
  for (uint32_t k = 0; k < count; ++k)
    if (TIFFWriteScanline(tif, rows + size_t(k) * rowBytes, first + k, 0) != 1) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
  return true;
}

bool TakeTiffRows(void* context, const uint8_t* rows, uint32_t count, uint32_t first) {
  const TiffRows& t = *static_cast<const TiffRows*>(context);
  // libtiff only reads a scanline for an uncompressed 8-bit sample (no byte swapping).
  return PutTiffRows(t.tif, t.rowBytes, const_cast<uint8_t*>(rows), count, first);
}

// The rows of the output file into the TIFF.
TW_UINT16 WriteTiffRows(TIFF* tif) {
  const uint32_t rowBytes = gScanJob.geometry.imageRowBytes;
  GlobalBlock row;
  if (!row.Alloc(rowBytes)) return TWRC_FAILURE;
  TransferProgressScope progress;
  if (UpdateProgress(100, 0)) return TWRC_CANCEL;

  OutputRowReader reader;
  const uint32_t height = uint32_t(gScanJob.geometry.imageHeight);
  for (uint32_t i = 0; i < height; ++i) {
    if (!reader.Next(row.data)) return TWRC_FAILURE;
    if (!PutTiffRows(tif, rowBytes, row.data, 1, i)) return TWRC_FAILURE;
    if (UpdateProgress(height, i)) {
      AbortScan();
      return TWRC_CANCEL;
    }
  }
  // The directory goes out here, so that a failure to write it is still seen.
  return TIFFFlush(tif) == 1 ? TW_UINT16(TWRC_XFERDONE) : TW_UINT16(TWRC_FAILURE);
}

// The rows of a page that went straight into the file: the transfer's step still counts up
// and takes a stop.
TW_UINT16 CountWrittenRows() {
  TransferProgressScope progress;
  if (UpdateProgress(100, 0)) return TWRC_CANCEL;
  RowProgress steps = StartRowProgress();
  for (uint32_t t = 1; t <= uint32_t(gScanJob.geometry.imageHeight); ++t)
    if (StepRowProgress(steps, t)) return TWRC_CANCEL;
  UpdateProgress(100, 100);
  return TWRC_XFERDONE;
}

// The page into the application's file while the device sends: the file is made before the
// scan and the bands put their rows into it (its target's `filled` tells whether all went
// there). A page that goes the other way (a turned page, one the device's geometry sends
// there, a file that exists already or cannot be made before the scan) is written by the
// writers after the scan from the output file, which tell of a file they cannot make.
struct DirectFile {
  BmpWriter bmp;
  TiffFile tiff;
  TiffRows tiffRows{};
  RowTarget target{};
  bool open = false;
};

bool OpenDirectFile(DirectFile& d, const char* path) {
  if (gSettings.rotation == 1 || gSettings.rotation == 2) return false;
  // A file already at the path is replaced only by a page that was scanned whole: it stays as
  // it is when the scan fails, so such a page is written after the scan.
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
  if (gFileSetup.format == kFormatBmp) {
    if (!OpenBmp(d.bmp, path)) return false;
    d.target = {TakeBmpRows, &d.bmp, d.bmp.rowBytes, d.bmp.height, false, false};
  } else if (gFileSetup.format == kFormatTiff) {
    if (!OpenTiff(d.tiff, path)) return false;
    d.tiffRows = {d.tiff.tif, gScanJob.geometry.imageRowBytes};
    d.target = {TakeTiffRows, &d.tiffRows, d.tiffRows.rowBytes, uint32_t(gScanJob.geometry.imageHeight), false, false};
  } else {
    return false;
  }
  d.open = true;
  return true;
}

void CloseDirectFile(DirectFile& d) {
  if (d.bmp.file != INVALID_HANDLE_VALUE) CloseHandle(d.bmp.file);
  d.bmp.file = INVALID_HANDLE_VALUE;
  if (d.tiff.tif) TIFFClose(d.tiff.tif);
  d.tiff.tif = nullptr;
}

// The end of a page whose rows are all in the file: the one flush (the TIFF's directory with
// it), the close, and the transfer's step. A failed or cancelled bitmap is deleted; a
// cancelled TIFF keeps its rows, a failed one goes.
TW_UINT16 FinishDirectFile(DirectFile& d, const char* path) {
  bool flushed;
  if (d.bmp.file != INVALID_HANDLE_VALUE)
    flushed = FlushFileBuffers(d.bmp.file) != 0;
  else
    flushed = TIFFFlush(d.tiff.tif) == 1;
  CloseDirectFile(d);
  TW_UINT16 result = flushed ? CountWrittenRows() : TW_UINT16(TWRC_FAILURE);
  if (result == TWRC_FAILURE || (result == TWRC_CANCEL && gFileSetup.format == kFormatBmp)) DeleteFileA(path);
  return result;
}

}  // namespace

TW_UINT16 WriteBmpFile(const char* path) {
  TW_UINT16 result;
  {
    BmpWriter w;
    if (!OpenBmp(w, path)) {
      if (w.file == INVALID_HANDLE_VALUE) return TWRC_FAILURE;
      result = TWRC_FAILURE;
    } else {
      result = WriteBmpRows(w);
    }
  }
  // A cancelled or failed page leaves no half-written bitmap behind.
  if (result != TWRC_XFERDONE) DeleteFileA(path);
  return result;
}

TW_UINT16 WriteTiffFile(const char* path) {
  TW_UINT16 result;
  {
    TiffFile file;
    if (!OpenTiff(file, path)) {
      if (!file.tif) return TWRC_FAILURE;
      result = TWRC_FAILURE;
    } else {
      result = WriteTiffRows(file.tif);
    }
  }
  // A cancelled page keeps the rows written so far; a failed write leaves no broken file.
  if (result == TWRC_FAILURE) DeleteFileA(path);
  return result;
}

TW_UINT16 HandleImageFileXfer(const OperationRecord& op) {
  // As for the native transfer: a page must be ready, and no memory image under way.
  if (gSession.state != kStateXferReady || MemoryImageUnderway())
    return FailOperation(ids::kOpGeneralImageFileXfer, TWCC_SEQERROR);
  TW_UINT16 result = TWRC_FAILURE;
  if (op.msg != MSG_GET) {
    result = FailOperation(ids::kOpGeneralImageFileXfer, TWCC_BADPROTOCOL);
  } else if (FaultScope faults; HideForTransfer()) {
    // The acquisition, the bands and the file share one progress window.
    ProgressHoldScope oneProgressWindow;
    char path[kXferFileNameSize];
    CopyText(path, sizeof path, gFileSetup.name);
    // The file is made before the scan, so that the bands write their rows straight into it.
    DirectFile direct;
    const bool prepared = PrepareTransferJob() != 0;
    const bool intoFile = prepared && OpenDirectFile(direct, path);
    const int run = !prepared ? -1 : RunScanJob(nullptr, intoFile ? &direct.target : nullptr);
    const bool filled = intoFile && run == kRunOutputReady && direct.target.filled;
    if (intoFile && !filled) {
      // Nothing of this page stays in the file: a scan that failed leaves none, and a page
      // that went through the output file is written anew from it.
      CloseDirectFile(direct);
      DeleteFileA(path);
    }
    if (intoFile && direct.target.failed) {
      // The file could not take the rows: told as when the writers after the scan fail.
      result = UndeliveredResult(faults, ids::kOpGeneralImageFileXfer, TWCC_DISKWRITE);
    } else if (run != kRunOutputReady) {
      result = UndeliveredResult(faults, ids::kOpGeneralImageFileXfer, TWCC_BUMMER);
    } else if (filled) {
      result = FinishDirectFile(direct, path);
      if (result != TWRC_XFERDONE) result = UndeliveredResult(faults, ids::kOpGeneralImageFileXfer, TWCC_DISKWRITE);
    } else {
      if (gFileSetup.format == kFormatBmp) {
        result = WriteBmpFile(path);
      } else if (gFileSetup.format == kFormatTiff) {
        result = WriteTiffFile(path);
      } else {
        result = FailOperation(ids::kOpGeneralImageFileXfer, TWCC_BADCAP);
      }
      if ((gFileSetup.format == kFormatBmp || gFileSetup.format == kFormatTiff) && result != TWRC_XFERDONE)
        result = UndeliveredResult(faults, ids::kOpGeneralImageFileXfer, TWCC_DISKWRITE);
    }
  }
  EndTransfer();
  return result;
}

}  // namespace hv
