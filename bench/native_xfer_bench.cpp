// Whole pages from the application's side under Wine: a scanner-sim, the source opened once
// through DS_Entry as an application does, and three rounds of one page each (enable, then
// DAT_IMAGEINFO, DAT_IMAGENATIVEXFER and MSG_ENDXFER, timed together as the application
// sees them, then disable), each round after a drain of the same raw bytes from the device in
// the engine's request size. One page per run, so each run's peak working set and peak
// address space are its own:
//   hv_bench_native_xfer colour-a4-600 | colour-a4-300 | colour-a4-150 | colour-a3-600 |
//                        bw-a3-600 | colour-a4-600-rate30m | colour-a4-600-rotated |
//                        bw-a3-600-rotated | bw-a4-600 | feeder-colour-a4-300-10
// prints one table line:
//   native-xfer-<page> <MB/s> vs-memcpy=<drain s / s> vs-opencv=- s=<seconds> ...
// s is the median round's application view; info-s, xfer-s and endxfer-s its three calls;
// settle-s the transport's settle waits inside them; drain-s the median of the three drains
// (drains= all three), x-drain = s / drain-s and x-drain-ex-settle the same without the
// settle waits; over-drain-ms = s - drain-s in milliseconds. peak-as-mb is the most of the 32-bit address space in use (reserved or
// committed) while a transfer ran, base-as-mb the same before the first one (Wine's own
// reservations included), over-dib-mb the driver's own part of the peak: peak-as-mb less
// base-as-mb less the DIB (the goal: at most 32 for every page, the turned ones too). The
// rate30m page runs the simulator at 30 MB/s (about USB 2.0) and
// adds end-after-last-byte-s: how long after the device sent the scan's last byte the
// transfer returned (from the simulator's log), and -pct: that as a share of xfer-s.
// The feeder page is a batch: ten A4 300 dpi colour sheets in the simulator's feeder, timed
// from MSG_ENABLEDS to the MSG_ENDXFER that answers 0 (the application's own use of each DIB
// left out), against the sum of ten drains of the same sheets, three rounds on a simulator of
// their own each; it prints
//   feeder-native-colour-a4-300-10 <MB/s> vs-memcpy=<drains / s> vs-opencv=- s=<seconds>
//   drain-s=<sum of the ten drains> x-drain= over-drain-ms= pages= settle-s= ...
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
using hvbench::Application;
using hvbench::Timed;
using hvbench::Median;

struct Page {
  const char* name;
  int paperSize;   // index of the paper table
  int scanMode;    // 0 colour, 5 text (B/W)
  int resolution;  // dpi
  int width600, height600;  // what the device makes of the paper at 600 dpi
  const char* rate;  // the simulator's --rate, or null for full speed
  int rotation = 0;  // the Rotation setting: 1 right 90
};
constexpr Page kPages[] = {
    {"colour-a4-600", 2, 0, 600, 4960, 7015, nullptr},
    {"colour-a4-300", 2, 0, 300, 4960, 7015, nullptr},
    {"colour-a4-150", 2, 0, 150, 4960, 7015, nullptr},
    {"colour-a3-600", 0, 0, 600, 7015, 9921, nullptr},
    {"bw-a3-600", 0, 5, 600, 7015, 9921, nullptr},
    {"colour-a4-600-rate30m", 2, 0, 600, 4960, 7015, "30000000"},
    // Turned pages: the memory goal holds for them too.
    {"colour-a4-600-rotated", 2, 0, 600, 4960, 7015, nullptr, 1},
    {"bw-a3-600-rotated", 0, 5, 600, 7015, 9921, nullptr, 1},
    {"bw-a4-600", 2, 5, 600, 4960, 7015, nullptr},
};
// The batch: ten sheets through the feeder.
constexpr Page kFeederPage = {"feeder-colour-a4-300-10", 2, 0, 300, 4960, 7015, nullptr};
constexpr int kFeederSheets = 10;
constexpr int kRounds = 3;
// A round begins this long after the drain closed its connection: the device's settle time
// after a close is past, as it is for a page that follows a user's press of Scan.
constexpr DWORD kPauseAfterDrainMs = 300;

