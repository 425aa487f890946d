// Whole-page stages of a scan under Wine, against the simulator at full speed: the band loop
// from a filled spool to the output file (plain and rotated) against copying the spool file
// with the same buffer sizes, and the acquisition into the spool against draining the same
// bytes from the device. One stage per run, so that each run's peak working set is its own:
//   hv_bench_scan_engine band-loop | band-loop-rotated | acquire | acquire-mapped
// prints one table line: <name> <MB/s> vs-memcpy=<ratio> vs-opencv=- s=<seconds> peak-ws-mb=<n>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "common/test_seams.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/band_processing.h"
#include "job/prepare_scan_job.h"
#include "job/spool.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "twain/identity.h"
#include "wine_bench.h"

namespace {

using hvbench::Now;
using hvbench::PeakWorkingSetMb;
using hvbench::tempDir;

int Fail(const char* what) {
  fprintf(stderr, "hv_bench_scan_engine: %s failed\n", what);
  return 1;
}

// An A4 page at 600 dpi in full colour, neutral adjustments.
void A4Colour600(int rotation) {
  hvbench::SetWholePage(hv::kPaperA4Sef, 0, rotation);
  hv::ResetAdjustmentTables(hv::gAdjust);
  for (hv::HueSatSet& set : hv::gAdjust.hueSat) set = {0, 0, 0};
  hv::gAdjust.brightness = 0;
}

bool Begin() { return hv::BeginScan(hv::gScanJob.sharedReply, hv::gScanJob.scanParams); }

// The plain copy of the spool file into an output file, in the band loop's read sizes, each
// write flushed as the band loop does.
double CopySpool() {
  const uint32_t b = hv::RawBytesPerLine();
  const uint32_t chunk = (hv::kWorkBufferUsable / b) * b;
  std::vector<uint8_t> buffer(chunk);
  HANDLE in = CreateFileA((tempDir + hv::kSpoolFileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE out = CreateFileA((tempDir + "COPY.TMP").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_ARCHIVE, nullptr);
  double seconds = -1;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
    const double t0 = Now();
    DWORD got = 0, written = 0;
    bool ok = true;
    while (ok && ReadFile(in, buffer.data(), chunk, &got, nullptr) && got) {
      ok = WriteFile(out, buffer.data(), got, &written, nullptr) && written == got && FlushFileBuffers(out);
    }
    if (ok) seconds = Now() - t0;
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  DeleteFileA((tempDir + "COPY.TMP").c_str());
  return seconds;
}

// ProcessSpooledBands from the filled spool to a new output file.
double BandLoop() {
  std::string path = tempDir + "VRLBENCH.TMP";
  HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  const double t0 = Now();
  int r = hv::ProcessSpooledBands(hv::kBandFinal, out, 0, 1);
  const double seconds = Now() - t0;
  CloseHandle(out);
  DeleteFileA(path.c_str());
  return r == hv::kBandsDone ? seconds : -1;
}

void PrintLine(const char* name, double bytes, double seconds, double baseSeconds) {
  printf("%s %.1f vs-memcpy=%.2f vs-opencv=- s=%.3f peak-ws-mb=%.0f base-s=%.3f\n", name,
         bytes / seconds / 1e6, baseSeconds / seconds, seconds, PeakWorkingSetMb(), baseSeconds);
}

int Run(const std::string& stage) {
  const bool rotated = stage == "band-loop-rotated";
  A4Colour600(0);
  if (!hv::PrepareScanJob()) return Fail("prepare");
  const hv::ScanJob job = hv::gScanJob.geometry;
  const double bytes = double(hv::RawBytesPerLine()) * hv::gScanJob.geometry.rawLines;

  if (stage == "acquire" || stage == "acquire-mapped") {
    if (!Begin()) return Fail("begin (drain)");
    const double drain = hvbench::DrainLines();
    if (drain < 0) return Fail("drain");
    hv::gTestSeams.spoolWriteMode = stage == "acquire" ? hv::kSpoolWriteFile : hv::kSpoolMapped;
    hv::gScanJob.geometry = job;
    if (!Begin()) return Fail("begin");
    const double t0 = Now();
    if (!hv::AcquireToSpool(hv::kAcquireFinal)) return Fail("acquire");
    const double seconds = Now() - t0;
    hv::DiscardSpool();
    PrintLine(stage == "acquire" ? "acquire-colour" : "acquire-colour-mapped", bytes, seconds, drain);
    return 0;
  }
  if (stage == "band-loop" || rotated) {
    hv::gTestSeams.spoolWriteMode = hv::kSpoolWriteFile;
    if (!Begin() || !hv::AcquireToSpool(hv::kAcquireFinal)) return Fail("acquire");
    const double copy = CopySpool();
    if (copy < 0) return Fail("copy");
    hv::gSettings.rotation = rotated ? 1 : 0;
    const double seconds = BandLoop();
    hv::gScanJob.geometry = job;
    if (seconds < 0) return Fail("band loop");
    PrintLine(rotated ? "band-loop-colour-rotated" : "band-loop-colour", bytes, seconds, copy);
    return 0;
  }
  fprintf(stderr, "unknown stage %s\n", stage.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: hv_bench_scan_engine band-loop|band-loop-rotated|acquire|acquire-mapped\n");
    return 2;
  }
  const std::string stage = argv[1];
  return hvbench::RunWithSimulator(Fail, "hvbench", [&stage](const hvtest::SimProcess&) {
    const int result = Run(stage);
    hv::DiscardSpool();
    return result;
  });
}
