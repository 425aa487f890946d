// The memory and file transfer modes from the application's side under Wine: a scanner-sim, the
// source opened once through DS_Entry as an application does, and three rounds of one page each
// (enable, then DAT_IMAGEINFO, the mode's transfer and MSG_ENDXFER, timed together as the
// application sees them, then disable), each round after a drain of the same raw bytes from the
// device in the engine's request size. One page per run, so each run's peaks are its own:
//   hv_bench_mode_xfer memory-colour-a4-600 | file-bmp-colour-a4-600 | file-tiff-colour-a4-600
// prints one table line:
//   memory-xfer-colour-a4-600 <MB/s> vs-memcpy=<drain s / s> vs-opencv=- s=<seconds> ...
//   file-xfer-bmp-colour-a4-600 ..., file-xfer-tiff-colour-a4-600 ...
// s is the median round's application view: info-s + xfer-s + endxfer-s. For the memory mode
// xfer-s is every DAT_IMAGEMEMXFER call of the image (the application's buffer is 1 MB, of which
// a call fills at most 64 KB), first-strip-s the first of them, calls= their number and call-us
// the fixed cost of one call through DS_Entry (a DAT_STATUS query, timed after the rounds); for a
// file mode it is the one DAT_IMAGEFILEXFER call, after which the file is complete and closed
// (file-mb its size; fs-write-s and fs-flush-s what writing a file of that size in 1 MB writes
// and flushing it once cost the file system there, measured after the rounds). settle-s is the
// transport's settle waits inside the three calls, drain-s the median of the three drains
// (drains= all three), x-drain = s / drain-s, x-drain-ex-settle the same without the settle
// waits, over-drain-ms = (s - drain-s) in milliseconds. peak-as-mb
// is the most of the address space in use while the transfer ran, base-as-mb the same before the
// first one, over-image-mb what the transfer held beyond the image: peak-as-mb less base-as-mb
// less image-mb (the rows the application received, or the file; the goal: at most 32).
// A second argument --no-indicators runs the page as an application that set CAP_INDICATORS
// false (no progress dialog), its line named with "-no-indicators": what the progress costs.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "sim_process.h"
#include "twain/capability.h"
#include "twain/identity.h"
#include "twain/twain_types.h"
#include "wine_bench.h"

extern "C" hv::TW_UINT16 WINAPI DS_Entry(hv::TW_IDENTITY* origin, hv::TW_UINT32 dg, hv::TW_UINT16 dat,
                                         hv::TW_UINT16 msg, hv::TW_MEMREF data);

