// Session state shared by every TWAIN handler: the state number, the last condition code, the
// connected application, the dialogs, and the one-open-per-load flag.
#pragma once
#include <windows.h>

#include "settings/environment.h"
#include "twain/twain_types.h"
#include "ui/dialog_windows.h"

namespace hv {

// TWAIN state times 100; the source never records a separate state 7.
inline constexpr int32_t kStateClosed = 300, kStateOpen = 400, kStateEnabled = 500,
                         kStateXferReady = 600;

// The TWAIN session with the application; owned by the TWAIN front end.
struct Session {
  int32_t state;           // kStateClosed ... kStateXferReady
  TW_STATUS status;        // the condition code and its always-zero reserved word
  TW_IDENTITY app;         // the connected application
  TW_IDENTITY source;      // this source as the manager knows it
  HWND parentWindow;
  int32_t ownApplication;  // the application is the maker's own scan tool
  int32_t batchXfers;      // transfers ended since the last MSG_XFERREADY (CAP_XFERCOUNT)
  // Enabled by MSG_ENABLEDSUIONLY: the dialogs set up the settings only; their Scan button
  // reads "OK", saves the settings and sends MSG_CLOSEDSOK, and nothing is scanned.
  int32_t settingsOnly;
};
extern Session gSession;

inline TW_UINT16& ConditionCode() { return gSession.status.ConditionCode; }

// What DS_Entry hands every handler for one call.
struct OperationRecord {
  TW_IDENTITY* origin;
  TW_UINT32 dg;
  TW_UINT16 dat;
  TW_UINT16 msg;
  TW_MEMREF data;
};
using OperationHandler = TW_UINT16 (*)(const OperationRecord&);

// Shows the operation text followed by the condition text; returns 0 when nothing was shown.
int ReportFailure(int textId, unsigned code);
// Stores the code, reports it with the operation's text, and gives TWRC_FAILURE.
TW_UINT16 FailOperation(int textId, TW_UINT16 code);
// A null data pointer from the application: TWCC_BADVALUE without a message box.
TW_UINT16 FailNullData();

}  // namespace hv
