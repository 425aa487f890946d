// DG_IMAGE / DAT_IMAGEFILEXFER: one page scanned and written to the file DAT_SETUPFILEXFER
// named, as a Windows bitmap (row by row at its final place) or an uncompressed TIFF (libtiff).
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
#include "job/run_scan_job.h"
#include "pipeline/line_kernels.h"
#include "resources/string_ids.h"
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

bool WriteAndFlush(HANDLE file, const void* data, uint32_t size) {
  return WriteAll(file, data, size) && FlushFileBuffers(file);
}

TW_UINT16 WriteBmpRows(HANDLE file, uint32_t fileSize) {
  const uint32_t stride = DibStride(8, gScanJob.geometry.imageRowBytes);
  const uint32_t tableBytes = DibColourTableBytes(gScanJob.geometry.bitsPerPixel);
  const uint32_t headerBytes = kDibHeaderBytes + tableBytes;

  uint8_t fileHeader[kBmpFileHeaderBytes] = {'B', 'M'};
  StoreLe32(fileHeader + 2, fileSize);
  StoreLe32(fileHeader + 10, kBmpFileHeaderBytes + headerBytes);
  GlobalBlock header;
  if (!header.Alloc(headerBytes)) return TWRC_FAILURE;
  FillDibHeader(std::span<uint8_t>(header.data, headerBytes));
  if (!WriteAndFlush(file, fileHeader, kBmpFileHeaderBytes) || !WriteAndFlush(file, header.data, headerBytes))
    return TWRC_FAILURE;

  GlobalBlock row;
  if (!row.Alloc(stride)) return TWRC_FAILURE;
  TransferProgressScope progress;
  if (UpdateProgress(100, 0)) return TWRC_CANCEL;

  const bool colour = gScanJob.geometry.bitsPerPixel == 24;
  const uint32_t height = uint32_t(gScanJob.geometry.imageHeight);
  RowProgress steps = StartRowProgress();
  // The first line of the output file is the top of the image: the last row of the file.
  uint32_t position = fileSize - stride;
  for (uint32_t t = 1; t <= height; ++t, position -= stride) {
    if (SetFilePointer(file, LONG(position), nullptr, FILE_BEGIN) != position) return TWRC_FAILURE;
    if (!ReadOutputRow(row.data)) return TWRC_FAILURE;
    if (colour) SwapRedBlue(std::span<uint8_t>(row.data, stride), stride / 3);
    if (!WriteAndFlush(file, row.data, stride)) return TWRC_FAILURE;
    if (StepRowProgress(steps, t)) return TWRC_CANCEL;
  }
  UpdateProgress(100, 100);
  return TWRC_XFERDONE;
}

// libtiff's complaints would go to the application's standard error; the transfer result and
// its message box say what the user needs to know.
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffFile {
  TIFF* tif = nullptr;
  ~TiffFile() {
    if (tif) TIFFClose(tif);
  }
};

TW_UINT16 WriteTiffRows(TIFF* tif) {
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

  const tmsize_t scanline = TIFFScanlineSize(tif);
  if (scanline <= 0) return TWRC_FAILURE;
  GlobalBlock row;
  if (!row.Alloc(SIZE_T(scanline) > gScanJob.geometry.imageRowBytes ? SIZE_T(scanline) : gScanJob.geometry.imageRowBytes))
    return TWRC_FAILURE;
  TransferProgressScope progress;
  if (UpdateProgress(100, 0)) return TWRC_CANCEL;

  const uint32_t height = uint32_t(gScanJob.geometry.imageHeight);
  for (uint32_t i = 0; i < height; ++i) {
    if (!ReadOutputRow(row.data)) return TWRC_FAILURE;
    // A row that cannot be written (a full disc) is a failed transfer, never a finished one.
    if (TIFFWriteScanline(tif, row.data, i, 0) != 1) return TWRC_FAILURE;
    if (UpdateProgress(height, i)) {
      AbortScan();
      return TWRC_CANCEL;
    }
  }
  // The directory goes out here, so that a failure to write it is still seen.
  return TIFFFlush(tif) == 1 ? TW_UINT16(TWRC_XFERDONE) : TW_UINT16(TWRC_FAILURE);
}

}  // namespace

TW_UINT16 WriteBmpFile(const char* path) {
  if (!JobFitsDib()) return TWRC_FAILURE;
  const uint64_t size = kBmpFileHeaderBytes + kDibHeaderBytes + DibColourTableBytes(gScanJob.geometry.bitsPerPixel) +
                        uint64_t(DibStride(8, gScanJob.geometry.imageRowBytes)) * uint32_t(gScanJob.geometry.imageHeight);
  if (size > 0x7FFFFFFFu) return TWRC_FAILURE;
  TW_UINT16 result;
  {
    FileHandle file;
    file.h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) return TWRC_FAILURE;
    result = WriteBmpRows(file.h, uint32_t(size));
  }
  // A cancelled or failed page leaves no half-written bitmap behind.
  if (result != TWRC_XFERDONE) DeleteFileA(path);
  return result;
}

TW_UINT16 WriteTiffFile(const char* path) {
  if (!JobFitsDib()) return TWRC_FAILURE;
  TW_UINT16 result;
  {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return TWRC_FAILURE;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
    TiffFile file;
    file.tif = TIFFOpenExt(path, "w", options);
    TIFFOpenOptionsFree(options);
    if (!file.tif) return TWRC_FAILURE;
    result = WriteTiffRows(file.tif);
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
    const int run = PrepareAndRun();
    if (run != kRunOutputReady) {
      result = UndeliveredResult(faults, ids::kOpGeneralImageFileXfer, TWCC_BUMMER);
    } else {
      char path[kXferFileNameSize];
      CopyText(path, sizeof path, gFileSetup.name);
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
