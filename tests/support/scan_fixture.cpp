// The shared pieces of the in-process scan and transfer tests (see scan_fixture.h).
#include "scan_fixture.h"

#include <cctype>
#include <cstdio>

#include "adjust/adjustment_state.h"
#include "device/scan_job.h"
#include "device/transport.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"

namespace hvtest {

// GetEnvironmentVariableA returns the length without the terminator on success, but the size it
// needs when the buffer is too small, so n < sizeof buf tells the two apart; the longest value
// returned has 1023 characters.
std::string Env(const char* name) {
  char buf[1024];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::vector<std::string> FilesLike(const std::string& dir, std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    // The loop goes on after a match, so a name that fits two prefixes is listed twice.
    for (const char* p : prefixes)
      if (_strnicmp(fd.cFileName, p, strlen(p)) == 0) out.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

bool ParsePnm(const std::string& text, Pnm* out) {
  if (text.size() < 3 || text[0] != 'P') return false;
  out->kind = text[1];
  size_t pos = 2;
  int fields[3] = {};
  // A bi-level header has only width and height; the other kinds carry a maximum value as third
  // field, which is read but not checked.
  const int want = out->kind == '4' ? 2 : 3;
  for (int f = 0; f < want; ++f) {
    while (pos < text.size() && isspace((unsigned char)text[pos])) ++pos;
    if (pos >= text.size() || !isdigit((unsigned char)text[pos])) return false;
    while (pos < text.size() && isdigit((unsigned char)text[pos])) fields[f] = fields[f] * 10 + (text[pos++] - '0');
  }
  // Exactly one byte is skipped, because the first pixel byte may itself have the value of a
  // whitespace character.
  ++pos;  // the one whitespace before the data
  out->width = fields[0];
  out->height = fields[1];
  // Bytes per unpadded row: a width of 10 gives 30 for colour, 10 for grey and 2 for bi-level.
  const size_t row = out->kind == '6' ? 3u * out->width : out->kind == '5' ? out->width : (out->width + 7) / 8;
  const size_t need = row * out->height;
  if (text.size() < pos + need) return false;
  out->data.assign(text.begin() + pos, text.begin() + pos + need);
  return true;
}

bool RenderPage(const SimProcess& sim, const std::string& paramsHex, Pnm* page, const std::string& extra) {
  std::string exe = Env("HV_SCANNER_SIM_OVERRIDE");
  if (exe.empty()) exe = Env("HV_SCANNER_SIM");
  static int counter = 0;
  // The counter gives each render in this process a new file name, so the polling below can't take
  // an earlier page for this one.
  const std::string name = "expected" + std::to_string(++counter) + ".pnm";
  std::string cmd = exe + " --render " + sim.unixDir + name + " --params " + paramsHex;
  if (!extra.empty()) cmd += " " + extra;
  if (!RunUnixCommand(cmd)) return false;
  // The command runs without waiting: poll until the whole file is there.
  for (int waited = 0; waited < 15000; waited += 20) {
    if (ParsePnm(ReadFileBytes(sim.dir + name), page)) return true;
    Sleep(20);
  }
  return false;
}

bool RenderPreparedPage(const SimProcess& sim, Pnm* page) {
  return RenderPage(sim, Hex(hv::gScanJob.scanParams, 13), page);
}

// The stride must be at least the page's own row size, since rows are copied or set at y * stride
// without a check.
Bytes ExpectedRows(const Pnm& page, size_t stride) {
  Bytes out(stride * page.height, 0);
  if (page.kind == '4') {
    const size_t p4 = (page.width + 7) / 8;
    // Setting bits one by one leaves those past the width 0, where inverting whole bytes would
    // make them 1. With width 10, x = 9 tests and sets mask 0x40 of byte 1.
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (!(page.data[y * p4 + x / 8] & (0x80 >> (x % 8)))) out[y * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    return out;
  }
  const size_t row = page.kind == '6' ? 3u * page.width : page.width;
  for (int y = 0; y < page.height; ++y) memcpy(&out[y * stride], &page.data[y * row], row);
  return out;
}

void SetScan(int mode, int dpi, Area a, int rotation, int sharp) {
  hv::ScanSettings& s = hv::gSettings;
  s.paperSize = hv::kPaperCustom;
  s.scanMode = mode;
  s.resolution = uint16_t(dpi);
  s.automatic = 0;
  s.rotation = rotation;
  s.sharp = sharp;
  s.duplex = 0;
  s.pushScan = 0;
  s.areaLeft = a.left;
  s.areaTop = a.top;
  s.areaWidth = a.width;
  s.areaLength = a.length;
  s.areaRight = a.left + a.width;
  s.areaBottom = a.top + a.length;
  hv::DeriveSettings(s);
  hv::ResetAdjustmentTables(hv::gAdjust);
  for (hv::HueSatSet& set : hv::gAdjust.hueSat) set = {0, 0, 0};
  hv::gAdjust.brightness = 0;
}

// The timer keeps firing, so cancelsSent grows with each tick that finds the title, not once per
// dialog.
void CALLBACK CancelTick(HWND w, UINT, UINT_PTR, DWORD) {
  if (WindowText(w) == cancelTitle) {
    ++cancelsSent;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

// A failed ASSERT_TRUE leaves only this method, before the settings are changed; the calling test
// runs on unless it checks for the failure.
void ScanFixture::StartSim(const std::vector<std::string>& options) {
  sim = std::make_unique<SimProcess>(options);
  ASSERT_TRUE(sim->ready);
  UseSimulator(*sim);
  hv::gEnvironment.socketTimeoutMs = 20000;
}

}  // namespace hvtest
