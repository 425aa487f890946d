// Shared by the area selection's tests: the dialogs up with the preview where no other test's
// window stands, mouse messages to the dialog procedure, the frame's points on the screen.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "device/command_blocks.h"
#include "device/device_facts.h"
#include "fake_dsm/fake_manager.h"
#include "job/prepare_scan_job.h"
#include "resources/resource.h"
#include "settings/environment.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "source_session.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/session.h"
#include "ui/area_selection.h"
#include "ui/dialog_windows.h"
#include "ui/scan_dialog.h"
#include "xfer_fixture.h"

namespace areasel {

using namespace hv;

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > DWORD(timeoutMs)) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

inline void PumpFor(int ms) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= DWORD(ms); }, ms + 1000);
}

inline std::string Str(const SelectionRect& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

inline HCURSOR System(int id) { return LoadCursorA(nullptr, MAKEINTRESOURCEA(id)); }

struct AreaSelectionTest : xfer::XferTest {
  hvtest::FakeManager manager;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  bool enabled = false;
  SelectionRect frame{};

  void SetUp() override {
    XferTest::SetUp();
    gSession.state = kStateOpen;
    gSession.source.Id = hvtest::kAssignedSourceId;
    gSession.app.Id = hvtest::kAppId;
    lstrcpyA(gDevice.name, "Q72 test device");
    gDevice.duplexUnitFitted = 0;
    gDevice.maxAreaWidth = 1170;
    gDevice.maxAreaLength = 1700;
    constexpr int16_t kAll[kAllowedPixelTypeSlots] = {0, 1, 2, -1, -1, -1, -1, -1};
    std::copy(std::begin(kAll), std::end(kAll), AllowedPixelTypes);
    hvtest::SetScan(1, 150, {0, 0, 1170, 1700});
    // The Manual form with the adjustments of a fresh map file: neutral tables, so the scan is
    // the device's page.
    gSettings.automatic = kFormManual;
    ResetAdjustmentMap(gAdjust);
    ResetAdjustmentTables(gAdjust);
    gSettings.pushScan = 0;
    gSettings.duplex = 0;
    gSettings.unit = kUnitInches;
  }
  void TearDown() override {
    ClipCursor(nullptr);
    if (enabled) {
      EXPECT_EQ(hvtest::Disable(src, &app, true), TWRC_SUCCESS);
      enabled = false;
    }
    gSession.app.Id = 0;
    XferTest::TearDown();
  }
  // The dialogs up, the preview above everything at the screen's left edge (the right-hand
  // strip belongs to the screenshot and tooltip tests, the centre to the other tests' windows).
  void Enable() {
    ASSERT_EQ(hvtest::Enable(src, &app, true, GetDesktopWindow()), TWRC_SUCCESS);
    enabled = true;
    ASSERT_NE(gDialogs.preview, nullptr);
    SetWindowPos(gDialogs.preview, HWND_TOPMOST, 0, 120, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(gDialogs.preview);
    SetActiveWindow(gDialogs.preview);
    UpdateWindow(gDialogs.preview);
    frame = gAreaSelection.imageFrame;
  }
  // A client point of the preview at this offset from the frame's top-left corner.
  POINT At(int dx, int dy) const { return {frame.left + dx, frame.top + dy}; }
  // A mouse message to the dialog procedure; what it answers (a dialog's SendMessage result is
  // not that answer).
  INT_PTR Mouse(UINT message, POINT p, HWND w = nullptr) {
    const WPARAM keys = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ? MK_LBUTTON : 0;
    return Setting(w ? w : gDialogs.preview, message, keys, MAKELPARAM(p.x, p.y));
  }
  // A drag sent as messages without running the queue in between, so no real pointer input
  // takes part.
  void Drag(POINT from, POINT to) {
    Mouse(WM_MOUSEMOVE, from);
    Mouse(WM_LBUTTONDOWN, from);
    Mouse(WM_MOUSEMOVE, to);
    Mouse(WM_LBUTTONUP, to);
  }
  POINT Screen(POINT client) const {
    ClientToScreen(gDialogs.preview, &client);
    return client;
  }
  RECT FrameOnScreen() const {
    RECT r;
    GetWindowRect(GetDlgItem(gDialogs.preview, IDC_PREVIEW_FRAME), &r);
    return r;
  }
  size_t Notified(TW_UINT16 msg) const {
    size_t n = 0;
    for (const hvtest::FakeDsmCall& c : manager.Calls()) n += c.msg == msg;
    return n;
  }
};

}  // namespace areasel
