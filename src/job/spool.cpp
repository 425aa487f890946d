// The reader and spool writer of a running scan: eight slots handed back and forth by pairs of
// auto-reset events and one status word, and the spool file the raw image lands in.
#include "job/spool.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "common/global_block.h"
#include "common/test_seams.h"
#include "common/text.h"
#include "common/win32_file.h"
#include "device/command_blocks.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "ui/fault_report.h"
#include "ui/progress.h"

namespace hv {


namespace {

// A slot takes this many 128 KB reads of whole lines before it goes to the writer: every
// hand-over costs event calls, each a round trip to the wine server, so they come in 1 MB. The
// device is asked exactly as with one read per slot.
constexpr uint32_t kReadsPerSlot = 8;

struct Slot {
  HANDLE freeEvent;
  HANDLE fullEvent;
  GlobalBlock memory;  // kReadsPerSlot x kSpoolSlotBytes
  uint32_t lineCount;
};

// What the two threads share during one acquisition. The writer reads only what the reader
// set before starting it, and each slot only between its full and its free signal.
struct SpoolRun {
  Slot slots[kSpoolSlotCount];
  int slotsMade;  // complete slots; the writer uses only these
  uint32_t lineBytes;
  uint32_t rawLines;
  uint32_t totalBytes;
  int mode;
  std::atomic<int32_t> status;
  std::atomic<int32_t> writeFailed;
  DWORD writeError;  // the writer's last error when its write failed
  HANDLE mapping;
  uint8_t* view;
  const SpoolSink* sink;
};

SpoolRun run;
HANDLE spoolFile = INVALID_HANDLE_VALUE;
char spoolPath[MAX_PATH];

// A read stopped half-way leaves the rest of its reply on the way: a new connection, which
// abandons the scan on the device, carries the abort and the status query that follow.
void RenewChannel() {
  CloseScanner();
  OpenScanner();
}

void SignalFreeSlots() {
  for (int i = 0; i < run.slotsMade; ++i) SetEvent(run.slots[i].freeEvent);
}

// Stops the reader after a failed write: it is waiting for a free slot or is about to.
void WriterFails() {
  run.writeError = GetLastError();
  run.writeFailed = 1;
  run.status = kSpoolStop;
  SignalFreeSlots();
}

DWORD WINAPI SpoolWriter(void*) {
  // Lines that only the sink takes need no file.
  const bool toFile = !(run.sink && run.sink->only);
  bool made = !toFile || spoolPath[0] != 0;
  if (made && toFile) {
    spoolFile = CreateFileA(spoolPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    made = spoolFile != INVALID_HANDLE_VALUE;
  }
  if (made && toFile && run.mode == kSpoolMapped) {
    run.mapping = CreateFileMappingA(spoolFile, nullptr, PAGE_READWRITE, 0, run.totalBytes, nullptr);
    if (run.mapping)
      run.view = static_cast<uint8_t*>(MapViewOfFile(run.mapping, FILE_MAP_WRITE, 0, 0, run.totalBytes));
    made = run.view != nullptr;
  }
  if (!made) {
    run.status = kSpoolStop;
    if (run.slotsMade > 0) SetEvent(run.slots[0].freeEvent);
    return 0;
  }
  SignalFreeSlots();
  uint32_t done = 0;
  for (int i = 0; i < run.slotsMade; i = (i + 1) % kSpoolSlotCount) {
    Slot& slot = run.slots[i];
    WaitForSingleObject(slot.fullEvent, INFINITE);
    if (run.status == kSpoolStop) break;
    uint32_t lines = slot.lineCount;
    if (lines > run.rawLines - done) lines = run.rawLines - done;
    uint32_t bytes = lines * run.lineBytes;  // at most one slot's memory
    if (toFile && run.mode == kSpoolMapped) {
      uint8_t* at = run.view + size_t(done) * run.lineBytes;
      memcpy(at, slot.memory.data, bytes);
      FlushViewOfFile(at, bytes);
    } else if (toFile) {
      if (!WriteAll(spoolFile, slot.memory.data, bytes)) {
        WriterFails();
        return 0;
      }
    }
    if (run.sink) run.sink->take(run.sink->context, slot.memory.data, lines);
    done += lines;
    if (done >= run.rawLines) break;
    SetEvent(slot.freeEvent);
  }
  run.status = kSpoolWriterDone;
  return 0;
}

int ProgressCaption(int kind) {
  if (gSettings.duplex == 1) return ids::kProgressDuplex;
  if (gScanJob.feederLoaded) return ids::kProgressAdf;
  if (kind == kAcquirePrescan) return ids::kProgressPrescan;
  const ScanMode mode = ScanModeOfIni(gSettings.scanMode);
  if (mode == kScanText) return ids::kProgressBw;
  return ids::kProgressCaptionsByClass[ImageClassOf(mode)];
}

bool MakeSlot(int index, Slot& slot) {
  if (index == gTestSeams.spoolSlotFaultAt) return false;
  slot.freeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!slot.freeEvent) return false;
  slot.fullEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!slot.fullEvent) return false;
  return slot.memory.Alloc(size_t(kReadsPerSlot) * kSpoolSlotBytes);
}

void FreeSlots() {
  for (Slot& slot : run.slots) {
    slot.memory.Free();
    if (slot.freeEvent) CloseHandle(slot.freeEvent);
    if (slot.fullEvent) CloseHandle(slot.fullEvent);
    slot.freeEvent = slot.fullEvent = nullptr;
    slot.lineCount = 0;
  }
  run.slotsMade = 0;
}

// Waits for the writer's end state. It sets the status to 2 as its last act, except when it
// stopped on a failure; then its thread ending is the end state.
void AwaitWriter(HANDLE writer) {
  while (run.status != kSpoolWriterDone) {
    if (!writer || WaitForSingleObject(writer, 500) == WAIT_OBJECT_0) break;
  }
  if (writer) {
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
  }
}

}  // namespace

