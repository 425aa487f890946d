// Shared by the native and file transfer tests: a simulator of the test's own, scan settings,
// the device's page as the simulator renders it, the rows a neutral scan delivers from it, and
// cancelling a progress dialog by its title.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "device/prepare_scan_job.h"
#include "device/run_scan_job.h"
#include "device/scan_job.h"
#include "device/spool.h"
#include "device/transport.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "twain/device_facts.h"
#include "twain/session.h"

namespace xfer {

using Bytes = std::vector<uint8_t>;

inline std::string Env(const char* name) {
  char buf[1024];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Files in a folder whose names start with one of the prefixes (case-insensitive).
inline std::vector<std::string> FilesLike(const std::string& dir, std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    for (const char* p : prefixes)
      if (_strnicmp(fd.cFileName, p, strlen(p)) == 0) out.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

// ---- the device's page -----------------------------------------------------------------------

struct Pnm {
  char kind = 0;  // '4', '5', '6'
  int width = 0, height = 0;
  Bytes data;
};

inline bool ParsePnm(const std::string& text, Pnm* out) {
  if (text.size() < 3 || text[0] != 'P') return false;
  out->kind = text[1];
  size_t pos = 2;
  int fields[3] = {};
  int want = out->kind == '4' ? 2 : 3;
  for (int f = 0; f < want; ++f) {
    while (pos < text.size() && isspace((unsigned char)text[pos])) ++pos;
    if (pos >= text.size() || !isdigit((unsigned char)text[pos])) return false;
    while (pos < text.size() && isdigit((unsigned char)text[pos])) fields[f] = fields[f] * 10 + (text[pos++] - '0');
  }
  ++pos;
  out->width = fields[0];
  out->height = fields[1];
  size_t row = out->kind == '6' ? 3u * out->width : out->kind == '5' ? out->width : (out->width + 7) / 8;
  size_t need = row * out->height;
  if (text.size() < pos + need) return false;
  out->data.assign(text.begin() + pos, text.begin() + pos + need);
  return true;
}

inline std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// What the device delivers for a parameter block (hex of the 13 bytes), image pixels only.
inline bool RenderPage(const hvtest::SimProcess& sim, const std::string& paramsHex, Pnm* page,
                       const std::string& extra = "") {
  std::string exe = Env("HV_SCANNER_SIM_OVERRIDE");
  if (exe.empty()) exe = Env("HV_SCANNER_SIM");
  static int counter = 0;
  std::string name = "expected" + std::to_string(++counter) + ".pnm";
  std::string cmd = exe + " --render " + sim.unixDir + name + " --params " + paramsHex + " " + extra;
  if (!hvtest::RunUnixCommand(cmd)) return false;
  for (int waited = 0; waited < 15000; waited += 20) {
    if (ParsePnm(hvtest::ReadFileBytes(sim.dir + name), page)) return true;
    Sleep(20);
  }
  return false;
}

inline bool RenderPreparedPage(const hvtest::SimProcess& sim, Pnm* page) {
  return RenderPage(sim, Hex(hv::ScanParamsBytes, 13), page);
}

// The image rows a neutral scan of the page delivers, top row first, each rowBytes long:
// colour red-green-blue, grey as is, bi-level the complement of the device's bits (1 = white)
// with the bits past the last pixel 0.
inline std::vector<Bytes> DeliveredRows(const Pnm& page, size_t rowBytes) {
  std::vector<Bytes> rows(size_t(page.height), Bytes(rowBytes, 0));
  const size_t w = size_t(page.width);
  for (size_t y = 0; y < rows.size(); ++y) {
    if (page.kind == '6') {
      memcpy(rows[y].data(), &page.data[y * 3 * w], 3 * w);
    } else if (page.kind == '5') {
      memcpy(rows[y].data(), &page.data[y * w], w);
    } else {
      const size_t p4 = (w + 7) / 8;
      for (size_t x = 0; x < w; ++x)
        if (!(page.data[y * p4 + x / 8] & (0x80 >> (x % 8)))) rows[y][x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return rows;
}

// The pixel area of a bottom-up DIB or BMP of those rows: blue-green-red, padded to 4 bytes.
inline Bytes DibPixels(const std::vector<Bytes>& rows, size_t rowBytes, bool colour) {
  const size_t stride = (rowBytes + 3) / 4 * 4;
  Bytes out(stride * rows.size(), 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    uint8_t* dst = &out[(rows.size() - 1 - y) * stride];
    memcpy(dst, rows[y].data(), rowBytes);
    if (colour)
      for (size_t i = 0; i + 2 < rowBytes; i += 3) std::swap(dst[i], dst[i + 2]);
  }
  return out;
}

// The first mismatching byte, or -1.
inline long FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

// The BITMAPINFOHEADER and colour table every DIB and BMP of the job must carry.
inline void ExpectDibHeader(const uint8_t* h, const hv::ScanJob& job) {
  const uint32_t stride = (job.ImageRowBytes + 3u) / 4 * 4;
  const int bpp = job.BitsPerPixel;
  EXPECT_EQ(Le32(h + 0), 40u);
  EXPECT_EQ(int32_t(Le32(h + 4)), job.ImageWidth);
  EXPECT_EQ(int32_t(Le32(h + 8)), job.ImageHeight);
  EXPECT_EQ(Le16(h + 12), 1);
  EXPECT_EQ(Le16(h + 14), bpp);
  EXPECT_EQ(Le32(h + 16), 0u);
  EXPECT_EQ(Le32(h + 20), stride * uint32_t(job.ImageHeight));
  const uint32_t ppm = job.XResolution == 300 ? 11811u : job.XResolution == 150 ? 5905u
                                                                                 : uint32_t(job.XResolution) * 10000 / 254;
  EXPECT_EQ(Le32(h + 24), ppm);
  EXPECT_EQ(Le32(h + 28), ppm);
  EXPECT_EQ(Le32(h + 32), bpp == 1 ? 2u : bpp == 8 ? 256u : 0u);
  EXPECT_EQ(Le32(h + 36), 0u);
  const uint8_t* t = h + 40;
  if (bpp == 1) {
    const uint8_t want[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    EXPECT_EQ(memcmp(t, want, 8), 0);
  } else if (bpp == 8) {
    int bad = 0;
    for (int i = 0; i < 256; ++i) bad += t[4 * i] != i || t[4 * i + 1] != i || t[4 * i + 2] != i || t[4 * i + 3] != 0;
    EXPECT_EQ(bad, 0);
  }
}

// ---- scan settings ---------------------------------------------------------------------------

struct Area {
  int left, top, width, length;  // 1/100 inch
};

inline void SetScan(int mode, int dpi, Area a) {
  hv::ScanSettings& s = hv::gSettings;
  s.paperSize = hv::kPaperCustom;
  s.scanMode = mode;
  s.resolution = uint16_t(dpi);
  s.automatic = 0;
  s.rotation = 0;
  s.sharp = 0;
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

// The pages every transfer is checked on: each class at 150 and 300 dpi, and the odd width of
// 2481 pixels (8.27 in at 300 dpi) whose rows need padding.
struct PageCase {
  const char* name;
  int mode;
  int dpi;
  Area area;
};
inline void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

inline const PageCase kPageCases[] = {
    {"colour150", 0, 150, {30, 40, 210, 40}},     // 315 pixels: rows of 945 bytes
    {"colour2481", 0, 300, {0, 100, 827, 20}},    // rows of 7443 bytes, stride 7444
    {"grey150", 1, 150, {20, 30, 250, 40}},       // 375 pixels: stride 376
    {"grey2481", 1, 300, {0, 100, 827, 20}},      // stride 2484
    {"text150", 5, 150, {10, 10, 400, 40}},       // 600 pixels
    {"photo2481", 2, 300, {0, 100, 827, 20}},     // 2481 bits in 312 bytes
};

// ---- cancelling a progress dialog ---------------------------------------------------------------

inline std::string cancelTitle;
inline int cancelsSent = 0;

inline void CALLBACK CancelTick(HWND w, UINT, UINT_PTR, DWORD) {
  if (hvtest::WindowText(w) == cancelTitle) {
    ++cancelsSent;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

// The title of the dialog the transfers fill their image under.
inline constexpr char kTransferTitle[] = "Transferring Image...";

// ---- fixture ----------------------------------------------------------------------------------

struct XferTest : testing::Test {
  hvtest::PrivateTemp temp;
  hvtest::MessageCatcher catcher;
  std::unique_ptr<hvtest::SimProcess> sim;

  void StartSim(const std::vector<std::string>& options = {}) {
    sim = std::make_unique<hvtest::SimProcess>(options);
    ASSERT_TRUE(sim->ready);
    hvtest::UseSimulator(*sim);
    hv::socketTimeoutMs = 20000;
  }
  void SetUp() override {
    hv::SessionState = hv::kStateXferReady;
    hv::opticalResolution = 600;
    hv::IsOwnApplication = 0;
    hv::JobPrepared = 0;
    hv::JobPhase = 0;
    hv::ConditionCode() = 0;
    cancelTitle.clear();
    cancelsSent = 0;
  }
  void TearDown() override {
    catcher.onDialog = nullptr;
    hv::DiscardOutputFile();
    hv::DiscardSpool();
    hv::CloseScanner();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : catcher.boxes) t.push_back(b.text);
    return t;
  }
  size_t Count(const char* name) const {
    size_t n = 0;
    for (const std::string& line : sim->LogLines()) n += line.compare(0, strlen(name), name) == 0;
    return n;
  }
  // CMD_ABORT_SCAN lines once the simulator has logged what it received so far.
  size_t AbortsLogged() const {
    hv::CloseScanner();
    sim->WaitLogLines(sim->LogLines().size() + 1, 500);
    return Count("CMD_ABORT_SCAN");
  }
  bool ScanFilesGone() const { return FilesLike(temp.dir, {"XXQRMXX0", "VRL"}).empty(); }
  // Cancels the dialog with this title as soon as it takes a progress step.
  void CancelDialog(const char* title) {
    cancelTitle = title;
    catcher.onDialog = [](HWND w) { SetTimer(w, 0x4856, 1, CancelTick); };
  }
};

}  // namespace xfer
