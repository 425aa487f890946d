// Enabling and disabling the source's user interface, and the one way back to the application
// through the Data Source Manager.
#pragma once
#include <windows.h>

#include <cstdint>

#include "twain/twain_types.h"

namespace hv {

// The dialogs the enable creates, the mouse hook it installs with them and the dialog being
// created are in gScanDialog (dialogs/scan_dialog.h).

// MSG_XFERREADY (which first makes the state 600) or MSG_CLOSEDSREQ (which then closes the
// channel) to the application through the manager (SendToManager: the DSM_Entry a TWAIN 2
// manager gave, else that of "TWAIN_32.DLL"). A manager that cannot be found loses the
// notification silently.
void NotifyApplication(TW_UINT16 msg);

// Makes the progress dialog follow CAP_INDICATORS: none while the source is enabled without its
// dialogs and the application set the indicators off. Called by the enable, the disable and a
// set or reset of CAP_INDICATORS.
void ApplyProgressIndicators();

// Destroys the Auto scan, Manual scan and preview dialogs that exist and forgets them; ends a
// progress first when one is active over the Auto scan dialog. hideFirst hides all three
// before the first is destroyed.
void DestroySourceDialogs(bool hideFirst);

// The library is being unloaded (FreeLibrary) with whatever of its user interface is still up:
// the mouse hook goes and every window whose dialog procedure is ours is destroyed (its timers
// with it) or, on another thread, which may not be destroyed from here, hidden and cut loose
// from our code. Nothing that runs under the loader lock talks to the device.
void ReleaseUserInterfaceOnUnload(HINSTANCE module);

}  // namespace hv
