// The SANE backend's read loop against the drain (native): a scanner-sim at full speed, the
// freshly built libsane-hvq72 reached through Debian's dll backend as scanimage reaches it, and
// per round one page read the way scanimage reads it (sane_start, then sane_read with its
// 32 KB buffer until EOF) against a drain of the same raw bytes from the device through the
// backend's own channel in the largest whole-line requests. One page per run:
//   hv_bench_sane SCANNER_SIM LIBRARY_DIR sane-colour-a4-300 | sane-gray-a4-300 | sane-lineart-a4-600
//                                         | sane-colour-a4-600 | sane-gray-a4-600
// (hvq72.conf says colour-600 on, so that Color and Gray offer 600 dpi)
// prints one table line:
//   <page> <MB/s> vs-memcpy=<drain s / s> vs-opencv=- s=<seconds> drain-s=<seconds> x-drain=<s / drain-s>
// MB/s is the image bytes over s; s and drain-s are medians of seven rounds. Each round begins
// 300 ms after the last connection closed, past the device's settle time (as for a page that
// follows a user's press of Scan), so neither side waits for it.
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/command_blocks.h"
#include "device/geometry_check.h"
#include "sane/device_link.h"
#include "sane/image_lines.h"
#include "sane/scan_options.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Page {
  const char* name;
  const char* mode;
  int dpi;
};
constexpr Page kPages[] = {
    {"sane-colour-a4-300", SANE_VALUE_SCAN_MODE_COLOR, 300},
    {"sane-gray-a4-300", SANE_VALUE_SCAN_MODE_GRAY, 300},
    {"sane-lineart-a4-600", SANE_VALUE_SCAN_MODE_LINEART, 600},
    {"sane-colour-a4-600", SANE_VALUE_SCAN_MODE_COLOR, 600},
    {"sane-gray-a4-600", SANE_VALUE_SCAN_MODE_GRAY, 600},
};
constexpr int kRounds = 7;
constexpr double kA4WidthMm = 210.0, kA4LengthMm = 297.0;
constexpr char kAddress[] = "127.0.26.91";

int FindOption(SANE_Handle h, const char* name) {
  for (int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (!d) return -1;
    if (d->name && strcmp(d->name, name) == 0) return i;
  }
}

void Pause() { usleep(300000); }

// One page as scanimage reads it: bytes read, or 0 on a failure.
size_t ScanPage(SANE_Handle h) {
  if (sane_start(h) != SANE_STATUS_GOOD) return 0;
  std::vector<SANE_Byte> buffer(32768);
  size_t total = 0;
  SANE_Int n = 0;
  SANE_Status s;
  while ((s = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &n)) == SANE_STATUS_GOOD) total += size_t(n);
  sane_cancel(h);
  return s == SANE_STATUS_EOF ? total : 0;
}

