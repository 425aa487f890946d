// The acquisition of a started scan: the device reader on the calling thread fills a ring of
// eight slots, a writer thread copies them into the spool file, and band processing and the
// memory transfer then read the raw image back in order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/scan_status.h"
#include "device/geometry_check.h"

namespace hv {

inline constexpr char kSpoolFileName[] = "XXQRMXX0.tmp";
inline constexpr int kSpoolSlotCount = 8;

// The spool status word shared by the reader and the writer thread.
inline constexpr int32_t kSpoolRunning = 0;
inline constexpr int32_t kSpoolStop = 1;        // reader failed or cancelled, or the writer failed
inline constexpr int32_t kSpoolWriterDone = 2;  // the writer has finished

inline constexpr int kAcquireFinal = 0;
inline constexpr int kAcquirePrescan = 1;

// How the writer puts the slots into the spool file. Both give the same file; the mapped view
// costs a page fault per 4 KB page under Wine, so the direct writes are the default.
// The mode is gTestSeams.spoolWriteMode (common/test_seams.h), which tests and benchmarks set.
enum SpoolWriteMode : int { kSpoolWriteFile = 0, kSpoolMapped = 1 };

// gScanJob.acquisitionFailed is set when the last acquisition did not bring in every raw line;
// band processing clears it once it has consumed them all.

// Slot creation fails at gTestSeams.spoolSlotFaultAt (common/test_seams.h).

// CheckGeometry on the current job record; GeometryOk and *facts filled (facts may be null).
int CheckJobGeometry(GeometryFacts* facts);
// The status a geometry fault is reported as: a read error when a raw line cannot be read
// (longer than a slot or a device read), a machine error otherwise.
ScanStatus GeometryFaultStatus(int fault);

// ReadLines with its fault reported to the user (Read Data Error; nothing for a cancel): the
// reads of a scan job.
int ReadScanLines(uint8_t* buffer, int lines);

// Reads every raw line of the started scan into the spool file. 1: all RawLines lines are in,
// and the file is positioned at 0 for ReadSpool; 0 otherwise (a message was shown where the
// failure calls for one). kind: kAcquireFinal or kAcquirePrescan (the progress caption only).
//
// sink, when given, takes every run of raw lines on the writer's thread right after the writer
// put it into the spool, in scan order, so that the page is worked on while the device still
// sends. It must not show anything: the caller reports what it found once this returns.
//
// A sink whose taker keeps everything it needs (`only`) makes the file needless: the lines then
// go to the sink alone, no spool file is made, and ReadSpool has nothing to read afterwards.
struct SpoolSink {
  void (*take)(void* context, const uint8_t* lines, uint32_t count);
  void* context;
  bool only = false;
};
int AcquireToSpool(int kind, const SpoolSink* sink = nullptr);

// One sequential read from the spool file; 1 when the read call succeeded (even short), with
// the bytes that came in *got when given; 0 otherwise.
int ReadSpool(void* buffer, uint32_t bytes, uint32_t* got = nullptr);

// Closes the spool file and deletes it, when one is open.
void DiscardSpool();

// 1 while the spool file is open.
int SpoolOpen();

// The spool file's path (the temporary directory + kSpoolFileName); false when there is none.
bool SpoolFilePath(char* path, size_t size);

}  // namespace hv