int Fail(const char* what) {
  fprintf(stderr, "hv_bench_native_xfer: %s failed\n", what);
  return 1;
}

// Seconds since 1970 on the clock the simulator's log times are on.
double WallNow() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  const uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return double(t - 116444736000000000ull) / 1e7;
}

void WriteIni(const hvtest::SimProcess& sim, const Page& page) {
  hvbench::WritePageIni(sim, page.paperSize, page.scanMode, page.resolution, page.rotation);
}

struct Round {
  double drain = 0, info = 0, xfer = 0, endXfer = 0, settle = 0;
  double xferEndWall = 0;  // when DAT_IMAGENATIVEXFER returned, on the log's clock
  double App() const { return info + xfer + endXfer; }
};

// One page as an application takes it: enable without the user interface, image info, one
// native transfer (with the address space sampled), pending transfers, disable.
int TransferPage(Application& a, const Page& page, Round* round, double* dibMb) {
  using namespace hv;
  if (DS_Entry(&a.app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &a.ui) != TWRC_SUCCESS) return Fail("enable");
  TW_IMAGEINFO info{};
  TW_UINT16 rc = 0;
  round->info = Timed(&round->settle, [&] { rc = DS_Entry(&a.app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info); });
  if (rc != TWRC_SUCCESS) return Fail("image info");
  const int s = 600 / page.resolution;
  const bool straight = info.ImageWidth == page.width600 / s && info.ImageLength == page.height600 / s;
  const bool turned = info.ImageWidth == page.height600 / s && info.ImageLength == page.width600 / s;
  if (!(straight || (page.rotation && turned))) {
    fprintf(stderr, "hv_bench_native_xfer: image %dx%d, expected %dx%d\n", int(info.ImageWidth),
            int(info.ImageLength), page.width600 / s, page.height600 / s);
    return 1;
  }

  TW_MEMREF handle = nullptr;
  {
    hvbench::AddressSpaceSampler sampler;
    round->xfer = Timed(&round->settle, [&] { rc = DS_Entry(&a.app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle); });
    round->xferEndWall = WallNow();
  }
  if (rc != TWRC_XFERDONE || !handle) return Fail("native transfer");
  *dibMb = double(GlobalSize(static_cast<HGLOBAL>(handle))) / 1048576.0;

  TW_PENDINGXFERS pending{};
  round->endXfer = Timed(&round->settle, [&] { rc = DS_Entry(&a.app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending); });
  // The application's own use of the image is not the source's time.
  GlobalFree(static_cast<HGLOBAL>(handle));
  if (rc != TWRC_SUCCESS) return Fail("end of transfer");
  DS_Entry(&a.app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &a.ui);
  return 0;
}

// When the device sent the last byte of each scan so far, from the simulator's log.
std::vector<double> ScanEnds(const hvtest::SimProcess& sim) {
  std::vector<double> ends;
  const std::string log = sim.LogText();
  const std::string note = "# scan data sent: ";
  for (size_t p = log.find(note); p != std::string::npos; p = log.find(note, p + 1)) {
    const size_t at = log.find(" @", p);
    const size_t eol = log.find('\n', p);
    if (at != std::string::npos && at < eol) ends.push_back(strtod(log.c_str() + at + 2, nullptr));
  }
  return ends;
}

