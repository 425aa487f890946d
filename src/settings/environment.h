// Facts of the machine the source runs on: temporary directory and free space, locale numbers,
// fonts, and what the library attach prepares (cursors, screen size, key names).
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "settings/scan_settings.h"

namespace hv {

inline constexpr size_t kPathSize = 256;

// What the library attach prepares, and the last parsed number; owned by this file's functions
// (the language module by the open, twain/identity).
struct Environment {
  HINSTANCE sourceModule;    // this library
  HINSTANCE resourceModule;  // the language module, or below 32 when none is loaded
  HCURSOR waitCursor, arrowCursor;
  HCURSOR areaCursors[3];    // move cross, open hand, grabbing hand
  int screenWidth, screenHeight;
  int lastParsedHundredths;  // what the last ParseHundredths gave
  // Socket send and receive timeouts in milliseconds (kDefaultSocketTimeoutMs unless the
  // settings file says otherwise, so that stall tests can run in seconds), read with the
  // settings. Each bounds a network connect, the greeting and open request after it, and each
  // exchange as a whole (a command block and all of its reply), however slowly the bytes come.
  uint32_t socketTimeoutMs = kDefaultSocketTimeoutMs;
  // GetTempDirectory's last answer and the system temporary path it was found for: the probe
  // file that finds it runs again only when that path changes or the answer stops working.
  char tempPathProbed[128];
  char tempDirectory[MAX_PATH];
};
extern Environment gEnvironment;

// The module dialogs and texts come from: the language module when loaded, else this library.
HINSTANCE TextModule();

// Leaves the temporary directory (upper case, drive and directory, ending in a backslash) in
// dir, and returns the free space there in KiB (0 when it cannot be asked).
double GetTempDirectory(char* dir, size_t size);
// The temporary directory followed by name, in path; false (path empty) when there is no
// temporary directory or the whole path does not fit: a cut path would name another file.
bool TempFilePath(char* path, size_t size, const char* name);
bool IsMetricLocale();
char LocaleDecimalSeparator();
// Hundredths in the locale's notation, and back (-32767 for a character that is not allowed).
void FormatHundredths(char* buffer, size_t size, int value);
int ParseHundredths(char* text);

int CharsetForCodePage();
const char* DialogFaceName();
int WindowsVersionCode();

// At attach: caption, key names, cursors, screen size. false makes the attach fail.
bool InitEnvironment(HINSTANCE module);

}  // namespace hv
