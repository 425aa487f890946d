// The message-box catcher: a CBT hook on the test's thread.
#include "message_catcher.h"

namespace hvtest {
namespace {

MessageCatcher* current = nullptr;
HHOOK hook = nullptr;

// Static text ids of a message box: Windows uses 0xFFFF, Wine 100; the icon 0x14 or 1088.
HWND BoxTextControl(HWND box) {
  for (int id : {0xFFFF, 100}) {
    HWND c = GetDlgItem(box, id);
    char cls[16] = {};
    if (c && GetClassNameA(c, cls, sizeof cls) && lstrcmpiA(cls, "Static") == 0) return c;
  }
  return nullptr;
}

BoxIcon IconOf(HWND box) {
  for (int id : {0x14, 1088}) {
    HWND c = GetDlgItem(box, id);
    if (!c) continue;
    HICON icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
    if (!icon) return BoxIcon::None;
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32515))) return BoxIcon::Warning;
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32513))) return BoxIcon::Error;
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32516))) return BoxIcon::Information;
    if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32514))) return BoxIcon::Question;
    return BoxIcon::Other;
  }
  return BoxIcon::None;
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && current) {
    HWND w = reinterpret_cast<HWND>(wParam);
    // Under Wine the hook also hears of other processes' windows being activated (the display
    // is shared by the parallel tests): only this thread's boxes are ours.
    if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId())
      return CallNextHookEx(hook, code, wParam, lParam);
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    // Other processes share the display, so a box can be activated more than once before it
    // closes: each box counts once.
    bool seen = false;
    for (HWND h : current->seen) seen = seen || h == w;
    if (!seen && lstrcmpA(cls, "#32770") == 0) {
      current->seen.push_back(w);
      if (HWND text = BoxTextControl(w); text && (GetDlgItem(w, 0x14) || GetDlgItem(w, 1088))) {
        current->boxes.push_back({WindowText(w), WindowText(text), IconOf(w)});
        // Whatever buttons it has, the first one ends it (OK, or the default of the box).
        int button = GetDlgItem(w, IDOK) ? IDOK : (GetDlgItem(w, IDCANCEL) ? IDCANCEL : IDYES);
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      } else if (current->onDialog) {
        current->onDialog(w);
      }
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

std::string WindowText(HWND w) {
  char buf[1024];
  int n = GetWindowTextA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

MessageCatcher::MessageCatcher() {
  current = this;
  hook = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

MessageCatcher::~MessageCatcher() {
  if (hook) UnhookWindowsHookEx(hook);
  hook = nullptr;
  current = nullptr;
}

}  // namespace hvtest
