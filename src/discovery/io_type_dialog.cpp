// The I/O type dialog (911). Its changes act on the in-memory settings at once; OK (and a
// successful Connect, which ends in OK) writes the connection group, Cancel undoes everything.
#include "discovery/io_type_dialog.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "device/scanner_commands.h"
#include "device/transport.h"
#include "discovery/network_search.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "ui/dialog_windows.h"
#include "ui/fault_report.h"
#include "ui/message_box.h"
#include "ui/message_text.h"
#include "ui/window_placement.h"

namespace hv {

namespace {

// The connection values at opening, for Cancel.
struct ConnectionValues {
  int32_t useUsb, useAuto, ipNum, ipSel;
  uint32_t autoIp;
};
ConnectionValues saved;
// Empty when DiscoveryResultsPath gives no path; Search then reads no address and leaves it at 0.
char resultsFile[kPathSize];

ConnectionValues CurrentValues() {
  return {gSettings.useUsb, gSettings.useAuto, gSettings.ipNum, gSettings.ipSel, gSettings.autoIp};
}

// Puts back only the values in memory. Cancel writes nothing to storage, so this is enough to undo
// the dialog's changes.
void RestoreValues(const ConnectionValues& v) {
  gSettings.useUsb = v.useUsb;
  gSettings.useAuto = v.useAuto;
  gSettings.ipNum = v.ipNum;
  gSettings.ipSel = v.ipSel;
  gSettings.autoIp = v.autoIp;
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void ShowAddress(HWND dialog, uint32_t address) {
  SendDlgItemMessageA(dialog, ids::kCtlIoAddress, IPM_SETADDRESS, 0, LPARAM(address));
}

// Changes the controls only; the caller keeps gSettings.useUsb in step. The address box and the
// search button can be used only with the network choice.
void ChooseUsb(HWND dialog, bool usb) {
  CheckRadioButton(dialog, ids::kCtlIoUsb, ids::kCtlIoNetwork, usb ? ids::kCtlIoUsb : ids::kCtlIoNetwork);
  EnableWindow(Item(dialog, ids::kCtlIoAddress), !usb);
  EnableWindow(Item(dialog, ids::kCtlIoSearch), !usb);
}

void InitIoTypeDialog(HWND dialog) {
  SetTextFromTable(dialog, ids::kIoTypeTitle);
  SetTextFromTable(Item(dialog, ids::kCtlIoUsb), ids::kIoTypeUsb);
  SetTextFromTable(Item(dialog, ids::kCtlIoNetwork), ids::kIoTypeNetwork);
  SetTextFromTable(Item(dialog, ids::kCtlIoSearch), ids::kButtonSearch);
  SetTextFromTable(Item(dialog, ids::kCtlIoConnect), ids::kButtonConnect);
  SetTextFromTable(Item(dialog, IDOK), ids::kButtonOk);
  SetTextFromTable(Item(dialog, IDCANCEL), ids::kButtonCancel);
  // Taken before the address control is touched, because its notices change autoIp and Cancel
  // would then restore the wrong address.
  saved = CurrentValues();
  if (!DiscoveryResultsPath(resultsFile, sizeof resultsFile)) resultsFile[0] = 0;

  // Read the stored address first: setting the control notifies us, and the notice copies
  // the control's address back into the settings.
  uint32_t address = gSettings.autoIp;
  SendDlgItemMessageA(dialog, ids::kCtlIoAddress, IPM_SETRANGE, 0, MAKEIPRANGE(0, 255));
  ShowAddress(dialog, address);
  gSettings.autoIp = address;
  // Any stored value other than 1 is shown as the network choice.
  ChooseUsb(dialog, gSettings.useUsb == 1);
  PlaceWindow(dialog, kPlaceCentred);
}

// Runs the search dialog and takes over the address of the chosen row. The count and row are
// cleared first and stay 0 if the search does not end in OK, while the address is then left as it
// was.
void Search(HWND dialog) {
  gSettings.ipNum = 0;
  gSettings.ipSel = 0;
  if (RunSearchDialog(dialog) != IDOK) return;
  gSettings.ipSel = gNetworkSearch.selectedRow;
  uint32_t value = 0;
  // The count was zeroed above, so a positive one was set while the search dialog ran. Otherwise
  // value stays 0 and replaces the former address.
  if (gSettings.ipNum > 0 && resultsFile[0]) {
    char key[16], text[64];
    // Row 2, for example, is read from the key "ip2".
    snprintf(key, sizeof key, "ip%d", int(gSettings.ipSel));
    GetPrivateProfileStringA(kSettingsSection, key, "", text, sizeof text, resultsFile);
    value = ParseAddressText(text);
  }
  ShowAddress(dialog, value);
  gSettings.autoIp = value;
}

// Tries the connection once and reports an unreachable or busy scanner, but the settings are saved
// and the dialog ends whatever the result.
void Finish(HWND dialog) {
  int opened = OpenScanner();
  CloseScanner();
  if (opened == kScannerUnreachable) ShowMessage(dialog, ids::kScannerNotReady, nullptr);
  if (opened == kScannerBusy) ShowMessage(dialog, ids::kScannerBusy, nullptr);
  SaveSettings(true);
  EndDialog(dialog, 0);
}

// The connection test always builds a new channel, so an open one is closed first.
void Connect(HWND dialog) {
  CloseScanner();
  int opened = OpenScanner();
  if (opened != kScannerOpen) {
    CloseScanner();
    ShowMessage(dialog, opened == kScannerBusy ? ids::kScannerBusy : ids::kScannerNotReady, nullptr);
    return;
  }
  uint8_t status = 0;
  // A status that cannot be read counts as not ready. A message id of 0 means there is nothing to
  // report and the test has passed.
  int failure = StatusMessageId(GetStatus(&status) ? StatusOfState(status) : StatusNotReady);
  if (failure) {
    CloseScanner();
    ShowMessage(dialog, failure, nullptr);
    return;
  }
  char text[kMessageTextSize];
  if (LoadStringA(TextModule(), ids::kConnectOk, text, int(sizeof text)) <= 0)
    snprintf(text, sizeof text, "Error Code = %d", ids::kConnectOk);
  MessageBoxA(dialog, text, kMessageCaption, MB_OK | MB_ICONINFORMATION);
  // Finish opens the scanner again for its own check, so the tested channel is released first.
  CloseScanner();
  Finish(dialog);
}

}  // namespace

uint32_t ParseAddressText(const char* text) {
  uint32_t value = 0;
  const char* p = text;
  for (int piece = 0; piece < 4 && p; ++piece) {
    uint32_t part = 0;
    for (const char* d = p; *d >= '0' && *d <= '9'; ++d) part = part * 10 + uint32_t(*d - '0');
    value = value * 256 + part;
    p = strchr(p, '.');
    if (p) ++p;
  }
  return value;
}

INT_PTR CALLBACK IoTypeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitIoTypeDialog(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* note = reinterpret_cast<const NMHDR*>(lParam);
      if (!note || note->idFrom != UINT_PTR(ids::kCtlIoAddress)) return FALSE;
      DWORD address = 0;
      // The whole address is read from the control, since the notice itself reports a single
      // field.
      SendMessageA(note->hwndFrom, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
      gSettings.autoIp = address;
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      bool clicked = HIWORD(wParam) == BN_CLICKED;
      switch (id) {
        case ids::kCtlIoAddress: {
          DWORD address = 0;
          SendDlgItemMessageA(dialog, id, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
          gSettings.autoIp = address;
          return TRUE;
        }
        case ids::kCtlIoUsb:
          if (!clicked) return FALSE;
          gSettings.useUsb = 1;
          ChooseUsb(dialog, true);
          return TRUE;
        case ids::kCtlIoNetwork:
          if (!clicked) return FALSE;
          gSettings.useUsb = 0;
          ChooseUsb(dialog, false);
          return TRUE;
        case ids::kCtlIoSearch:
          if (clicked) Search(dialog);
          return TRUE;
        case ids::kCtlIoConnect:
          if (clicked) Connect(dialog);
          return TRUE;
        case IDOK:
          Finish(dialog);
          return TRUE;
        // Escape and the close box arrive here too, so they also undo the changes.
        case IDCANCEL:
          RestoreValues(saved);
          EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

int ShowIoTypeDialog(HWND owner) {
  // The address control's window class must be registered before the dialog is created, or the
  // template holding it cannot be opened.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_INTERNET_CLASSES};
  InitCommonControlsEx(&controls);
  DialogBoxParamA(TextModule(), MAKEINTRESOURCEA(ids::kDlgIoType), owner, IoTypeDialogProc, 0);
  return 0;
}

}  // namespace hv
