// scanner-sim: serves the simulated scanner on a TCP address, or renders a job's image.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sim_options.h"
#include "sim_page.h"
#include "sim_server.h"

namespace {

// Parses the options, loads a page image if one is named, then either renders one job to a file
// and exits, or installs signal handlers, opens the server and stays in RunServer until it
// returns. Signal handlers receive no context pointer, so they reach the running server through
// this one global, by setting its stop flag or counting Start presses. Exit code 2 means unusable
// input, 1 a failure to open, serve or write.
hv::sim::ServerControl gControl;

void OnStop(int) { gControl.stop = 1; }
void OnStartKey(int) { ++gControl.startPresses; }

void Handle(int sig, void (*fn)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);  // no SA_RESTART: blocking calls return and see the flag
}

// Writes the ready file whole under a temporary name and renames it, so a reader never sees
// it half written.
void WriteReadyFile(const char* path, const char* text) {
  char tmp[4096];
  // The process id keeps two simulators given the same path from sharing a temporary file. A name
  // too long for the buffer is given up, since a cut one would name another file.
  if (std::snprintf(tmp, sizeof tmp, "%s.%d.tmp", path, int(getpid())) >= int(sizeof tmp)) return;
  FILE* f = std::fopen(tmp, "w");
  if (!f) return;
  bool ok = std::fputs(text, f) >= 0;
  // fclose stands first so that the file is closed even after a failed write; it also reports
  // errors from the final flush.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp, path) != 0) std::remove(tmp);
}

int Render(const hv::sim::Options& o, const hv::sim::PnmImage* image) {
  using namespace hv::sim;
  JobLayout job;
  if (!DeriveJob(o.render.request, &job)) {
    std::fprintf(stderr, "scanner-sim: the device would reject these parameters\n");
    return 2;
  }
  if (!job.geometry.imagePixels) {
    std::fprintf(stderr, "scanner-sim: the area holds no pixel at this resolution\n");
    return 2;
  }
  PageSource page{image, o.device.pageDpi, o.render.stamp};
  std::vector<uint8_t> rows;
  RenderJobImage(page, job, &rows);
  if (!WriteJobPnm(o.render.outPath, job, rows)) {
    std::fprintf(stderr, "scanner-sim: cannot write %s\n", o.render.outPath);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hv::sim;
  Options o;
  char err[256] = {};
  if (!ParseOptions(argc, argv, &o, err)) {
    std::fprintf(stderr, "scanner-sim: %s\n", err);
    return 2;
  }
  if (o.help) {
    std::fputs(HelpText(), stdout);
    return 0;
  }
  PnmImage image;
  if (o.pagePath) {
    if (!LoadPnm(o.pagePath, &image, err)) {
      std::fprintf(stderr, "scanner-sim: %s: %s\n", o.pagePath, err);
      return 2;
    }
    // Render threads read the image through this pointer. It is declared before the device, so it
    // outlives the device's scan and its threads.
    o.device.pageImage = &image;
  }
  if (o.render.outPath) return Render(o, o.pagePath ? &image : nullptr);

  Handle(SIGTERM, OnStop);
  Handle(SIGINT, OnStop);
  Handle(SIGUSR1, OnStartKey);
  Handle(SIGALRM, OnStop);
  // Writing to a connection the client has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  if (o.lifetimeSeconds) alarm(o.lifetimeSeconds);

  DeviceState device;
  InitDevice(&device, o.device);
  Server server;
  if (!OpenServer(o.server, &server, err)) {
    std::fprintf(stderr, "scanner-sim: %s\n", err);
    if (o.readyFile) {
      char text[300];
      std::snprintf(text, sizeof text, "failed: %s\n", err);
      WriteReadyFile(o.readyFile, text);
    }
    return 1;
  }
  if (o.readyFile) {
    char text[32];
    std::snprintf(text, sizeof text, "%d\n", int(getpid()));
    WriteReadyFile(o.readyFile, text);
  }
  std::fputs("ready\n", stdout);
  // stdout is block buffered when piped, so a waiting parent would not see the line without this.
  std::fflush(stdout);
  int result = RunServer(&server, &device, &gControl) ? 0 : 1;
  if (o.readyFile) std::remove(o.readyFile);
  return result;
}
