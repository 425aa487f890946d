// Whole pages from the application's side under Wine: a full-speed scanner-sim, the source
// opened and enabled through DS_Entry as an application does, and one DAT_IMAGENATIVEXFER
// timed against draining the same raw bytes from the device with the same request size. One
// page per run, so each run's peak working set and peak address space are its own:
//   hv_bench_native_xfer colour-a4-600 | colour-a3-600 | bw-a3-600
// prints one table line: native-xfer-<page> <MB/s> vs-memcpy=<drain s / transfer s> vs-opencv=-
//   s=<seconds> peak-ws-mb=<n> peak-as-mb=<n> base-as-mb=<n> drain-s=<seconds> dib-mb=<n> raw-mb=<n>
// peak-as-mb is the most of the 32-bit address space in use (reserved or committed) while the
// transfer ran; base-as-mb the same just before it (Wine's own reservations included).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "twain/identity.h"
#include "twain/twain_types.h"
#include "wine_bench.h"

extern "C" hv::TW_UINT16 WINAPI DS_Entry(hv::TW_IDENTITY* origin, hv::TW_UINT32 dg, hv::TW_UINT16 dat,
                                         hv::TW_UINT16 msg, hv::TW_MEMREF data);

namespace {

using hvbench::Now;
using hvbench::PeakWorkingSetMb;
using hvbench::tempDir;

struct Page {
  const char* name;
  int paperSize;  // index of the paper table
  int scanMode;   // 0 colour, 5 text (B/W)
  int width, height;  // what the device makes of it at 600 dpi
};
constexpr Page kPages[] = {
    {"colour-a4-600", 2, 0, 4960, 7015},
    {"colour-a3-600", 0, 0, 7015, 9921},
    {"bw-a3-600", 0, 5, 7015, 9921},
};

int Fail(const char* what) {
  fprintf(stderr, "hv_bench_native_xfer: %s failed\n", what);
  return 1;
}

// Bytes of the 32-bit address space in use (reserved or committed), region by region.
uint64_t AddressSpaceInUse() {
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

// Samples the address space in use every 2 ms while a transfer runs.
std::atomic<bool> sampling{false};
std::atomic<uint64_t> peakAddressSpace{0};
DWORD WINAPI Sampler(void*) {
  while (sampling.load()) {
    uint64_t used = AddressSpaceInUse();
    if (used > peakAddressSpace.load()) peakAddressSpace.store(used);
    Sleep(2);
  }
  return 0;
}

// The transport limit: a whole scan of the page drained from the device, nothing kept.
double Drain(uint64_t* rawBytes) {
  if (!hv::PrepareScanJob()) return -1;
  if (!hv::BeginScan(hv::SharedReply, hv::ScanParamsBytes)) return -1;
  *rawBytes = uint64_t(hv::RawBytesPerLine()) * hv::Job.RawLines;
  const double seconds = hvbench::DrainLines();
  hv::CloseScanner();
  return seconds;
}

void WriteIni(const hvtest::SimProcess& sim, const Page& page) {
  const std::string ini = tempDir + "HVSCANDS.INI";
  const char* section = "HALDEN VIRKOSA Q72 PCL Scanner";
  auto put = [&](const char* key, const std::string& value) {
    WritePrivateProfileStringA(section, key, value.c_str(), ini.c_str());
  };
  put("UseUSB", "0");
  put("AutoIP", std::to_string(sim.addressValue));
  put("Paper Size", std::to_string(page.paperSize));
  put("Scan Mode", std::to_string(page.scanMode));
  put("Resolution", "600");
  put("Automatic", "0");
  put("Rotation", "0");
  put("Sharp", "0");
}

// The application's side: open, enable without the user interface, image info, one native
// transfer (timed, with the address space sampled), pending transfers, disable, close.
int Transfer(const Page& page, double* seconds, double* dibMb, double* peakAsMb, double* baseAsMb) {
  using namespace hv;
  TW_IDENTITY app{};
  app.Id = 7;
  app.ProtocolMajor = 1;
  app.ProtocolMinor = 9;
  app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  strcpy(app.ProductName, "hv native transfer bench");
  TW_IDENTITY source{};
  DS_Entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source);
  source.Id = 0x4242;
  if (DS_Entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS) return Fail("open");
  TW_USERINTERFACE ui{0, 0, nullptr};
  if (DS_Entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return Fail("enable");
  TW_IMAGEINFO info{};
  if (DS_Entry(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) return Fail("image info");
  if (info.ImageWidth != page.width || info.ImageLength != page.height) {
    fprintf(stderr, "hv_bench_native_xfer: image %dx%d, expected %dx%d\n", int(info.ImageWidth),
            int(info.ImageLength), page.width, page.height);
    return 1;
  }

  peakAddressSpace = AddressSpaceInUse();
  *baseAsMb = double(peakAddressSpace.load()) / 1048576.0;
  sampling = true;
  HANDLE sampler = CreateThread(nullptr, 0, Sampler, nullptr, 0, nullptr);
  TW_MEMREF handle = nullptr;
  const double t0 = Now();
  const TW_UINT16 rc = DS_Entry(&app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
  *seconds = Now() - t0;
  const uint64_t held = AddressSpaceInUse();
  if (held > peakAddressSpace) peakAddressSpace = held;
  sampling = false;
  if (sampler) {
    WaitForSingleObject(sampler, INFINITE);
    CloseHandle(sampler);
  }
  *peakAsMb = double(peakAddressSpace.load()) / 1048576.0;
  if (rc != TWRC_XFERDONE || !handle) return Fail("native transfer");
  *dibMb = double(GlobalSize(static_cast<HGLOBAL>(handle))) / 1048576.0;
  GlobalFree(static_cast<HGLOBAL>(handle));

  TW_PENDINGXFERS pending{};
  DS_Entry(&app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  DS_Entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  DS_Entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
  return 0;
}

int Run(const Page& page, const hvtest::SimProcess& sim) {
  hvbench::SetWholePage(page.paperSize, page.scanMode, 0);
  uint64_t rawBytes = 0;
  // The first drain lets the simulator render the page; the second is the one measured, so
  // the transfer and the drain both find it ready.
  if (Drain(&rawBytes) < 0) return Fail("drain (warm-up)");
  const double drain = Drain(&rawBytes);
  if (drain < 0) return Fail("drain");
  WriteIni(sim, page);
  double seconds = 0, dibMb = 0, peakAsMb = 0, baseAsMb = 0;
  if (int r = Transfer(page, &seconds, &dibMb, &peakAsMb, &baseAsMb)) return r;
  printf("native-xfer-%s %.1f vs-memcpy=%.2f vs-opencv=- s=%.3f peak-ws-mb=%.0f peak-as-mb=%.0f base-as-mb=%.0f "
         "drain-s=%.3f dib-mb=%.0f raw-mb=%.1f\n",
         page.name, double(rawBytes) / seconds / 1e6, drain / seconds, seconds, PeakWorkingSetMb(), peakAsMb, baseAsMb,
         drain, dibMb, double(rawBytes) / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Page* page = nullptr;
  for (const Page& p : kPages)
    if (argc >= 2 && strcmp(argv[1], p.name) == 0) page = &p;
  if (!page) {
    fprintf(stderr, "usage: hv_bench_native_xfer colour-a4-600|colour-a3-600|bw-a3-600\n");
    return 2;
  }
  return hvbench::RunWithSimulator(Fail, "hvxbench", [page](const hvtest::SimProcess& sim) {
    hv::socketTimeoutMs = 20000;
    return Run(*page, sim);
  });
}
