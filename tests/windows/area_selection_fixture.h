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
#include "dialog_driver.h"
#include "dialog_fixture.h"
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
#include "dialogs/area_selection.h"
#include "ui/dialog_windows.h"
#include "dialogs/scan_dialog.h"
#include "xfer_fixture.h"

namespace areasel {

using namespace hv;
using hvtest::PumpFor;
using hvtest::PumpUntil;

inline std::string Str(const SelectionRect& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

inline HCURSOR System(int id) { return LoadCursorA(nullptr, MAKEINTRESOURCEA(id)); }

struct AreaSelectionTest : hvtest::DialogSessionTest {
  SelectionRect frame{};

  void SetUp() override {
    DialogSessionTest::SetUp();
    gDevice.duplexUnitFitted = 0;
    gDevice.maxAreaWidth = 1170;
    gDevice.maxAreaLength = 1700;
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
    DialogSessionTest::TearDown();
  }
  // The dialogs up, the preview above everything at the screen's left edge (the right-hand
  // strip belongs to the screenshot and tooltip tests, the centre to the other tests' windows).
  void Enable() {
    DialogSessionTest::Enable();
    if (HasFatalFailure()) return;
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
};

}  // namespace areasel
