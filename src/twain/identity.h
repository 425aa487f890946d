// The source's identity, the library attach, and opening and closing the source for one
// application (with the device probe).
#pragma once
#include <windows.h>

#include <cstdint>

#include "twain/twain_types.h"

namespace hv {

// What one load of the library keeps apart from the session: the library accepts one open
// per load.
struct LibraryLoad {
  int32_t openAttempted;  // set by the first MSG_OPENDS and never cleared
};
extern LibraryLoad gLibraryLoad;

// The protocol the source speaks: TWAIN 2.4 (the entry points, CAP_SUPPORTEDDATS).
inline constexpr TW_UINT16 kSourceProtocolMajor = 2, kSourceProtocolMinor = 4;

// Where the optional language module lives, under the Windows directory.
inline constexpr char kLanguageModulePath[] = "\\TWAIN_32\\HVSCANDS\\QPLX.DLL";

void FillSourceIdentity(HINSTANCE module);
// Process attach: identities, environment start-up. 0 makes the attach fail.
int AttachLibrary(HINSTANCE module);

// Exactly (letter case included) the source's own product name, within the 34-byte field.
bool IsOwnProductName(const TW_IDENTITY& identity);

// Checks that a usable device answers on the configured channel and records the device facts;
// gDevice.opticalResolution is kProbedOpticalResolution afterwards, or kNoDevice when none answered. Messages are owned by owner.
// The channel may be left open for the caller to close.
void ProbeDevice(HWND owner);

// Loads the language module when its file exists and none is loaded yet; 1 when one is loaded.
int LoadLanguageModule();
// Frees the language module when one is loaded, so that texts come from this library again.
void FreeLanguageModule();

}  // namespace hv
