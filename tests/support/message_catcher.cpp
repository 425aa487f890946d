// The message-box catcher: hooks on the test's thread that see each dialog as it initialises
// and as it is activated.
#include "message_catcher.h"

namespace hvtest {
namespace {

MessageCatcher* current = nullptr;
HHOOK hook = nullptr;
HHOOK initHook = nullptr;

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

bool Seen(HWND w) {
  for (HWND h : current->seen)
    if (h == w) return true;
  return false;
}

// Records and dismisses w when it is a message box; false when it is some other dialog.
bool CatchBox(HWND w) {
  HWND text = BoxTextControl(w);
  if (!text || !(GetDlgItem(w, 0x14) || GetDlgItem(w, 1088))) return false;
  current->seen.push_back(w);
  current->boxes.push_back({WindowText(w), WindowText(text), IconOf(w)});
  if (current->onBox) current->onBox(current->boxes.back());
  // Whatever buttons it has, the first one ends it (OK, or the default of the box).
  int button = GetDlgItem(w, IDOK) ? IDOK : (GetDlgItem(w, IDCANCEL) ? IDCANCEL : IDYES);
  PostMessageA(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return true;
}

// A box is caught as soon as its initialisation is done, whether or not it ever becomes the
// active window: with other processes' windows on the same display it may not.
LRESULT CALLBACK InitProc(int code, WPARAM wParam, LPARAM lParam) {
  const CWPRETSTRUCT* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && current && m->message == WM_INITDIALOG && !Seen(m->hwnd)) {
    char cls[16] = {};
    GetClassNameA(m->hwnd, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0) CatchBox(m->hwnd);
  }
  return CallNextHookEx(initHook, code, wParam, lParam);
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
    if (!Seen(w) && lstrcmpA(cls, "#32770") == 0 && !CatchBox(w)) {
      current->seen.push_back(w);
      if (current->onDialog) current->onDialog(w);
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
  initHook = SetWindowsHookExA(WH_CALLWNDPROCRET, InitProc, nullptr, GetCurrentThreadId());
}

MessageCatcher::~MessageCatcher() {
  if (hook) UnhookWindowsHookEx(hook);
  if (initHook) UnhookWindowsHookEx(initHook);
  hook = nullptr;
  initHook = nullptr;
  current = nullptr;
}

}  // namespace hvtest
