// What the benchmarks run under Wine share: the clock, the peak working set and address space,
// a temporary folder of the run's own as TMP/TEMP, a whole page's settings, a page drained from
// the device, a timed call, and the run against a simulator.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "settings/scan_settings.h"
#include "sim_process.h"
#include "twain/identity.h"
#include "twain/twain_types.h"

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

// Bytes of the address space in use (reserved or committed), region by region.
inline uint64_t AddressSpaceInUse() {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  uint64_t used = 0;
  auto* p = static_cast<uint8_t*>(si.lpMinimumApplicationAddress);
  auto* end = static_cast<uint8_t*>(si.lpMaximumApplicationAddress);
  MEMORY_BASIC_INFORMATION mbi;
  while (p < end && VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi) {
    if (mbi.State != MEM_FREE) used += mbi.RegionSize;
    uint8_t* next = static_cast<uint8_t*>(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= p) break;
    p = next;
  }
  return used;
}

// The highest address-space use seen by an AddressSpaceSampler; the caller may set a base.
inline std::atomic<uint64_t> peakAddressSpace{0};

// Samples the address space in use every 2 ms while it lives (a transfer runs), and once more
// as it ends, so that what the transfer still holds counts too.
struct AddressSpaceSampler {
  std::atomic<bool> sampling{true};
  HANDLE thread = nullptr;
  static DWORD WINAPI Run(void* self) {
    auto* me = static_cast<AddressSpaceSampler*>(self);
    while (me->sampling.load()) {
      const uint64_t used = AddressSpaceInUse();
      if (used > peakAddressSpace.load()) peakAddressSpace.store(used);
      Sleep(2);
    }
    return 0;
  }
  AddressSpaceSampler() { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
  ~AddressSpaceSampler() {
    const uint64_t held = AddressSpaceInUse();
    if (held > peakAddressSpace.load()) peakAddressSpace.store(held);
    sampling = false;
    if (thread) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  }
  AddressSpaceSampler(const AddressSpaceSampler&) = delete;
  AddressSpaceSampler& operator=(const AddressSpaceSampler&) = delete;
};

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

// The transport limit: a whole scan of the page drained from the device, nothing kept. The
// job it prepared is dropped again, so the application's DAT_IMAGEINFO prepares its own.
inline double DrainPage(uint64_t* rawBytes) {
  if (!hv::PrepareScanJob()) return -1;
  double seconds = -1;
  if (hv::BeginScan(hv::gScanJob.sharedReply, hv::gScanJob.scanParams)) {
    *rawBytes = uint64_t(hv::RawBytesPerLine()) * hv::gScanJob.geometry.rawLines;
    seconds = DrainLines();
  }
  hv::CloseScanner();
  hv::gScanJob.prepared = 0;
  hv::SetJobPhase(hv::kJobIdle);
  return seconds;
}

// The settings file of a bench page: the simulator's address, the page, nothing automatic.
inline void WritePageIni(const hvtest::SimProcess& sim, int paperSize, int scanMode, int resolution, int rotation) {
  const std::string ini = tempDir + "HVSCANDS.INI";
  const char* section = "HALDEN VIRKOSA Q72 PCL Scanner";
  auto put = [&](const char* key, const std::string& value) {
    WritePrivateProfileStringA(section, key, value.c_str(), ini.c_str());
  };
  put("UseUSB", "0");
  put("AutoIP", std::to_string(sim.addressValue));
  put("Paper Size", std::to_string(paperSize));
  put("Scan Mode", std::to_string(scanMode));
  put("Resolution", std::to_string(resolution));
  put("Automatic", "0");
  put("Rotation", std::to_string(rotation));
  put("Sharp", "0");
}

// The middle value (of an odd count; the upper middle of an even one).
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The bench's rounds: each drains the page, waits out the device's settle (pauseMs) and runs
// the transfer; the address space before the first transfer is the base. Stops at the first
// failure and gives its exit code.
template <class Round, size_t N, class Transfer>
int RunRounds(Round (&rounds)[N], uint64_t* rawBytes, double* baseAsMb, DWORD pauseMs,
              int (*fail)(const char*), Transfer transfer) {
  for (Round& r : rounds) {
    r.drain = DrainPage(rawBytes);
    if (r.drain < 0) return fail("drain");
    Sleep(pauseMs);
    if (*baseAsMb < 0) {
      peakAddressSpace = AddressSpaceInUse();
      *baseAsMb = double(peakAddressSpace.load()) / 1048576.0;
    }
    if (const int result = transfer(r); result != 0) return result;
  }
  return 0;
}

// The median of the rounds' drains and of their application times, and the round whose
// application time is that median (the one whose stages a line reports).
template <class Round, size_t N>
const Round* MedianRound(const Round (&rounds)[N], std::vector<double>* drains, double* drain, double* app) {
  std::vector<double> apps;
  for (const Round& r : rounds) {
    drains->push_back(r.drain);
    apps.push_back(r.App());
  }
  *drain = Median(*drains);
  *app = Median(apps);
  const Round* m = rounds;
  for (const Round& r : rounds)
    if (r.App() == *app) m = &r;
  return m;
}

// The application side of a bench run: its identity, the source it opened, the interface it asked for.
struct Application {
  hv::TW_IDENTITY app{};
  hv::TW_IDENTITY source{};
  hv::TW_USERINTERFACE ui{0, 0, nullptr};
};

// One call timed, with the transport's settle waits inside it added to *settle.
template <class Call>
double Timed(double* settle, Call call) {
  const uint32_t settled = hv::SettleWaitedMs();
  const double t0 = Now();
  call();
  const double seconds = Now() - t0;
  *settle += double(hv::SettleWaitedMs() - settled) / 1000.0;
  return seconds;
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