int CheckJobGeometry(GeometryFacts* facts) {
  if (facts) *facts = GeometryFacts{};
  // The record keeps bytes for bi-level lines; eight pixels a byte give back the raw width
  // (a 16-bit pixel count never needs more than 8192 bytes).
  uint32_t pixels = gScanJob.geometry.bitsPerPixel == 1 ? 8u * gScanJob.geometry.rawLineUnit : gScanJob.geometry.rawLineUnit;
  if (gScanJob.geometry.bitsPerPixel == 1 && gScanJob.geometry.rawLineUnit > 8192) return GeometryTooLarge;
  if (gScanJob.geometry.imageWidth < 0 || gScanJob.geometry.imageWidth > 0xFFFF || gScanJob.geometry.imageHeight < 0 || gScanJob.geometry.imageHeight > 0xFFFF)
    return GeometryTooLarge;
  ScanGeometry g{};
  g.rawPixelsPerLine = uint16_t(pixels > 0xFFFF ? 0xFFFF : pixels);
  g.rawLines = gScanJob.geometry.rawLines;
  g.imagePixelsPerLine = uint16_t(gScanJob.geometry.imageWidth);
  g.imageLines = uint16_t(gScanJob.geometry.imageHeight);
  GeometryFacts f{};
  int fault = CheckGeometry(g, JobModeCode(), &f);
  if (fault != GeometryOk) return fault;
  // The same line length the device reads use.
  if (f.rawLineBytes != RawBytesPerLine()) return GeometryBadMode;
  if (facts) *facts = f;
  return GeometryOk;
}

ScanStatus GeometryFaultStatus(int fault) {
  return fault == GeometryLineOverSlot || fault == GeometryLineOverRead ? StatusReadError : StatusMachineError;
}

int ReadScanLines(uint8_t* buffer, int lines) {
  ScanStatus status = StatusOk;
  int got = ReadLines(buffer, lines, &status);
  if (!got && status == StatusReadError) ReportStatus(status);
  return got;
}

bool SpoolFilePath(char* path, size_t size) {
  char dir[kPathSize];
  GetTempDirectory(dir, sizeof dir);
  if (!dir[0]) {
    if (size) path[0] = 0;
    return false;
  }
  CopyText(path, size, dir);
  return AppendText(path, size, kSpoolFileName) == strlen(dir) + strlen(kSpoolFileName);
}