void OpenApplication(Application& a) {
  using namespace hv;
  a.app.Id = 7;
  a.app.ProtocolMajor = 1;
  a.app.ProtocolMinor = 9;
  a.app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  strcpy(a.app.ProductName, "hv native transfer bench");
  DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &a.source);
  a.source.Id = 0x4242;
}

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
  OpenApplication(a);
  if (DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &a.source) != TWRC_SUCCESS) return Fail("open");

  Round rounds[kRounds];
  double dibMb = 0;
  double baseAsMb = -1;
  int result = hvbench::RunRounds(rounds, &rawBytes, &baseAsMb, kPauseAfterDrainMs, Fail,
                                  [&](Round& r) { return TransferPage(a, page, &r, &dibMb); });
  DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &a.source);
  if (result) return result;

  std::vector<double> drains;
  double drain = 0, app = 0;
  const Round* m = hvbench::MedianRound(rounds, &drains, &drain, &app);
  const double peakAsMb = double(hvbench::peakAddressSpace.load()) / 1048576.0;
  // The 64-bit build's lines carry "-x64" after the page, beside their 32-bit twins.
  printf("native-xfer-%s%s %.1f vs-memcpy=%.2f vs-opencv=- s=%.3f info-s=%.3f xfer-s=%.3f endxfer-s=%.3f settle-s=%.3f "
         "x-drain=%.2f x-drain-ex-settle=%.2f peak-ws-mb=%.0f peak-as-mb=%.0f base-as-mb=%.0f drain-s=%.3f "
         "drains=%.3f/%.3f/%.3f dib-mb=%.0f raw-mb=%.1f over-dib-mb=%.0f",
         page.name, sizeof(void*) == 8 ? "-x64" : "", double(rawBytes) / app / 1e6, drain / app, app, m->info, m->xfer, m->endXfer, m->settle,
         app / drain, (app - m->settle) / drain, PeakWorkingSetMb(), peakAsMb, baseAsMb, drain, drains[0], drains[1],
         drains[2], dibMb, double(rawBytes) / 1e6, peakAsMb - baseAsMb - dibMb);
  printf(" over-drain-ms=%.0f", (app - drain) * 1000.0);
  if (page.rate) {
    // Each round made two scans, the drain's and the transfer's: the transfer's is the second.
    const std::vector<double> ends = ScanEnds(sim);
    const size_t transferScan = 1 + 2 * size_t(m - rounds) + 1;
    if (ends.size() == 1 + 2 * size_t(kRounds)) {
      const double after = m->xferEndWall - ends[transferScan];
      printf(" end-after-last-byte-s=%.3f end-after-last-byte-pct=%.1f", after, 100.0 * after / m->xfer);
    } else {
      fprintf(stderr, "hv_bench_native_xfer: %zu scan ends in the simulator's log, expected %d\n", ends.size(),
              1 + 2 * kRounds);
      printf(" end-after-last-byte-s=-");
    }
  }
  printf("\n");
  return 0;
}

struct Batch {
  double drains = 0;  // the sum of the ten drains
  double app = 0;     // MSG_ENABLEDS to the last MSG_ENDXFER, the DIBs' release left out
  double settle = 0;
  double enable = 0, info = 0, xfer = 0, endXfer = 0;  // the batch's time by call
  int pages = 0;
  uint64_t rawBytes = 0;
};

// One round on a simulator of its own with the drains' sheets and the batch's in its feeder:
// the warm-up and the ten drains take theirs first, then the batch takes the rest.
int FeederRound(const Page& page, Batch* b, Application& a, bool first) {
  using namespace hv;
  hvtest::SimProcess sim({"--lifetime", "600", "--sheets", std::to_string(1 + 2 * kFeederSheets)});
  if (!sim.ready) return Fail("simulator");
  hvtest::UseSimulator(sim);
  hvbench::SetWholePage(page.paperSize, page.scanMode, 0);
  gSettings.resolution = page.resolution;
  DeriveSettings(gSettings);
  uint64_t rawBytes = 0;
  if (hvbench::DrainPage(&rawBytes) < 0) return Fail("drain (warm-up)");
  for (int i = 0; i < kFeederSheets; ++i) {
    const double d = hvbench::DrainPage(&rawBytes);
    if (d < 0) return Fail("drain");
    b->drains += d;
    b->rawBytes += rawBytes;
  }
  Sleep(kPauseAfterDrainMs);
  if (first) {
    // One open per load: the source is opened once, against the first round's simulator, and
    // each later round points the open source at its own.
    WriteIni(sim, page);
    OpenApplication(a);
    if (DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &a.source) != TWRC_SUCCESS) return Fail("open");
    // The open's probe is not the batch's: it is as long before the batch as a user takes.
    Sleep(kPauseAfterDrainMs);
  }
  hvtest::UseSimulator(sim);
  int result = 0;
  TW_UINT16 rc = 0;
  b->enable = Timed(&b->settle, [&] { rc = DS_Entry(&a.app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &a.ui); });
  if (rc != TWRC_SUCCESS) result = Fail("enable");
  for (TW_UINT16 pending = 1; result == 0 && pending != 0;) {
    TW_IMAGEINFO info{};
    b->info += Timed(&b->settle, [&] { rc = DS_Entry(&a.app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info); });
    if (rc != TWRC_SUCCESS) {
      result = Fail("image info");
      break;
    }
    TW_MEMREF handle = nullptr;
    b->xfer += Timed(&b->settle, [&] { rc = DS_Entry(&a.app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle); });
    if (rc != TWRC_XFERDONE || !handle) {
      result = Fail("native transfer");
      break;
    }
    ++b->pages;
    TW_PENDINGXFERS p{};
    b->endXfer += Timed(&b->settle, [&] { rc = DS_Entry(&a.app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p); });
    GlobalFree(static_cast<HGLOBAL>(handle));
    if (rc != TWRC_SUCCESS) result = Fail("end of transfer");
    pending = p.Count;
    if (b->pages > kFeederSheets) result = Fail("end of the batch");
  }
  b->app = b->enable + b->info + b->xfer + b->endXfer;
  DS_Entry(&a.app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &a.ui);
  CloseScanner();
  if (result == 0 && b->pages != kFeederSheets) {
    fprintf(stderr, "hv_bench_native_xfer: %d pages in the batch, expected %d\n", b->pages, kFeederSheets);
    result = 1;
  }
  return result;
}

