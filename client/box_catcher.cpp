// A CBT hook on twscan's thread: a window of the dialog class that gets activated is a message
// box when it carries the box's static text and icon controls, else some other dialog.
#include "client/box_catcher.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/values.h"

namespace hv {
namespace {

HHOOK gHook = nullptr;
BoxPolicy gPolicy = BoxPolicy::DismissAll;
std::vector<HWND> gSeen;

std::string TextOf(HWND w) {
  char buf[2048];
  int n = GetWindowTextA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

// Windows numbers a box's text 0xFFFF and its icon 0x14; Wine uses 100 and 1088.
HWND BoxText(HWND w) {
  for (int id : {0xFFFF, 100}) {
    HWND c = GetDlgItem(w, id);
    char cls[16] = {};
    if (c && GetClassNameA(c, cls, sizeof cls) && lstrcmpiA(cls, "Static") == 0) return c;
  }
  return nullptr;
}

const char* IconName(HWND w) {
  for (int id : {0x14, 1088}) {
    HWND c = GetDlgItem(w, id);
    if (!c) continue;
    HICON icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
    if (!icon) return "none";
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32515))) return "warning";
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32513))) return "error";
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32516))) return "information";
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32514))) return "question";
    return "other";
  }
  return "none";
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND w = reinterpret_cast<HWND>(wParam);
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    bool seen = false;
    for (HWND h : gSeen) seen = seen || h == w;
    // A window is activated again whenever focus comes back to it; it is reported once.
    if (!seen && lstrcmpA(cls, "#32770") == 0) {
      gSeen.push_back(w);
      HWND text = BoxText(w);
      bool box = text && (GetDlgItem(w, 0x14) || GetDlgItem(w, 1088));
      std::string line;
      if (box) {
        bool dismiss = gPolicy != BoxPolicy::Interactive;
        line = "box caption=" + Quote(TextOf(w).c_str()) + " text=" + Quote(TextOf(text).c_str()) +
               " icon=" + IconName(w) + (dismiss ? " action=dismissed" : " action=none");
        if (dismiss) {
          int button = GetDlgItem(w, IDOK) ? IDOK : (GetDlgItem(w, IDCANCEL) ? IDCANCEL : IDYES);
          PostMessageA(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        }
      } else {
        // The source's progress dialog (text 722, percentage 723) is modeless and blocks
        // nothing; cancelling it would abort the scan it reports on, so it is left alone.
        bool progress = GetDlgItem(w, 722) && GetDlgItem(w, 723);
        bool cancel = gPolicy == BoxPolicy::DismissAll && !progress;
        line = "dialog caption=" + Quote(TextOf(w).c_str()) +
               (cancel ? " action=cancelled" : " action=none");
        if (cancel) PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
      printf("%s\n", line.c_str());
      fflush(stdout);
    }
  }
  return CallNextHookEx(gHook, code, wParam, lParam);
}

}  // namespace

void StartBoxCatcher(BoxPolicy policy) {
  gPolicy = policy;
  if (!gHook) gHook = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

void StopBoxCatcher() {
  if (gHook) UnhookWindowsHookEx(gHook);
  gHook = nullptr;
}

}  // namespace hv