int AcquireToSpool(int kind, const SpoolSink* sink) {
  GeometryFacts facts{};
  int fault = CheckJobGeometry(&facts);
  if (fault != GeometryOk) {
    // Nothing can be read or spooled for such a line: the device's announcement is refused
    // before any buffer is sized from it.
    ReportStatus(GeometryFaultStatus(fault));
    gScanJob.acquisitionFailed = 1;
    return 0;
  }
  DiscardSpool();  // a spool left open by an earlier scan

  const uint32_t rawLines = gScanJob.geometry.rawLines;
  const uint32_t step = rawLines / 20 ? rawLines / 20 : 1;
  uint32_t lastReported = 0;
  BeginProgress(ids::kProgressEscHint, 1, ProgressCaption(kind));
  UpdateProgress(rawLines, 0);

  run.lineBytes = facts.rawLineBytes;
  run.rawLines = rawLines;
  run.totalBytes = facts.totalRawBytes;
  run.mode = gTestSeams.spoolWriteMode;
  run.mapping = nullptr;
  run.view = nullptr;
  run.writeFailed = 0;
  run.writeError = 0;
  run.sink = sink;
  const uint32_t linesPerSlot = facts.linesPerSlot;

  run.slotsMade = 0;
  for (int i = 0; i < kSpoolSlotCount; ++i) {
    if (!MakeSlot(i, run.slots[i])) break;
    run.slotsMade = i + 1;
  }
  const bool sinkOnly = sink && sink->only;
  if (sinkOnly || !SpoolFilePath(spoolPath, sizeof spoolPath)) spoolPath[0] = 0;

  run.status = kSpoolRunning;
  DWORD threadId = 0;
  HANDLE writer = CreateThread(nullptr, 0, SpoolWriter, nullptr, 0, &threadId);

  uint32_t done = 0;
  if (!writer) {
    run.status = kSpoolWriterDone;  // nothing to wait for
  } else if (run.slotsMade < kSpoolSlotCount) {
    // The ring is incomplete: no reading. The writer is woken on slot 0 to see the stop, or
    // ends by itself when it has no slot to wait on or could not create the spool.
    run.status = kSpoolStop;
    if (run.slotsMade > 0) SetEvent(run.slots[0].fullEvent);
  } else {
    // A read that waits on a slow device keeps the progress dialog live, and its Cancel
    // stops the read.
    ExchangeWaitScope cancellable(ProgressCancelledWhileWaiting);
    for (int i = 0;; i = (i + 1) % kSpoolSlotCount) {
      Slot& slot = run.slots[i];
      WaitForSingleObject(slot.freeEvent, INFINITE);
      if (run.status == kSpoolStop) {
        // The writer failed: the device is read once more, and the reader ends the run.
        ReadScanLines(slot.memory.data, 1);
        run.status = kSpoolWriterDone;
        break;
      }
      // The slot takes kReadsPerSlot portions of linesPerSlot lines, each read as it always
      // was; progress and the user's cancel are seen after each portion.
      uint32_t got = 0;
      bool readFailed = false, stopped = false, complete = false;
      for (uint32_t portion = 0; portion < kReadsPerSlot; ++portion) {
        const uint32_t left = rawLines - done;
        const uint32_t n = left < linesPerSlot ? left : linesPerSlot;
        // A portion is filled with as many reads as its lines take (a read carries at most
        // 65535 bytes, half a portion of long lines).
        uint32_t part = 0;
        uint8_t* at = slot.memory.data + size_t(got) * run.lineBytes;
        while (part < n) {
          int r = ReadScanLines(at + size_t(part) * run.lineBytes, int(n - part));
          if (r <= 0) { readFailed = true; break; }
          part += uint32_t(r) > n - part ? n - part : uint32_t(r);
        }
        got += part;
        done += part;
        if (readFailed) break;
        if (done >= rawLines) {
          complete = true;
          break;
        }
        if (done - lastReported >= step) {
          lastReported = done;
          if (UpdateProgress(rawLines, done)) {
            stopped = true;
            break;
          }
        }
      }
      slot.lineCount = got;
      if (readFailed && ExchangeCancelled()) RenewChannel();
      if (readFailed || stopped) {
        // Lines of a stopped slot are not written: the writer sees the stop first.
        if (readFailed) done -= got;
        run.status = kSpoolStop;
        SetEvent(slot.fullEvent);
        break;
      }
      SetEvent(slot.fullEvent);
      if (complete) break;
    }
  }
  AwaitWriter(writer);

  FreeSlots();
  run.sink = nullptr;
  UpdateProgress(rawLines, rawLines);
  if (gProgress.depth || gProgress.active) EndProgress();
  if (run.view) UnmapViewOfFile(run.view);
  if (run.mapping) CloseHandle(run.mapping);
  run.view = nullptr;
  run.mapping = nullptr;

  if (done == rawLines && !run.writeFailed &&
      (sinkOnly || (spoolFile != INVALID_HANDLE_VALUE && SetFilePointer(spoolFile, 0, nullptr, FILE_BEGIN) == 0))) {
    gScanJob.acquisitionFailed = 0;
    return 1;
  }
  // A spool the disk could not take is the user's to hear of (a full disk above all); a read
  // that failed or was stopped has been told, or was the user's cancel.
  if (run.writeFailed) ReportStatus(WriteFaultStatus(run.writeError));
  gScanJob.acquisitionFailed = 1;
  return 0;
}

int ReadSpool(void* buffer, uint32_t bytes, uint32_t* got) {
  if (got) *got = 0;
  if (spoolFile == INVALID_HANDLE_VALUE) return 0;
  DWORD read = 0;
  if (!ReadFile(spoolFile, buffer, bytes, &read, nullptr)) return 0;
  if (got) *got = read;
  return 1;
}

void DiscardSpool() {
  if (spoolFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(spoolFile);
  spoolFile = INVALID_HANDLE_VALUE;
  if (spoolPath[0]) DeleteFileA(spoolPath);
}

int SpoolOpen() { return spoolFile != INVALID_HANDLE_VALUE; }

}  // namespace hv
