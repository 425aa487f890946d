// The machine facts behind the settings and dialogs.
#include "settings/environment.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "resources/string_ids.h"
#include "settings/hundredths.h"
#include "settings/settings_store.h"

namespace hv {

// Answers questions about the Windows machine and keeps the answers worth reusing in one global
// record. InitEnvironment fills in the cursors and screen size, which the other functions here
// leave alone. TempFilePath builds on GetTempDirectory, which remembers its last good folder in
// the record and measures it with FreeKiB. The locale, code page and version functions ask the
// system at each call and pass the answer to overloads that take it as an argument.
Environment gEnvironment = {};

HINSTANCE TextModule() {
  const Environment& e = gEnvironment;
  // The comparison also catches a null handle, so texts come from sourceModule until a language
  // module is set.
  return reinterpret_cast<uintptr_t>(e.resourceModule) >= 32 ? e.resourceModule : e.sourceModule;
}

namespace {

// Free KiB of the directory's drive: clusters x sectors x bytes, as the old drive query gave.
double FreeKiB(const char* dir) {
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (isalpha((unsigned char)dir[0]) && dir[1] == ':') {
    char root[4] = {dir[0], ':', '\\', 0};
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &totalClusters))
      return 0;
    // Converting first keeps the product out of 32-bit arithmetic: 2,000,000 clusters x 8 x 512 is
    // 8,192,000,000 bytes, which would wrap, and gives 8,000,000 KiB.
    return double(freeClusters) * sectorsPerCluster * bytesPerSector * (1.0 / 1024.0);
  }
  // A directory without a drive letter (a network path): ask for the path itself.
  ULARGE_INTEGER avail;
  if (!GetDiskFreeSpaceExA(dir, &avail, nullptr, nullptr)) return 0;
  return double(avail.QuadPart) * (1.0 / 1024.0);
}

}  // namespace

double GetTempDirectory(char* dir, size_t size) {
  if (size) dir[0] = 0;
  char tempPath[128];
  DWORD n = GetTempPathA(127, tempPath);
  // For a path that does not fit, GetTempPathA returns the size it needs, so a large n means
  // tempPath holds nothing usable.
  if (n == 0 || n >= 127) return 0;
  Environment& e = gEnvironment;
  if (e.tempDirectory[0] && strcmp(e.tempPathProbed, tempPath) == 0) {
    CopyText(dir, size, e.tempDirectory);
    const double kib = FreeKiB(dir);
    // A full drive also measures 0 and so drops the remembered folder; dir keeps its text even
    // then.
    if (kib > 0) return kib;
    // The drive cannot be asked any more: the next call looks again.
    e.tempDirectory[0] = 0;
    return 0;
  }
  e.tempDirectory[0] = 0;
  char probe[MAX_PATH];
  // With 0 as the number, Windows creates the file, which proves the folder can be written to; it
  // must be deleted afterwards. The fallback below is not remembered, so the next call probes
  // again.
  if (!GetTempFileNameA(tempPath, "VRL", 0, probe)) {
    CopyText(dir, size, tempPath);
    CharUpperA(dir);
    return FreeKiB(dir);
  }
  DeleteFileA(probe);
  CharUpperA(probe);
  char drive[256], directory[256], name[256], ext[256];
  // C:\TEMP\VRL1.TMP gives "C:" and "\TEMP\"; name and ext go unused.
  _splitpath(probe, drive, directory, name, ext);
  CopyText(dir, size, drive);
  AppendText(dir, size, directory);
  const double kib = FreeKiB(dir);
  // Kept only when whole (a cut one would name another folder) and its drive answers.
  if (kib > 0 && CopyText(e.tempDirectory, sizeof e.tempDirectory, drive) == strlen(drive) &&
      AppendText(e.tempDirectory, sizeof e.tempDirectory, directory) == strlen(drive) + strlen(directory))
    CopyText(e.tempPathProbed, sizeof e.tempPathProbed, tempPath);
  else
    e.tempDirectory[0] = 0;
  return kib;
}

bool TempFilePath(char* path, size_t size, const char* name) {
  if (!size) return false;
  // The free space is ignored: a path is still built on a full drive, and only an empty directory
  // counts as failure.
  GetTempDirectory(path, size);
  const size_t dirLength = strlen(path);
  if (dirLength && AppendText(path, size, name) == dirLength + strlen(name)) return true;
  path[0] = 0;
  return false;
}

bool IsMetricLocale() { return GetProfileIntA("intl", "iMeasure", 1) != 1; }

char LocaleDecimalSeparator() {
  char sep[8] = ".";
  GetProfileStringA("intl", "sDecimal", ".", sep, sizeof sep);
  // The default above covers a missing entry, this one an entry that is present but empty.
  return sep[0] ? sep[0] : '.';
}

void FormatHundredths(char* buffer, size_t size, int value) {
  FormatHundredths(buffer, size, value, LocaleDecimalSeparator());
}

int ParseHundredths(char* text) {
  gEnvironment.lastParsedHundredths = ParseHundredths(text, LocaleDecimalSeparator());
  return gEnvironment.lastParsedHundredths;
}

int CharsetForCodePage() { return CharsetForCodePage(GetACP()); }

const char* DialogFaceName() { return DialogFaceName(GetACP(), WindowsVersionCode()); }

int WindowsVersionCode() {
  OSVERSIONINFOEXA ex = {};
  ex.dwOSVersionInfoSize = sizeof ex;
  // A system that does not know the larger structure refuses its size, so the basic one is tried
  // next; 0 means both were refused.
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) {
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) return 0;
    return WindowsVersionCode(int(v.dwPlatformId), int(v.dwMajorVersion), int(v.dwMinorVersion));
  }
  return WindowsVersionCode(int(ex.dwPlatformId), int(ex.dwMajorVersion), int(ex.dwMinorVersion));
}

bool InitEnvironment(HINSTANCE module) {
  if (!LoadKeyNames(module)) return false;
  gEnvironment.waitCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32514));   // IDC_WAIT
  gEnvironment.arrowCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  gEnvironment.areaCursors[0] = LoadCursorA(module, MAKEINTRESOURCEA(ids::kCurMoveCross));
  gEnvironment.areaCursors[1] = LoadCursorA(module, MAKEINTRESOURCEA(ids::kCurOpenHand));
  gEnvironment.areaCursors[2] = LoadCursorA(module, MAKEINTRESOURCEA(ids::kCurGrabHand));
  // An information context is enough for GetDeviceCaps, as nothing is drawn.
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  if (!ic) return false;
  gEnvironment.screenWidth = GetDeviceCaps(ic, HORZRES);
  gEnvironment.screenHeight = GetDeviceCaps(ic, VERTRES);
  DeleteDC(ic);
  return true;
}

}  // namespace hv
