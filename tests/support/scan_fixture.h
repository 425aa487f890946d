// What the in-process scan and transfer tests share: a simulator of the test's own with the
// settings pointed at it, a scan's settings from mode, resolution and area, the device's page
// as the simulator renders it, and cancelling a progress dialog by its title.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "message_catcher.h"
#include "resources/resource.h"
#include "private_temp.h"
#include "sim_process.h"

namespace hvtest {

using Bytes = std::vector<uint8_t>;

// An environment variable of the test process, empty when unset or too long.
std::string Env(const char* name);

// Files in a folder (ending in '\') whose names start with one of the prefixes, any case.
std::vector<std::string> FilesLike(const std::string& dir, std::initializer_list<const char*> prefixes);

// Lower-case hex digits of the bytes.
std::string Hex(const uint8_t* p, size_t n);

// ---- the device's page -----------------------------------------------------------------------

struct Pnm {
  char kind = 0;  // '4' bi-level (1 = black), '5' grey, '6' colour
  int width = 0, height = 0;
  Bytes data;     // the rows, unpadded
};

// A binary PNM; false when the header is bad or the rows are not all there yet.
bool ParsePnm(const std::string& text, Pnm* out);

// What the device delivers for a parameter block (26 hex digits), image pixels only; extra
// passes further scanner-sim options (e.g. the sheet and side).
bool RenderPage(const SimProcess& sim, const std::string& paramsHex, Pnm* page, const std::string& extra = "");

// The same for the parameter block of the prepared job.
bool RenderPreparedPage(const SimProcess& sim, Pnm* page);

// The rows a neutral scan of the page delivers, top row first, one stride apart with zero
// padding: colour red first, grey as is, bi-level the complement of the device's bits
// (1 = white) with the bits past the last pixel 0.
Bytes ExpectedRows(const Pnm& page, size_t stride);

// ---- settings of a scan ------------------------------------------------------------------------

struct Area {
  int left, top, width, length;  // 1/100 inch
};

// A custom-area scan in one mode, no adjustment, simplex, no push scan.
void SetScan(int mode, int dpi, Area a, int rotation = 0, int sharp = 0);

// ---- cancelling a progress dialog ---------------------------------------------------------------

// The title CancelDialog watches for, and how many cancels it has sent.
inline std::string cancelTitle;
inline int cancelsSent = 0;

// Timer callback: presses Cancel in the window when it carries cancelTitle.
void CALLBACK CancelTick(HWND w, UINT, UINT_PTR, DWORD);

// ---- fixture ----------------------------------------------------------------------------------

struct ScanFixture : testing::Test {
  PrivateTemp temp;
  MessageCatcher catcher;
  std::unique_ptr<SimProcess> sim;

  void SetUp() override {
    cancelTitle.clear();
    cancelsSent = 0;
  }
  // Starts a simulator with these options and points the settings at it.
  void StartSim(const std::vector<std::string>& options = {});
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : catcher.boxes) t.push_back(b.text);
    return t;
  }
  // The simulator's log lines so far for one command.
  size_t Count(const char* name) const {
    size_t n = 0;
    for (const std::string& line : sim->LogLines()) n += line.compare(0, strlen(name), name) == 0;
    return n;
  }
  // Cancels the dialog with this title as soon as it takes a progress step: a timer clicks Cancel
  // while the dialog has the title, and each percentage the dialog shows under the title has the
  // click posted at once, so that a step which is up for moments only (the end of overlapped
  // bands) still takes it at its next pump, however late a loaded machine's timer would fire. (A
  // click before the first percentage would not count: the dialog has nothing to cancel yet.)
  void CancelDialog(const char* title) {
    cancelTitle = title;
    catcher.onDialog = [](HWND w) { SetTimer(w, 0x4856, 1, CancelTick); };
    if (!titleHook) {
      cancelling = this;
      titleHook = SetWindowsHookExA(WH_CALLWNDPROC, OnTitle, nullptr, GetCurrentThreadId());
    }
  }
  ~ScanFixture() override {
    if (titleHook) UnhookWindowsHookEx(titleHook);
    cancelling = nullptr;
  }

 private:
  HHOOK titleHook = nullptr;
  static inline ScanFixture* cancelling = nullptr;
  static LRESULT CALLBACK OnTitle(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // Only while the test cancels (it ends that by clearing onDialog): a percentage shown in a
    // dialog of the title.
    if (code == HC_ACTION && m->message == WM_SETTEXT && m->lParam && cancelling &&
        cancelling->catcher.onDialog && GetDlgCtrlID(m->hwnd) == IDC_PROGRESS_PERCENT &&
        *reinterpret_cast<const char*>(m->lParam) != 0) {
      HWND dialog = GetParent(m->hwnd);
      char title[128] = {};
      if (dialog && GetWindowTextA(dialog, title, sizeof title) > 0 && cancelTitle == title) {
        ++cancelsSent;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
};

}  // namespace hvtest
