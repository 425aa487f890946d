// Raw read throughput of ReadLines: a full-speed scanner-sim on loopback, read through the data
// source's transport and command code under Wine, for a colour and a grey A4 page at 600 dpi.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "sim_process.h"
#include "twain/identity.h"

namespace {

struct Job {
  const char* name;
  uint8_t mode;  // device mode code
};

// One A4 scan at 600 dpi (4960 x 7016 in 1/600 inch), read to its end; MB/s of raw data.
double ScanOnce(uint8_t mode, uint64_t* bytesOut) {
  const uint8_t params[13] = {2, mode, 5, 0xFF, 0, 0, 0, 0, 0x60, 0x13, 0x68, 0x1B, 0};
  uint8_t geometry[8] = {};
  if (!hv::BeginScan(geometry, params)) return -1;
  uint16_t rawPixels = uint16_t(geometry[0] | geometry[1] << 8);
  uint16_t rawLines = uint16_t(geometry[2] | geometry[3] << 8);
  hv::gScanJob.geometry.rawLineUnit = mode <= 1 ? uint16_t((rawPixels + 7) / 8) : rawPixels;
  hv::gScanJob.geometry.bitsPerPixel = mode == 3 ? 24 : mode == 2 ? 8 : 1;
  uint32_t lineBytes = hv::RawBytesPerLine();
  std::vector<uint8_t> buffer(size_t(lineBytes) * 64);
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  uint32_t lines = 0;
  while (lines < rawLines) {
    int got = hv::ReadLines(buffer.data(), 64);
    if (got <= 0) return -1;
    lines += uint32_t(got);
  }
  QueryPerformanceCounter(&t1);
  double seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
  *bytesOut = uint64_t(lines) * lineBytes;
  return double(*bytesOut) / 1e6 / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int scans = argc > 1 ? atoi(argv[1]) : 3;
  if (scans < 1) scans = 1;
  char path[4096];
  if (!GetEnvironmentVariableA("HV_SCANNER_SIM", path, sizeof path))
    SetEnvironmentVariableA("HV_SCANNER_SIM", HV_SCANNER_SIM_DEFAULT);
  if (!hv::AttachLibrary(GetModuleHandleA(nullptr))) {
    fprintf(stderr, "the source's code could not attach\n");
    return 2;
  }
  hvtest::SimProcess sim({"--lifetime", "900"});
  if (!sim.ready) return 2;
  hvtest::UseSimulator(sim);
  if (hv::OpenScanner() != hv::kScannerOpen) {
    fprintf(stderr, "cannot open the simulator\n");
    return 2;
  }
  const Job jobs[] = {{"colour", 3}, {"grey", 2}};
  for (const Job& job : jobs) {
    for (int i = 0; i < scans; ++i) {
      uint64_t bytes = 0;
      double rate = ScanOnce(job.mode, &bytes);
      if (rate < 0) {
        fprintf(stderr, "%s scan %d failed\n", job.name, i + 1);
        return 1;
      }
      printf("ReadLines %s A4 600 dpi scan %d: %.1f MB in %.3f s: %.1f MB/s\n", job.name, i + 1, bytes / 1e6,
             bytes / 1e6 / rate, rate);
      fflush(stdout);
    }
  }
  hv::CloseScanner();
  return 0;
}