namespace {

using hvbench::Now;
using hvbench::PeakWorkingSetMb;
using hvbench::tempDir;
using hvbench::Application;
using hvbench::Timed;
using hvbench::Median;

enum Mode { kMemory, kFileBmp, kFileTiff };

struct Page {
  const char* name;   // the argument
  const char* line;   // the table line's name
  Mode mode;
  int paperSize;      // index of the paper table
  int scanMode;       // 0 colour
  int resolution;
  int width, height;  // what the device makes of the paper
};
constexpr Page kPages[] = {
    {"memory-colour-a4-600", "memory-xfer-colour-a4-600", kMemory, 2, 0, 600, 4960, 7015},
    {"file-bmp-colour-a4-600", "file-xfer-bmp-colour-a4-600", kFileBmp, 2, 0, 600, 4960, 7015},
    {"file-tiff-colour-a4-600", "file-xfer-tiff-colour-a4-600", kFileTiff, 2, 0, 600, 4960, 7015},
};
constexpr int kRounds = 3;
// A round begins this long after the drain closed its connection: the device's settle time
// after a close is past, as it is for a page that follows a user's press of Scan.
constexpr DWORD kPauseAfterDrainMs = 300;
// The application's buffer of a memory transfer.
constexpr uint32_t kMemoryBufferBytes = 1u << 20;
constexpr hv::TW_UINT16 kTwffTiff = 0, kTwffBmp = 2;
constexpr hv::TW_UINT32 kAppOwnsPointer = 0x1 | 0x8;

int Fail(const char* what) {
  fprintf(stderr, "hv_bench_mode_xfer: %s failed\n", what);
  return 1;
}

void WriteIni(const hvtest::SimProcess& sim, const Page& page) {
  hvbench::WritePageIni(sim, page.paperSize, page.scanMode, page.resolution, 0);
}

struct Round {
  double drain = 0, info = 0, xfer = 0, endXfer = 0, settle = 0, firstStrip = 0;
  uint32_t calls = 0;
  double App() const { return info + xfer + endXfer; }
};

// Every strip of the image into the application's buffer, until TWRC_XFERDONE; the rows are
// only counted (what the application does with them is not the source's time).
int MemoryTransfer(Application& a, const hv::TW_IMAGEINFO& info, Round* round, double* imageMb) {
  using namespace hv;
  std::vector<uint8_t> buffer(kMemoryBufferBytes);
  uint64_t rows = 0, bytes = 0;
  TW_UINT16 rc = TWRC_SUCCESS;
  const uint32_t settled = SettleWaitedMs();
  const double t0 = Now();
  {
    hvbench::AddressSpaceSampler sampler;
    while (rc == TWRC_SUCCESS) {
      TW_IMAGEMEMXFER x{};
      x.Memory.Flags = kAppOwnsPointer;
      x.Memory.Length = kMemoryBufferBytes;
      x.Memory.TheMem = buffer.data();
      rc = DS_Entry(&a.app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (round->calls++ == 0) round->firstStrip = Now() - t0;
      if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
        rows += x.Rows;
        bytes += x.BytesWritten;
      }
    }
  }
  round->xfer = Now() - t0;
  round->settle += double(SettleWaitedMs() - settled) / 1000.0;
  if (rc != TWRC_XFERDONE || rows != uint64_t(info.ImageLength)) {
    fprintf(stderr, "hv_bench_mode_xfer: memory transfer ended with %d after %llu of %d rows\n", int(rc),
            static_cast<unsigned long long>(rows), int(info.ImageLength));
    return 1;
  }
  *imageMb = double(bytes) / 1048576.0;
  return 0;
}

int FileTransfer(Application& a, const Page& page, Round* round, double* imageMb) {
  using namespace hv;
  const std::string path = tempDir + (page.mode == kFileBmp ? "page.bmp" : "page.tif");
  TW_UINT16 rc = 0;
  {
    hvbench::AddressSpaceSampler sampler;
    round->xfer = Timed(&round->settle, [&] { rc = DS_Entry(&a.app, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr); });
  }
  round->calls = 1;
  WIN32_FILE_ATTRIBUTE_DATA fa{};
  const bool there = GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &fa);
  // HV_BENCH_KEEP_FILE names where the last round's file is kept (to compare builds' files).
  char keep[MAX_PATH];
  if (GetEnvironmentVariableA("HV_BENCH_KEEP_FILE", keep, sizeof keep)) CopyFileA(path.c_str(), keep, FALSE);
  DeleteFileA(path.c_str());
  if (rc != TWRC_XFERDONE || !there) return Fail("file transfer");
  *imageMb = double((uint64_t(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow) / 1048576.0;
  return 0;
}

// One page as an application takes it: enable without the user interface, image info, the
// mode's transfer (with the address space sampled), pending transfers, disable.
int TransferPage(Application& a, const Page& page, Round* round, double* imageMb) {
  using namespace hv;
  if (page.mode != kMemory) {
    TW_SETUPFILEXFER setup{};
    const std::string path = tempDir + (page.mode == kFileBmp ? "page.bmp" : "page.tif");
    strncpy(setup.FileName, path.c_str(), sizeof setup.FileName - 1);
    setup.Format = page.mode == kFileBmp ? kTwffBmp : kTwffTiff;
    if (DS_Entry(&a.app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS) return Fail("file setup");
  }
  if (DS_Entry(&a.app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &a.ui) != TWRC_SUCCESS) return Fail("enable");
  TW_IMAGEINFO info{};
  TW_UINT16 rc = 0;
  round->info = Timed(&round->settle, [&] { rc = DS_Entry(&a.app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info); });
  if (rc != TWRC_SUCCESS) return Fail("image info");
  if (info.ImageWidth != page.width * page.resolution / 600 || info.ImageLength != page.height * page.resolution / 600) {
    fprintf(stderr, "hv_bench_mode_xfer: image %dx%d, expected %dx%d\n", int(info.ImageWidth), int(info.ImageLength),
            page.width, page.height);
    return 1;
  }
  const int failed = page.mode == kMemory ? MemoryTransfer(a, info, round, imageMb) : FileTransfer(a, page, round, imageMb);
  if (failed) return failed;
  TW_PENDINGXFERS pending{};
  round->endXfer = Timed(&round->settle, [&] { rc = DS_Entry(&a.app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending); });
  if (rc != TWRC_SUCCESS) return Fail("end of transfer");
  DS_Entry(&a.app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &a.ui);
  return 0;
}

// What the file system alone costs for a file of `bytes`: written in 1 MB writes as the bands
// write it (write-s), then flushed once (flush-s), in the same folder.
void TimeFileSystem(uint64_t bytes, double* writeSeconds, double* flushSeconds) {
  *writeSeconds = *flushSeconds = -1;
  const std::string path = tempDir + "probe.bin";
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::vector<uint8_t> chunk(1u << 20, 0x5A);
  const double t0 = Now();
  bool good = true;
  for (uint64_t done = 0; good && done < bytes; done += chunk.size()) {
    DWORD written = 0;
    const DWORD n = DWORD(bytes - done < chunk.size() ? bytes - done : chunk.size());
    good = WriteFile(f, chunk.data(), n, &written, nullptr) && written == n;
  }
  const double t1 = Now();
  good = good && FlushFileBuffers(f);
  const double t2 = Now();
  CloseHandle(f);
  DeleteFileA(path.c_str());
  if (!good) return;
  *writeSeconds = t1 - t0;
  *flushSeconds = t2 - t1;
}

bool noIndicators = false;

int Run(const Page& page, const hvtest::SimProcess& sim) {
  using namespace hv;
  hvbench::SetWholePage(page.paperSize, page.scanMode, 0);
  gSettings.resolution = page.resolution;
  DeriveSettings(gSettings);
  uint64_t rawBytes = 0;
  // The simulator renders a page at its first scan; this drain is not counted.
  if (hvbench::DrainPage(&rawBytes) < 0) return Fail("drain (warm-up)");
  WriteIni(sim, page);

  Application a;
  a.app.Id = 7;
  a.app.ProtocolMajor = 1;
  a.app.ProtocolMinor = 9;
  a.app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  strcpy(a.app.ProductName, "hv mode transfer bench");
  DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &a.source);
  a.source.Id = 0x4242;
  if (DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &a.source) != TWRC_SUCCESS) return Fail("open");
  if (noIndicators) gCapability.indicators = 0;

  Round rounds[kRounds];
  double imageMb = 0;
  double baseAsMb = -1;
  int result = hvbench::RunRounds(rounds, &rawBytes, &baseAsMb, kPauseAfterDrainMs, Fail,
                                  [&](Round& r) { return TransferPage(a, page, &r, &imageMb); });
  // The fixed cost of one call through DS_Entry (a DAT_STATUS query), which every strip pays.
  double callUs = -1;
  if (!result) {
    constexpr int kCalls = 2000;
    TW_STATUS status{};
    const double t0 = Now();
    for (int i = 0; i < kCalls; ++i) DS_Entry(&a.app, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    callUs = (Now() - t0) / kCalls * 1e6;
  }
  DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &a.source);
  if (result) return result;

  std::vector<double> drains;
  double drain = 0, app = 0;
  const Round* m = hvbench::MedianRound(rounds, &drains, &drain, &app);
  const double peakAsMb = double(hvbench::peakAddressSpace.load()) / 1048576.0;
  printf("%s%s %.1f vs-memcpy=%.2f vs-opencv=- s=%.3f info-s=%.3f xfer-s=%.3f endxfer-s=%.3f settle-s=%.3f "
         "x-drain=%.2f x-drain-ex-settle=%.2f drain-s=%.3f over-drain-ms=%.0f peak-ws-mb=%.0f peak-as-mb=%.0f "
         "base-as-mb=%.0f over-image-mb=%.0f image-mb=%.0f raw-mb=%.1f drains=%.3f/%.3f/%.3f",
         page.line, noIndicators ? "-no-indicators" : sizeof(void*) == 8 ? "-x64" : "", double(rawBytes) / app / 1e6, drain / app, app, m->info, m->xfer,
         m->endXfer, m->settle, app / drain, (app - m->settle) / drain, drain, (app - drain) * 1000.0,
         PeakWorkingSetMb(), peakAsMb, baseAsMb, peakAsMb - baseAsMb - imageMb, imageMb, double(rawBytes) / 1e6,
         drains[0], drains[1], drains[2]);
  if (page.mode == kMemory)
    printf(" first-strip-s=%.3f calls=%u call-us=%.1f", m->firstStrip, unsigned(m->calls), callUs);
  else {
    double writeSeconds, flushSeconds;
    TimeFileSystem(uint64_t(imageMb * 1048576.0), &writeSeconds, &flushSeconds);
    printf(" file-mb=%.0f fs-write-s=%.3f fs-flush-s=%.3f", imageMb, writeSeconds, flushSeconds);
  }
  printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Page* page = nullptr;
  for (const Page& p : kPages)
    if (argc >= 2 && strcmp(argv[1], p.name) == 0) page = &p;
  noIndicators = argc >= 3 && strcmp(argv[2], "--no-indicators") == 0;
  if (!page) {
    fprintf(stderr, "usage: hv_bench_mode_xfer <page> [--no-indicators], the page one of:");
    for (const Page& p : kPages) fprintf(stderr, " %s", p.name);
    fprintf(stderr, "\n");
    return 2;
  }
  return hvbench::RunWithSimulator(
      Fail, "hvmbench",
      [page](const hvtest::SimProcess& sim) {
        hv::gEnvironment.socketTimeoutMs = 20000;
        return Run(*page, sim);
      },
      {});
}
