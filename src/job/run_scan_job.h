// The second half of a scan job: check the device again, create the output file, start the
// scan and have band processing write the finished image into it for the transfers to read.
#pragma once
#include <windows.h>

namespace hv {

// RunScanJob results.
inline constexpr int kRunOutputReady = 0;   // gScanJob.outputReady set, gJobOutput.file open for reading
inline constexpr int kRunFailed = 1;        // a check, the file or the start failed
inline constexpr int kRunBandsFailed = 3;   // band processing failed or was cancelled; file deleted

// dib or target, when given, takes the finished rows in place of the output file where the
// page allows (see DibRows and RowTarget; their `filled` says whether it did). A page whose rows
// go there makes no output file: kRunOutputReady then leaves gJobOutput.file closed.
struct DibRows;
struct RowTarget;
int RunScanJob(DibRows* dib = nullptr, RowTarget* target = nullptr);

// The output file of the last run: "VRL" temporary name in the temporary directory, upper case.
// Open for reading while gScanJob.outputReady is set; the transfer that reads it ends with
// DiscardOutputFile.
struct JobOutput {
  HANDLE file;
  char path[MAX_PATH];
};
extern JobOutput gJobOutput;

// Closes the output file if open and deletes it; clears gScanJob.outputReady.
void DiscardOutputFile();

}  // namespace hv