// The same raw bytes straight from the device: raw bytes read, or 0 on a failure.
size_t Drain(const hv::sane::OptionValues& values) {
  hv::sane::ScanRequest request;
  hv::sane::ComputeScanRequest(values, &request);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(4567);
  inet_pton(AF_INET, kAddress, &address.sin_addr);
  hv::sane::DeviceChannel ch;
  if (hv::sane::OpenChannel(&ch, address) != hv::sane::kChannelOpen) return 0;
  int state = 0;
  hv::DeviceCondition condition{};
  uint8_t params[hv::kScanParamsBytes];
  hv::StoreScanParams(request.params, params);
  hv::ScanGeometry g{};
  hv::GeometryFacts facts{};
  size_t total = 0;
  if (hv::sane::LinkStatus(&ch, &state) && hv::sane::LinkCondition(&ch, &condition) &&
      hv::sane::LinkSetParams(&ch, params) && hv::sane::LinkGeometry(&ch, &g) && hv::sane::LinkStatus(&ch, &state) &&
      hv::CheckGeometry(g, request.params.modeCode, &facts) == hv::GeometryOk &&
      hv::sane::LinkStartScan(&ch, facts.totalRawBytes)) {
    std::vector<uint8_t> buffer(facts.linesPerRead * facts.rawLineBytes);
    while (total < facts.totalRawBytes) {
      const uint32_t left = uint32_t(facts.totalRawBytes - total);
      const uint32_t want = std::min<uint32_t>(left, uint32_t(buffer.size()));
      const int got = hv::sane::LinkReadData(&ch, buffer.data(), want);
      if (got <= 0) {
        total = 0;
        break;
      }
      total += size_t(got);
    }
  }
  hv::sane::CloseChannel(&ch);
  return total;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: hv_bench_sane SCANNER_SIM LIBRARY_DIR PAGE\n");
    return 2;
  }
  const Page* page = nullptr;
  for (const Page& p : kPages)
    if (strcmp(p.name, argv[3]) == 0) page = &p;
  if (!page) {
    fprintf(stderr, "hv_bench_sane: unknown page %s\n", argv[3]);
    return 2;
  }
  // The dll backend, with only our backend, from the build folder.
  char dir[] = "/tmp/hv-sane-bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string conf = dir;
  FILE* f = fopen((conf + "/dll.conf").c_str(), "w");
  if (!f) return 1;
  fputs("hvq72\n", f);
  fclose(f);
  f = fopen((conf + "/hvq72.conf").c_str(), "w");
  if (!f) return 1;
  fprintf(f, "search off\ncolour-600 on\nnet %s\n", kAddress);
  fclose(f);
  setenv("SANE_CONFIG_DIR", dir, 1);
  setenv("LD_LIBRARY_PATH", argv[2], 1);

  std::string listen = std::string(kAddress) + ":4567";
  const std::string ready = conf + "/ready";
  const char* simArgs[] = {argv[1], "--listen", listen.c_str(), "--no-discovery", "--lifetime", "300",
                           "--ready-file", ready.c_str(), nullptr};
  pid_t sim = 0;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&sim, argv[1], &quiet, nullptr, const_cast<char**>(simArgs), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return 1;
  for (int i = 0; i < 200 && access(ready.c_str(), F_OK) != 0; ++i) usleep(25000);

  int rc = 1;
  SANE_Int version;
  SANE_Handle h = nullptr;
  if (sane_init(&version, nullptr) == SANE_STATUS_GOOD &&
      sane_open((std::string("hvq72:") + kAddress).c_str(), &h) == SANE_STATUS_GOOD) {
    char mode[32];
    snprintf(mode, sizeof mode, "%s", page->mode);
    SANE_Int info;
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_MODE), SANE_ACTION_SET_VALUE, mode, &info);
    SANE_Word dpi = page->dpi, width = SANE_FIX(kA4WidthMm), length = SANE_FIX(kA4LengthMm);
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_RESOLUTION), SANE_ACTION_SET_VALUE, &dpi, &info);
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_BR_X), SANE_ACTION_SET_VALUE, &width, &info);
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_BR_Y), SANE_ACTION_SET_VALUE, &length, &info);
    // The page measured is the one named (the mode and resolution coupling could change either).
    char modeNow[32] = {};
    SANE_Word dpiNow = 0;
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_MODE), SANE_ACTION_GET_VALUE, modeNow, &info);
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_RESOLUTION), SANE_ACTION_GET_VALUE, &dpiNow, &info);
    const bool asked = strcmp(modeNow, page->mode) == 0 && dpiNow == page->dpi;
    if (!asked) fprintf(stderr, "hv_bench_sane: the backend gives %s at %d dpi\n", modeNow, int(dpiNow));
    hv::sane::OptionValues values = hv::sane::DefaultOptionValues(false, true);
    values.mode = page->mode == std::string(SANE_VALUE_SCAN_MODE_COLOR) ? hv::sane::kModeColor
                  : page->mode == std::string(SANE_VALUE_SCAN_MODE_GRAY) ? hv::sane::kModeGray
                                                                         : hv::sane::kModeLineart;
    values.resolution = page->dpi;
    values.brX = width;
    values.brY = length;
    std::vector<double> scans, drains;
    size_t image = 0;
    bool good = asked;
    for (int round = 0; round < kRounds && good; ++round) {
      Pause();
      auto t0 = Clock::now();
      size_t raw = Drain(values);
      auto t1 = Clock::now();
      Pause();
      auto t2 = Clock::now();
      image = ScanPage(h);
      auto t3 = Clock::now();
      good = raw > 0 && image > 0;
      drains.push_back(Seconds(t0, t1));
      scans.push_back(Seconds(t2, t3));
    }
    if (good) {
      const double s = Median(scans), drain = Median(drains);
      printf("%s %.1f vs-memcpy=%.3f vs-opencv=- s=%.4f drain-s=%.4f x-drain=%.3f image-mb=%.1f\n", page->name,
             double(image) / 1e6 / s, drain / s, s, drain, s / drain, double(image) / 1e6);
      rc = 0;
    } else {
      fprintf(stderr, "hv_bench_sane: a round failed\n");
    }
    sane_close(h);
  } else {
    fprintf(stderr, "hv_bench_sane: cannot open the simulated device\n");
  }
  sane_exit();
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  unlink((conf + "/dll.conf").c_str());
  unlink((conf + "/hvq72.conf").c_str());
  rmdir(dir);
  return rc;
}