int RunFeeder(const Page& page) {
  using namespace hv;
  Batch rounds[kRounds];
  Application a;
  int result = 0;
  for (int i = 0; i < kRounds && result == 0; ++i) result = FeederRound(page, &rounds[i], a, i == 0);
  DS_Entry(&a.app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &a.source);
  if (result) return result;
  std::vector<double> apps;
  for (const Batch& b : rounds) apps.push_back(b.app);
  const double app = Median(apps);
  const Batch* m = rounds;
  for (const Batch& b : rounds)
    if (b.app == app) m = &b;
  printf("feeder-native-colour-a4-300-%d %.1f vs-memcpy=%.2f vs-opencv=- s=%.3f drain-s=%.3f x-drain=%.2f "
         "x-drain-ex-settle=%.2f over-drain-ms=%.0f pages=%d settle-s=%.3f enable-s=%.3f info-s=%.3f xfer-s=%.3f "
         "endxfer-s=%.3f apps=%.3f/%.3f/%.3f drains=%.3f/%.3f/%.3f raw-mb=%.1f peak-ws-mb=%.0f\n",
         kFeederSheets, double(m->rawBytes) / app / 1e6, m->drains / app, app, m->drains, app / m->drains,
         (app - m->settle) / m->drains, (app - m->drains) * 1000.0, m->pages, m->settle, m->enable, m->info, m->xfer,
         m->endXfer, rounds[0].app, rounds[1].app, rounds[2].app, rounds[0].drains, rounds[1].drains,
         rounds[2].drains, double(m->rawBytes) / 1e6, PeakWorkingSetMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], kFeederPage.name) == 0) {
    // Each round brings its own simulator, with sheets in its feeder.
    return hvbench::RunWithSimulator(
        Fail, "hvxbench",
        [](const hvtest::SimProcess&) {
          hv::gEnvironment.socketTimeoutMs = 20000;
          return RunFeeder(kFeederPage);
        },
        {"--log-times"});
  }
  const Page* page = nullptr;
  for (const Page& p : kPages)
    if (argc >= 2 && strcmp(argv[1], p.name) == 0) page = &p;
  if (!page) {
    fprintf(stderr, "usage: hv_bench_native_xfer <page>, one of:");
    for (const Page& p : kPages) fprintf(stderr, " %s", p.name);
    fprintf(stderr, " %s", kFeederPage.name);
    fprintf(stderr, "\n");
    return 2;
  }
  std::vector<std::string> simOptions = {"--log-times"};
  if (page->rate) simOptions.insert(simOptions.end(), {"--rate", page->rate});
  return hvbench::RunWithSimulator(
      Fail, "hvxbench",
      [page](const hvtest::SimProcess& sim) {
        hv::gEnvironment.socketTimeoutMs = 20000;
        return Run(*page, sim);
      },
      simOptions);
}
