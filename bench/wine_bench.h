// What the benchmarks run under Wine share: the clock, the peak working set, a temporary folder
// of the run's own as TMP/TEMP, a whole page's settings, and the run against a simulator.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "settings/scan_settings.h"
#include "sim_process.h"
#include "twain/identity.h"

namespace hvbench {

inline double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) / double(f.QuadPart);
}

inline double PeakWorkingSetMb() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return -1;
  return double(pmc.PeakWorkingSetSize) / 1048576.0;
}

inline std::string tempDir;

// A folder of the run's own (the prefix plus the process id) as TMP/TEMP, so the spool, output
// and settings files land there.
inline bool MakeTemp(const char* prefix) {
  char base[MAX_PATH];
  if (!GetTempPathA(sizeof base, base)) return false;
  tempDir = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(tempDir.c_str(), nullptr);
  SetEnvironmentVariableA("TMP", tempDir.c_str());
  SetEnvironmentVariableA("TEMP", tempDir.c_str());
  return true;
}

inline void RemoveTemp() {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((tempDir + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((tempDir + fd.cFileName).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(tempDir.c_str());
}

// The simulator the build made, unless HV_SCANNER_SIM names another.
inline void DefaultSimulatorPath() {
  char simPath[4096];
  if (!GetEnvironmentVariableA("HV_SCANNER_SIM", simPath, sizeof simPath))
    SetEnvironmentVariableA("HV_SCANNER_SIM", HV_SCANNER_SIM_DEFAULT);
}

// A whole page of the paper table at 600 dpi, simplex, nothing automatic, no sharpening.
inline void SetWholePage(int paperSize, int scanMode, int rotation) {
  hv::ScanSettings& s = hv::gSettings;
  s.paperSize = paperSize;
  s.scanMode = scanMode;
  s.resolution = 600;
  s.automatic = 0;
  s.rotation = rotation;
  s.sharp = 0;
  s.duplex = 0;
  s.pushScan = 0;
  hv::DeriveSettings(s);
}

// The device link's own pace: the seconds to read every raw line of the started scan in the
// engine's request size (ReadLines: as many whole lines as one 64 KiB read holds), nothing
// kept; -1 when a read fails.
inline double DrainLines() {
  std::vector<uint8_t> buffer(65536);
  const double t0 = Now();
  uint32_t done = 0;
  while (done < hv::gScanJob.geometry.rawLines) {
    const int r = hv::ReadLines(buffer.data(), int(hv::gScanJob.geometry.rawLines - done));
    if (r <= 0) return -1;
    done += uint32_t(r);
  }
  return Now() - t0;
}

// Attaches the source's code, makes the temporary folder, starts a full-speed simulator the
// settings point at (with simOptions besides), and runs the stage against it; fail reports a
// step that failed (and gives the exit code).
template <class Run>
int RunWithSimulator(int (*fail)(const char*), const char* tempPrefix, Run run,
                     const std::vector<std::string>& simOptions = {}) {
  DefaultSimulatorPath();
  if (!hv::AttachLibrary(GetModuleHandleA(nullptr))) return fail("attach");
  if (!MakeTemp(tempPrefix)) return fail("temporary folder");
  int result;
  {
    std::vector<std::string> options = {"--lifetime", "600"};
    options.insert(options.end(), simOptions.begin(), simOptions.end());
    hvtest::SimProcess sim(options);
    if (!sim.ready) {
      RemoveTemp();
      return fail("simulator");
    }
    hvtest::UseSimulator(sim);
    result = run(sim);
    hv::CloseScanner();
  }
  RemoveTemp();
  return result;
}

}  // namespace hvbench
