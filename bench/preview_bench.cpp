// The preview under Wine against a full-speed scanner-sim: the source opened and enabled with
// its dialogs through DS_Entry, then Prescan pressed and the preview painted with the new image,
// timed against draining the same raw bytes from the device; and the repaint of the image after
// an adjustment change. Prints two table lines:
//   preview-prescan <MB/s> vs-memcpy=<drain s / prescan s> vs-opencv=- s=<seconds> drain-s=<s> raw-mb=<n>
//   preview-repaint <MB/s> vs-memcpy=- vs-opencv=- ms=<median ms> min-ms=<ms> thumbnail=<w>x<h>
// (the repaint's MB/s counts the thumbnail's bytes).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "adjust/thumbnails.h"
#include "device/command_blocks.h"
#include "device/device_replies.h"
#include "device/scan_job.h"
#include "device/scan_params.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "twain/twain_types.h"
#include "ui/dialog_windows.h"
#include "dialogs/preview_pane.h"
#include "wine_bench.h"

extern "C" hv::TW_UINT16 WINAPI DS_Entry(hv::TW_IDENTITY* origin, hv::TW_UINT32 dg, hv::TW_UINT16 dat,
                                         hv::TW_UINT16 msg, hv::TW_MEMREF data);

namespace {

using hvbench::Now;

int Fail(const char* what) {
  fprintf(stderr, "hv_bench_preview: %s failed\n", what);
  return 1;
}

// The prescan's raw bytes drained from the device with the same request, nothing kept.
double DrainPrescan(uint64_t* rawBytes) {
  if (hv::OpenScanner() != 1) return -1;
  uint8_t params[hv::kScanParamsBytes];
  hv::StoreScanParams(hv::kPrescanParams, params);
  hv::ScanGeometry g{};
  if (!hv::BeginScan(hv::gScanJob.sharedReply, params) ||
      !hv::DecodeGeometry(std::span<const uint8_t>(hv::gScanJob.sharedReply, hv::kGeometryReplyBytes), &g) ||
      hv::ComputeJobGeometry(g, hv::kPrescanParams.modeCode, 50, 50, &hv::gScanJob.geometry) != hv::GeometryOk)
    return -1;
  *rawBytes = uint64_t(hv::RawBytesPerLine()) * hv::gScanJob.geometry.rawLines;
  const double seconds = hvbench::DrainLines();
  hv::CloseScanner();
  return seconds;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The settings the open loads: the simulator over the network, the Manual form in colour.
void WriteIni(const hvtest::SimProcess& sim) {
  const std::string ini = hvbench::tempDir + "HVSCANDS.INI";
  const char* section = "HALDEN VIRKOSA Q72 PCL Scanner";
  auto put = [&](const char* key, const std::string& value) {
    WritePrivateProfileStringA(section, key, value.c_str(), ini.c_str());
  };
  put("UseUSB", "0");
  put("AutoIP", std::to_string(sim.addressValue));
  put("Paper Size", "2");
  put("Scan Mode", "0");
  put("Resolution", "300");
  put("Automatic", "1");
}

int Run(const hvtest::SimProcess& sim) {
  using namespace hv;
  uint64_t rawBytes = 0;
  // The first drain lets the simulator render the glass; the second is the one measured.
  if (DrainPrescan(&rawBytes) < 0) return Fail("drain (warm-up)");
  const double drain = DrainPrescan(&rawBytes);
  if (drain < 0) return Fail("drain");
  WriteIni(sim);

  TW_IDENTITY app{};
  app.Id = 7;
  app.ProtocolMajor = 1;
  app.ProtocolMinor = 9;
  app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  strcpy(app.ProductName, "hv preview bench");
  TW_IDENTITY source{};
  DS_Entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source);
  source.Id = 0x4242;
  if (DS_Entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS) return Fail("open");
  gSettings.automatic = kFormManual;
  gSettings.scanMode = 0;
  gSettings.scanModeIndex = 0;
  TW_USERINTERFACE ui{1, 0, GetDesktopWindow()};
  if (DS_Entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return Fail("enable");
  HWND preview = gDialogs.preview;
  UpdateWindow(preview);
  Pump();

  const double t0 = Now();
  SendMessageA(preview, WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_PRESCAN, BN_CLICKED),
               LPARAM(GetDlgItem(preview, IDC_PREVIEW_PRESCAN)));
  UpdateWindow(preview);
  GdiFlush();
  const double prescan = Now() - t0;
  char path[MAX_PATH];
  GetTempPathA(sizeof path, path);
  if (GetFileAttributesA((std::string(path) + "A3QDRS.TMP").c_str()) == INVALID_FILE_ATTRIBUTES)
    return Fail("prescan");

  // An adjustment change: a new brightness, the tables rebuilt, the image repainted.
  std::vector<double> ms;
  for (int i = 0; i < 30; ++i) {
    gAdjust.brightness = (i % 2) ? 30 : -30;
    const double r0 = Now();
    RedrawPreviewImage();
    GdiFlush();
    ms.push_back((Now() - r0) * 1000.0);
    Pump();
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  RECT frame = gPreviewPane.frameRect;
  const int tw = frame.right - frame.left - 4, th = frame.bottom - frame.top - 4;
  const double thumbnailBytes = double(tw) * th * 3;

  DS_Entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  DS_Entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);

  printf("preview-prescan %.1f vs-memcpy=%.2f vs-opencv=- s=%.3f drain-s=%.3f raw-mb=%.2f\n",
         double(rawBytes) / prescan / 1e6, drain / prescan, prescan, drain, double(rawBytes) / 1e6);
  printf("preview-repaint %.0f vs-memcpy=- vs-opencv=- ms=%.2f min-ms=%.2f thumbnail=%dx%d\n",
         thumbnailBytes / (median / 1000.0) / 1e6, median, ms.front(), tw, th);
  return 0;
}

}  // namespace

int main() {
  return hvbench::RunWithSimulator(Fail, "hvpbench", [](const hvtest::SimProcess& sim) {
    hv::gEnvironment.socketTimeoutMs = 20000;
    return Run(sim);
  });
}
