// The network search dialog (921): broadcasts the SNMP request and the announcement, takes the
// answers that come back on UDP 4569 as window messages, lists them and records them in the
// discovery results file.
#include "discovery/network_search.h"

#include <commctrl.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <span>

#include "common/text.h"
#include "discovery/discovery_datagrams.h"
#include "discovery/found_devices.h"
#include "resources/product.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "ui/message_text.h"

namespace hv {

NetworkSearchState gNetworkSearch = {};

namespace {

constexpr char kResultsFilePrefix[] = "HVSCANDS";
constexpr char kResultsFileSuffix[] = "AUTO.INI";
constexpr DWORD kAnnounceSendTimeoutMs = 100000;

SOCKET listener = INVALID_SOCKET;
int searchTick = 0;
char resultsPath[kPathSize];
FoundDevices found;  // of the current search
// The stored device count (IPNum) is read back as 0 ... 255.
static_assert(kMaxFoundDevices <= 255);

// One Winsock 2.2 reference for as long as the scope lives.
struct WinsockScope {
  bool ok = false;
  WinsockScope() {
    WSADATA data;
    ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockScope() {
    if (ok) WSACleanup();
  }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
};

struct SocketGuard {
  SOCKET s = INVALID_SOCKET;
  explicit SocketGuard(SOCKET socket) : s(socket) {}
  ~SocketGuard() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
  SocketGuard(const SocketGuard&) = delete;
  SocketGuard& operator=(const SocketGuard&) = delete;
  bool ok() const { return s != INVALID_SOCKET; }
};

sockaddr_in Ipv4Target(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

void AllowBroadcast(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
}

// Step one of a search: the SNMP request, by the channel setting over IPv4, IPv6 or not at all.
// Its answers are never read; it only wakes devices that want to be asked first.
void SendSnmpRequest() {
  int useUsb = gSettings.useUsb;
  WinsockScope winsock;
  if (!winsock.ok) return;
  SocketGuard s(socket(useUsb == 2 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (s.ok()) {
    char community[kSnmpCommunityMaxBytes + 1];
    LoadSnmpCommunity(community, sizeof community);
    uint8_t request[kSnmpRequestMaxBytes];
    size_t n = BuildSnmpGetNext(community, request);
    AllowBroadcast(s.s);
    if (n > 0 && useUsb == 2) {
      sockaddr_in6 to{};
      INT length = sizeof to;
      char text[64];
      CopyText(text, sizeof text, gTestSeams.search.ipv6);
      if (WSAStringToAddressA(text, AF_INET6, nullptr, reinterpret_cast<sockaddr*>(&to),
                              &length) == 0) {
        to.sin6_port = htons(kSnmpPort);
        sendto(s.s, reinterpret_cast<const char*>(request), int(n), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
      }
    } else if (n > 0 && useUsb != 1) {
      sockaddr_in to = Ipv4Target(gTestSeams.search.ipv4, kSnmpPort);
      sendto(s.s, reinterpret_cast<const char*>(request), int(n), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }
  Sleep(gTestSeams.search.snmpWaitMs);
}

int SendAnnouncement() {
  WinsockScope winsock;
  if (!winsock.ok) return -1;
  SocketGuard s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!s.ok()) return -1;
  DWORD timeout = kAnnounceSendTimeoutMs;
  if (setsockopt(s.s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                 sizeof timeout) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK)
    return -1;
  uint32_t local = 0;
  if (!LocalIpv4Address(&local)) return -1;
  uint8_t text[kAnnouncementMaxBytes];
  size_t n = BuildAnnouncement(local, text);
  if (n == 0) return -1;
  AllowBroadcast(s.s);
  sockaddr_in to = Ipv4Target(gTestSeams.search.ipv4, kAnnouncePort);
  int sent = sendto(s.s, reinterpret_cast<const char*>(text), int(n), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent == int(n) ? 0 : -1;
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Idle or searching: Stop is usable only while a search runs, Search only while none does.
// The focus moves off the button that is about to be disabled, so the keyboard keeps working.
void ShowSearching(HWND dialog, bool searching) {
  HWND stop = Item(dialog, ids::kCtlSearchStop), start = Item(dialog, ids::kCtlSearchStart);
  HWND focus = GetFocus();
  EnableWindow(stop, searching);
  EnableWindow(start, !searching);
  if (focus == (searching ? start : stop)) SetFocus(searching ? stop : start);
}

void StopSearch(HWND dialog) {
  SetDlgItemTextA(dialog, ids::kCtlSearchTime, "");
  searchTick = 0;
  KillTimer(dialog, kSearchTimerId);
  CloseListener();
  ShowSearching(dialog, false);
}

void StartSearch(HWND dialog) {
  if (DiscoveryResultsPath(resultsPath, sizeof resultsPath))
    DeleteFileA(resultsPath);
  else
    resultsPath[0] = 0;
  gSettings.ipNum = 0;
  ClearFoundDevices(&found);
  CloseListener();
  OpenListener(dialog);

  SetDlgItemTextA(dialog, ids::kCtlSearchTime, "");
  searchTick = 0;
  KillTimer(dialog, kSearchTimerId);
  SendDlgItemMessageA(dialog, ids::kCtlSearchList, LVM_DELETEALLITEMS, 0, 0);

  SendDiscovery();

  SetTimer(dialog, kSearchTimerId, kSearchTickMs, nullptr);
  ShowSearching(dialog, true);
}

void AddColumn(HWND list, int index, int textId, int width) {
  char text[kMessageTextSize];
  text[0] = 0;
  LoadStringA(TextModule(), UINT(textId), text, int(sizeof text));
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = text;
  column.iSubItem = index;
  SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(index), reinterpret_cast<LPARAM>(&column));
}

void AppendRow(HWND list, const char* address, int arrival) {
  char addressText[kIpv4TextBytes];
  CopyText(addressText, sizeof addressText, address);
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = addressText;
  item.lParam = arrival;
  int row = int(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return;
  char name[sizeof kProductName];
  CopyText(name, sizeof name, kProductName);
  LVITEMA sub{};
  sub.iSubItem = 1;
  sub.pszText = name;
  SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
}

// One datagram from the listener. Only the answer that carries exactly our own address text is
// taken; anything else, including a datagram too long for the buffer, is dropped without
// ending the search, so a stranger on the network cannot close the user's dialog.
void TakeAnswer(HWND dialog) {
  uint8_t datagram[kAnswerBufferBytes];
  sockaddr_in from{};
  int fromLength = sizeof from;
  int n = recvfrom(listener, reinterpret_cast<char*>(datagram), int(sizeof datagram), 0,
                   reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n == SOCKET_ERROR) {
    int error = WSAGetLastError();
    if (error == WSAEMSGSIZE || error == WSAEWOULDBLOCK) return;
    CloseListener();
    EndDialog(dialog, IDOK);
    return;
  }
  if (from.sin_family != AF_INET) return;
  uint32_t local = 0;
  if (!LocalIpv4Address(&local)) return;
  if (CheckAnswer(std::span<const uint8_t>(datagram, size_t(n)), local) != AnswerAccepted) return;
  // A device that answers again (or a flood of copies) keeps its one row; the list is bounded,
  // and with it the rewrites of the results file.
  const uint32_t device = ntohl(from.sin_addr.s_addr);
  if (AddFoundDevice(&found, device) != FoundDeviceNew) return;

  char address[kIpv4TextBytes];
  FormatIpv4(device, address);
  if (resultsPath[0]) {
    char key[16];
    snprintf(key, sizeof key, "ip%d", int(gSettings.ipNum));
    WritePrivateProfileStringA(kSettingsSection, key, address, resultsPath);
  }
  gSettings.ipNum += 1;
  AppendRow(Item(dialog, ids::kCtlSearchList), address, int(gSettings.ipNum));
}

void FinishWithSelection(HWND dialog) {
  CloseListener();
  int row = int(SendDlgItemMessageA(dialog, ids::kCtlSearchList, LVM_GETNEXTITEM, WPARAM(-1),
                                    MAKELPARAM(LVNI_SELECTED, 0)));
  gNetworkSearch.selectedRow = row < 0 ? 0 : row;
  KillTimer(dialog, kSearchTimerId);
  EndDialog(dialog, IDOK);
}

// A click anywhere in the list keeps one row chosen: the first that is marked in any way, or
// the first row when none is.
void KeepRowChosen(HWND list) {
  SetFocus(list);
  int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  if (count <= 0) return;
  constexpr UINT kMarks = LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT | LVIS_DROPHILITED;
  int row = 0;
  for (int i = 0; i < count; ++i) {
    if (SendMessageA(list, LVM_GETITEMSTATE, WPARAM(i), kMarks) & kMarks) {
      row = i;
      break;
    }
  }
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
}

void InitSearchDialog(HWND dialog) {
  SetTextFromTable(dialog, ids::kSearchTitle);
  SetTextFromTable(Item(dialog, ids::kCtlSearchStart), ids::kButtonSearch);
  SetTextFromTable(Item(dialog, ids::kCtlSearchStop), ids::kButtonStop);
  SetTextFromTable(Item(dialog, IDOK), ids::kButtonOk);
  SetTextFromTable(Item(dialog, IDCANCEL), ids::kButtonCancel);
  SetDlgItemTextA(dialog, ids::kCtlSearchTime, "");
  HWND list = Item(dialog, ids::kCtlSearchList);
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  AddColumn(list, 0, ids::kColumnIpAddress, 100);
  AddColumn(list, 1, ids::kColumnDeviceName, 250);
  ShowSearching(dialog, false);
  // A receive error ends the dialog with OK but takes no selection: it then means row 0.
  gNetworkSearch.selectedRow = 0;
  OpenListener(dialog);
  StartSearch(dialog);
}

}  // namespace

void SetTextFromTable(HWND window, int textId) {
  char text[kMessageTextSize];
  if (window && LoadStringA(TextModule(), UINT(textId), text, int(sizeof text)) > 0)
    SetWindowTextA(window, text);
}

bool DiscoveryResultsPath(char* path, size_t size) {
  char dir[kPathSize];
  GetTempDirectory(dir, sizeof dir);
  if (!dir[0]) return false;
  CopyText(path, size, dir);
  AppendText(path, size, kResultsFilePrefix);
  size_t n = AppendText(path, size, kResultsFileSuffix);
  // A cut path would name some other file.
  return n == strlen(dir) + sizeof kResultsFilePrefix - 1 + sizeof kResultsFileSuffix - 1;
}

bool LocalIpv4Address(uint32_t* address) {
  char name[256];
  if (gethostname(name, int(sizeof name)) != 0) return false;
  hostent* host = gethostbyname(name);
  if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list ||
      !host->h_addr_list[0])
    return false;
  in_addr a;
  memcpy(&a, host->h_addr_list[0], sizeof a);
  *address = ntohl(a.s_addr);
  return true;
}

int SendDiscovery() {
  SendSnmpRequest();
  return SendAnnouncement();
}

int OpenListener(HWND dialog) {
  CloseListener();
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in any = Ipv4Target(INADDR_ANY, kAnswerPort);
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      WSAAsyncSelect(s, dialog, kListenerMessage, FD_READ) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    return 0;
  }
  listener = s;
  return 1;
}

void CloseListener() {
  if (listener == INVALID_SOCKET) return;
  closesocket(listener);
  listener = INVALID_SOCKET;
  WSACleanup();
}

SOCKET ListenerSocket() { return listener; }

INT_PTR CALLBACK SearchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitSearchDialog(dialog);
      return TRUE;
    case WM_TIMER:
      if (wParam != kSearchTimerId) return FALSE;
      if (++searchTick <= kSearchTicks) {
        char text[16];
        snprintf(text, sizeof text, "%d %%", searchTick);
        SetDlgItemTextA(dialog, ids::kCtlSearchTime, text);
      } else {
        searchTick = kSearchTicks;
        KillTimer(dialog, kSearchTimerId);
        CloseListener();
        ShowSearching(dialog, false);
      }
      return TRUE;
    case kListenerMessage:
      // Notices of a listener closed since (Stop, a new search) can still be queued: they
      // belong to no search and are dropped.
      if (listener != INVALID_SOCKET && SOCKET(wParam) == listener &&
          WSAGETSELECTEVENT(lParam) == FD_READ)
        TakeAnswer(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* note = reinterpret_cast<const NMHDR*>(lParam);
      if (!note || note->idFrom != UINT_PTR(ids::kCtlSearchList)) return FALSE;
      if (note->code == NM_DBLCLK)
        FinishWithSelection(dialog);
      else if (note->code == NM_CLICK)
        KeepRowChosen(note->hwndFrom);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          FinishWithSelection(dialog);
          return TRUE;
        case IDCANCEL:
          CloseListener();
          KillTimer(dialog, kSearchTimerId);
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case ids::kCtlSearchStart:
          if (HIWORD(wParam) == BN_CLICKED) StartSearch(dialog);
          return TRUE;
        case ids::kCtlSearchStop:
          if (HIWORD(wParam) == BN_CLICKED) StopSearch(dialog);
          return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // However the dialog goes, its listener and timer go with it.
      CloseListener();
      KillTimer(dialog, kSearchTimerId);
      return FALSE;
  }
  return FALSE;
}

INT_PTR RunSearchDialog(HWND owner) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  return DialogBoxParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgSearch), owner,
                         SearchDialogProc, 0);
}

}  // namespace hv
