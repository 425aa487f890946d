// Drives modal dialogs from inside their own message loop: a thread timer runs the steps of a
// script one by one, each step waiting (returning false) until what it needs is there. Steps
// post rather than send the commands that open further modal loops. A script that does not
// finish in time cancels every dialog it knows, so a test can fail but never hang.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resources/resource.h"

namespace hvtest {

struct DialogScript {
  std::vector<std::function<bool()>> steps;
  std::vector<HWND> dialogs;  // windows to cancel when the script runs out of time
  size_t next = 0;
  int ticks = 0;
  int maxTicks = 1000;  // of 20 ms
  bool busy = false;
  bool timedOut = false;
  UINT_PTR timer = 0;

  bool Done() const { return next >= steps.size(); }
};

inline DialogScript*& CurrentScript() {
  static DialogScript* script = nullptr;
  return script;
}

inline void CALLBACK DialogScriptTick(HWND, UINT, UINT_PTR, DWORD) {
  DialogScript* s = CurrentScript();
  if (!s || s->busy) return;
  s->busy = true;
  if (!s->Done() && s->steps[s->next]()) ++s->next;
  if (!s->Done() && ++s->ticks > s->maxTicks && !s->timedOut) {
    s->timedOut = true;
    for (HWND w : s->dialogs)
      if (IsWindow(w)) PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  s->busy = false;
}

// Runs body (which enters the modal loop) with the script ticking; the script stays current
// until body returns.
template <typename Body>
void RunScript(DialogScript& script, Body body) {
  CurrentScript() = &script;
  script.timer = SetTimer(nullptr, 0, 20, DialogScriptTick);
  body();
  KillTimer(nullptr, script.timer);
  CurrentScript() = nullptr;
}

inline void ClickButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

inline int ListRows(HWND dialog) {
  return int(SendDlgItemMessageA(dialog, IDC_SEARCH_LIST, LVM_GETITEMCOUNT, 0, 0));
}

inline std::string ListText(HWND dialog, int row, int column) {
  char text[128] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendDlgItemMessageA(dialog, IDC_SEARCH_LIST, LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

inline LPARAM ListData(HWND dialog, int row) {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendDlgItemMessageA(dialog, IDC_SEARCH_LIST, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

inline void SelectRow(HWND dialog, int row) {
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessageA(dialog, IDC_SEARCH_LIST, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
}

// One UDP datagram from a socket bound to fromAddress (a loopback address) to toAddress:port.
// Winsock must be started. true when all of it went out.
inline bool SendDatagram(const char* fromAddress, const char* toAddress, unsigned short port,
                         const std::string& bytes) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = inet_addr(fromAddress);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = inet_addr(toAddress);
  to.sin_port = htons(port);
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            sendto(s, bytes.data(), int(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof to) == int(bytes.size());
  closesocket(s);
  return ok;
}

// The answer port UDP 4569 is one per machine. CTest's resource lock serialises the cases of one
// run; runs of other build folders (other Wine servers, so no shared named objects) take turns
// through a lock directory under /tmp, broken when older than any test may run.
struct AnswerPortTurn {
  static constexpr const char* kDir = "Z:\\tmp\\hv-udp-4569.turn";
  bool held = false;
  AnswerPortTurn() {
    if (GetFileAttributesA("Z:\\tmp") == INVALID_FILE_ATTRIBUTES) return;
    for (int i = 0; i < 600 && !held; ++i) {
      held = CreateDirectoryA(kDir, nullptr) != 0;
      if (held) break;
      WIN32_FILE_ATTRIBUTE_DATA a;
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      if (GetFileAttributesExA(kDir, GetFileExInfoStandard, &a)) {
        auto ticks = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        if (ticks(now) > ticks(a.ftLastWriteTime) + 90ull * 10000000ull) RemoveDirectoryA(kDir);
      }
      Sleep(100);
    }
  }
  ~AnswerPortTurn() {
    if (held) RemoveDirectoryA(kDir);
  }
  AnswerPortTurn(const AnswerPortTurn&) = delete;
  AnswerPortTurn& operator=(const AnswerPortTurn&) = delete;
};

struct WinsockUser {
  WinsockUser() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockUser() { WSACleanup(); }
  WinsockUser(const WinsockUser&) = delete;
  WinsockUser& operator=(const WinsockUser&) = delete;
};

}  // namespace hvtest
