// Unloading the source with its dialogs up, as an application (or a manager) does that frees the
// library without disabling or closing it: the source takes its mouse hook, its timers and its
// windows with it, and the application lives on with the display's own pointer moving over where
// the dialogs stood (a mouse hook sees only real input).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ds_loader.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "sim_process.h"
#include "source_session.h"

using namespace hv;

namespace {

// A call into code that is no longer mapped ends the test at once with a line that says so,
// instead of waiting for a debugger that never comes.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  fprintf(stderr, "the application crashed: exception %08lx at %p\n",
          static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), info->ExceptionRecord->ExceptionAddress);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The application's main window: topmost and over the whole screen, so that the pointer's
// moves reach this thread wherever the dialogs stood.
POINT lastMove = {-1, -1};
LONG moves = 0;

LRESULT CALLBACK AppWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE) {
    POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    ClientToScreen(w, &p);
    lastMove = p;
    ++moves;
  }
  return DefWindowProcA(w, message, wParam, lParam);
}

HWND MakeAppWindow() {
  WNDCLASSA c = {};
  c.lpfnWndProc = AppWindowProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "hv unload test application";
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&c);
  return CreateWindowExA(WS_EX_TOPMOST, c.lpszClassName, "application", WS_POPUP | WS_VISIBLE, 0, 0,
                         GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                         c.hInstance, nullptr);
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

template <typename Done>
bool PumpUntil(Done done, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Pump();
    Sleep(5);
  }
  return true;
}

BOOL CALLBACK CollectDialogs(HWND w, LPARAM out) {
  char name[16] = {};
  GetClassNameA(w, name, sizeof name);
  if (std::string(name) == "#32770") reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
  return TRUE;
}

std::vector<HWND> ThreadDialogs() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), CollectDialogs, reinterpret_cast<LPARAM>(&found));
  return found;
}

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(Unload, FreeingTheLibraryWithTheDialogsUpLeavesNothingBehindThatRuns) {
  SetUnhandledExceptionFilter(ReportCrash);
  hvtest::PrivateTemp tmp;
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  const HWND appWindow = MakeAppWindow();
  ASSERT_NE(appWindow, nullptr);

  hvtest::SourceLibrary lib;
  ASSERT_NE(lib.entry, nullptr);
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  std::vector<RECT> where;
  {
    hvtest::MessageCatcher catcher;
    ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
    ASSERT_EQ(hvtest::Enable(lib, &app, true, appWindow), TWRC_SUCCESS);
    Pump();
    for (HWND d : ThreadDialogs()) {
      if (!IsWindowVisible(d)) continue;
      RECT r{};
      GetWindowRect(d, &r);
      where.push_back(r);
    }
    ASSERT_GE(where.size(), 2u) << "the preview and the scan dialog are up";
    EXPECT_TRUE(catcher.boxes.empty());
  }

  // No disable, no close: the library goes.
  ASSERT_TRUE(FreeLibrary(lib.module));
  lib.module = nullptr;
  lib.entry = nullptr;
  ASSERT_EQ(GetModuleHandleA("HVSCANDS.ds"), nullptr) << "the library is still loaded";
  EXPECT_TRUE(ThreadDialogs().empty()) << "the source's windows outlived its code";

  // The pointer over each dialog's place, and a moment for any timer that was left to fire.
  std::vector<POINT> points;
  for (const RECT& r : where) {
    points.push_back(Centre(r));
    points.push_back({r.left + 5, r.top + 5});
  }
  for (const POINT& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    const LONG before = moves;
    ASSERT_TRUE(hvtest::RunUnixCommand("/usr/bin/xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)));
    EXPECT_TRUE(PumpUntil([&] { return moves > before && lastMove.x == p.x && lastMove.y == p.y; }, 10000))
        << "the application's window did not get the pointer's move";
  }
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start > 1000; }, 5000);
  // A hook left behind is called through its module: Wine loads the library again for it.
  EXPECT_EQ(GetModuleHandleA("HVSCANDS.ds"), nullptr) << "something left behind loaded the library again";
  DestroyWindow(appWindow);
}

}  // namespace
