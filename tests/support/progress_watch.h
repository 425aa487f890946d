// Watches the progress windows of this thread while it exists: how many dialogs were made,
// the titles they were given and the texts of their percentage line, in order.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/resource.h"

namespace hvtest {

struct ProgressWatch {
  int made = 0;  // top-level dialogs: progress windows where no message box comes up
  std::vector<std::string> titles, percents;
  HHOOK create = nullptr, calls = nullptr;
  static inline ProgressWatch* current = nullptr;

  static bool IsDialog(HWND w) {
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    return lstrcmpA(cls, "#32770") == 0;
  }
  static LRESULT CALLBACK OnCreate(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
      auto* cbt = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
      // A dialog's class is the atom 32770.
      if (HIWORD(reinterpret_cast<uintptr_t>(cbt->lpcs->lpszClass)) == 0 &&
          LOWORD(reinterpret_cast<uintptr_t>(cbt->lpcs->lpszClass)) == 32770 && !(cbt->lpcs->style & WS_CHILD))
        ++current->made;
    }
    return CallNextHookEx(current->create, code, wParam, lParam);
  }
  static LRESULT CALLBACK OnCall(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->message == WM_SETTEXT && m->lParam) {
      const char* text = reinterpret_cast<const char*>(m->lParam);
      if (IsDialog(m->hwnd)) {
        current->titles.push_back(text);
      } else if (GetDlgCtrlID(m->hwnd) == IDC_PROGRESS_PERCENT && GetParent(m->hwnd) && IsDialog(GetParent(m->hwnd))) {
        current->percents.push_back(text);
      }
    }
    return CallNextHookEx(current->calls, code, wParam, lParam);
  }
  ProgressWatch() {
    current = this;
    create = SetWindowsHookExA(WH_CBT, OnCreate, nullptr, GetCurrentThreadId());
    calls = SetWindowsHookExA(WH_CALLWNDPROC, OnCall, nullptr, GetCurrentThreadId());
  }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;
  ~ProgressWatch() {
    UnhookWindowsHookEx(create);
    UnhookWindowsHookEx(calls);
    current = nullptr;
  }
};

}  // namespace hvtest
