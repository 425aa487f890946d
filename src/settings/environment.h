// Facts of the machine the source runs on: temporary directory and free space, locale numbers,
// fonts, and what the library attach prepares (cursors, screen size, key names).
#pragma once
#include <windows.h>

#include <cstddef>

namespace hv {

inline constexpr size_t kPathSize = 256;

extern HINSTANCE SourceModule;    // this library
extern HINSTANCE ResourceModule;  // the language module, or below 32 when none is loaded
// The module dialogs and texts come from: the language module when loaded, else this library.
HINSTANCE TextModule();

extern HCURSOR WaitCursor, ArrowCursor;
extern HCURSOR AreaCursors[3];  // move cross, open hand, grabbing hand
extern int ScreenWidth, ScreenHeight;

// Leaves the temporary directory (upper case, drive and directory, ending in a backslash) in
// dir, and returns the free space there in KiB (0 when it cannot be asked).
double GetTempDirectory(char* dir, size_t size);
bool IsMetricLocale();
char LocaleDecimalSeparator();
// Hundredths in the locale's notation, and back (-32767 for a character that is not allowed).
void FormatHundredths(char* buffer, size_t size, int value);
int ParseHundredths(char* text);
extern int lastParsedHundredths;

int CharsetForCodePage();
const char* DialogFaceName();
int WindowsVersionCode();

// At attach: caption, key names, cursors, screen size. false makes the attach fail.
bool InitEnvironment(HINSTANCE module);

}  // namespace hv
