// The network search: the "Searching Machine ..." dialog (921), the discovery datagrams it sends,
// the listener that takes the devices' answers, and the results file the I/O type dialog reads.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/test_seams.h"

namespace hv {

// The listener reports readable data to the dialog with this message (event FD_READ).
inline constexpr UINT kListenerMessage = WM_USER + 1;
inline constexpr UINT_PTR kSearchTimerId = 1;
inline constexpr UINT kSearchTickMs = 300;
inline constexpr int kSearchTicks = 100;

// Where the datagrams of a search go: gTestSeams.search (common/test_seams.h).

// What the search dialog leaves for the I/O type dialog; owned by the search dialog.
struct NetworkSearchState {
  int selectedRow;  // chosen when the search dialog last ended with OK (0 when none was selected)
};
extern NetworkSearchState gNetworkSearch;

// Discovery results file: temporary directory + "HVSCANDS" + "AUTO.INI". false without a
// temporary directory.
bool DiscoveryResultsPath(char* path, size_t size);

// The host's first IPv4 address by its name (host order); false when it has none. Needs Winsock.
bool LocalIpv4Address(uint32_t* address);

// SNMP request (by useUsb: IPv4, IPv6 or none), a pause, then the announcement on 4568.
// 0 when the whole announcement went out, -1 otherwise.
int SendDiscovery();

// UDP 4569 on all addresses, reporting to the dialog: 1 open, 0 bind or attach failed (closed
// again), -1 Winsock cannot be started. The open listener holds one Winsock reference.
int OpenListener(HWND dialog);
void CloseListener();
// The listener's socket, INVALID_SOCKET while closed.
SOCKET ListenerSocket();

// Sets a window's text to a string of the resource module (left unchanged when there is none).
void SetTextFromTable(HWND window, int textId);

// Dialog 921, run modally by RunSearchDialog: IDOK or IDCANCEL.
INT_PTR CALLBACK SearchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR RunSearchDialog(HWND owner);

}  // namespace hv
