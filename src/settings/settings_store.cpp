// INI file and adjustment map file of the settings store.
#include "settings/settings_store.h"

#include <cstdio>
#include <cstring>

#include "adjust/adjustment_map.h"
#include "adjust/adjustment_state.h"
#include "common/text.h"
#include "common/win32_file.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"

namespace hv {

// Zeroed until LoadAdjustmentMap fills it; SaveAdjustmentMap packs it back into the map file.
AdjustmentState gAdjust = {};

namespace {

// Filled once by LoadKeyNames and indexed by KeyName. Until then each entry is an empty string, so
// LoadKeyNames has to succeed before settings are loaded or saved.
char keyNames[kKeyCount][kKeyNameSize];

// Pairs a slot of keyNames with the string resource that holds its text.
struct KeyLoad {
  KeyName key;
  int stringId;
};
// The order in which the key names are loaded at attach.
constexpr KeyLoad kKeyLoads[] = {
    {kKeyPaperSize, ids::kKeyPaperSize},   {kKeyScanMode, ids::kKeyScanMode},
    {kKeyResolution, ids::kKeyResolution}, {kKeyAutomatic, ids::kKeyAutomatic},
    {kKeyRotation, ids::kKeyRotation},     {kKeySharp, ids::kKeySharp},
    {kKeyUnit, ids::kKeyUnit},             {kKeyTop, ids::kKeyTop},
    {kKeyBottom, ids::kKeyBottom},         {kKeyLeft, ids::kKeyLeft},
    {kKeyRight, ids::kKeyRight},           {kKeyWidth, ids::kKeyWidth},
    {kKeyLength, ids::kKeyLength},         {kKeyModel, ids::kKeyModel},
    {kKeyPullPushScan, ids::kKeyPullPushScan}, {kKeyDuplex, ids::kKeyDuplexScanning},
    {kKeyUseUsb, ids::kKeyUseUsb},         {kKeyUseAuto, ids::kKeyUseAuto},
    {kKeyIpNum, ids::kKeyIpNum},           {kKeyIpSel, ids::kKeyIpSel},
    {kKeyManuIp, ids::kKeyManuIp},         {kKeyAutoIp, ids::kKeyAutoIp},
    {kKeySnmpCommunity, ids::kKeySnmpCommunity}, {kKeySocketTimeoutMs, ids::kKeySocketTimeoutMs},
};
// Ties the table to the enum: a key added to KeyName without a row here stops the build. Only the
// number of rows is compared, so a key listed twice would still hide a missing one.
static_assert(std::size(kKeyLoads) == kKeyCount);

constexpr char kDefaultSnmpCommunity[] = "mirkal";

// Shows the wait cursor for as long as it lives.
struct WaitCursorScope {
  HCURSOR previous;
  WaitCursorScope() : previous(SetCursor(gEnvironment.waitCursor)) {}
  ~WaitCursorScope() { SetCursor(previous); }
};

// The API returns an unsigned value; the cast brings negative settings back, such as a sharpening
// level of -2.
int ReadInt(const char* ini, KeyName key, int def) {
  return int(GetPrivateProfileIntA(kSettingsSection, keyNames[key], def, ini));
}

// long long lets 16-bit and 32-bit fields share one format. The longest result is 20 characters
// and a NUL, which fits in text.
void WriteInt(const char* ini, KeyName key, long long value) {
  char text[24];
  snprintf(text, sizeof text, "%lld", value);
  WritePrivateProfileStringA(kSettingsSection, keyNames[key], text, ini);
}

bool MapFilePath(char* path, size_t size) { return TempFilePath(path, size, kMapFileName); }

}  // namespace

const char* KeyNameText(KeyName key) { return key < kKeyCount ? keyNames[key] : ""; }

// Stops at the first string that cannot be loaded, leaving the names before it in place. Names
// longer than 19 characters are cut to fit kKeyNameSize.
bool LoadKeyNames(HINSTANCE module) {
  for (const KeyLoad& k : kKeyLoads)
    if (LoadStringA(module, UINT(k.stringId), keyNames[k.key], int(kKeyNameSize)) <= 0)
      return false;
  return true;
}

bool SettingsFilePath(char* path, size_t size) {
  char temp[128];
  DWORD n = GetTempPathA(127, temp);
  // When the buffer is too small, GetTempPathA returns the size it needs, so a large result means
  // failure just as 0 does. On success the path ends in a backslash, and the file name can follow
  // directly.
  if (n == 0 || n >= 127) {
    if (size) path[0] = 0;
    return false;
  }
  CopyText(path, size, temp);
  AppendText(path, size, "HVSCANDS");
  AppendText(path, size, ".INI");
  return true;
}

void LoadSettings() {
  char ini[kPathSize];
  SettingsFilePath(ini, sizeof ini);
  WaitCursorScope wait;
  ScanSettings& s = gSettings;

  // No "Scan Mode" key: a first run or a fresh INI, so the adjustments start from their defaults.
  char probe[20];
  GetPrivateProfileStringA(kSettingsSection, keyNames[kKeyScanMode], "S", probe, sizeof probe, ini);
  // SaveSettings stores the mode as a number, so a leading 'S' can only be the default passed
  // above. With the map deleted, LoadAdjustmentMap at the end of this function finds no bytes to
  // unpack.
  if (probe[0] == 'S') {
    char map[kPathSize];
    if (MapFilePath(map, sizeof map)) DeleteFileA(map);
  }

  bool metric = IsMetricLocale();
  // 128 lies outside the table rows 0 to 22 and so marks a missing key; the second read then
  // supplies the locale's default. A file that really holds 128 yields it again, and
  // MakeLoadedSettingsSafe replaces it.
  s.paperSize = ReadInt(ini, kKeyPaperSize, 128);
  if (s.paperSize == 128) s.paperSize = ReadInt(ini, kKeyPaperSize, metric ? kPaperA4Sef : kPaperLetterSef);

  s.scanMode = ReadInt(ini, kKeyScanMode, 5);
  s.resolution = uint16_t(ReadInt(ini, kKeyResolution, 300));
  s.automatic = ReadInt(ini, kKeyAutomatic, 0);
  s.rotation = ReadInt(ini, kKeyRotation, 0);
  s.sharp = ReadInt(ini, kKeySharp, 0);
  s.areaTop = ReadInt(ini, kKeyTop, 0);
  s.areaLeft = ReadInt(ini, kKeyLeft, 0);
  // The defaults follow the paper size just read, not the locale.
  bool letter = s.paperSize == kPaperLetterSef;
  s.unit = ReadInt(ini, kKeyUnit, letter ? 0 : 1);
  s.areaBottom = ReadInt(ini, kKeyBottom, letter ? 1100 : 1170);
  s.areaRight = ReadInt(ini, kKeyRight, letter ? 850 : 827);
  s.areaWidth = ReadInt(ini, kKeyWidth, letter ? 850 : 827);
  s.areaLength = ReadInt(ini, kKeyLength, letter ? 1100 : 1170);
  s.model = ReadInt(ini, kKeyModel, 0);

  s.pushScan = ReadInt(ini, kKeyPullPushScan, 0);
  s.duplex = ReadInt(ini, kKeyDuplex, 0);
  s.useUsb = ReadInt(ini, kKeyUseUsb, 1);
  s.useAuto = ReadInt(ini, kKeyUseAuto, 1);
  s.ipNum = ReadInt(ini, kKeyIpNum, 0);
  s.ipSel = ReadInt(ini, kKeyIpSel, 0);
  s.autoIp = uint32_t(GetPrivateProfileIntA(kSettingsSection, keyNames[kKeyAutoIp], 0, ini));
  // Not written back: only a hand-edited file shortens the device time-outs (stall tests).
  int timeout = ReadInt(ini, kKeySocketTimeoutMs, int(kDefaultSocketTimeoutMs));
  // Out-of-range values are not clamped to the nearest limit: 50 gives the full 100000 ms, not
  // 100.
  gEnvironment.socketTimeoutMs = timeout >= 100 && timeout <= 100000 ? uint32_t(timeout) : kDefaultSocketTimeoutMs;
  // MakeLoadedSettingsSafe does not check these two fields, so they are limited to 0 or 1 here.
  if (s.pushScan < 0 || s.pushScan > 1) s.pushScan = 0;
  if (s.duplex < 0 || s.duplex > 1) s.duplex = 0;
  // The order matters: the derived fields must come from repaired values, and LoadAdjustmentMap
  // passes on the repaired scanMode. A stored paper size of 40 in a metric locale becomes row 2
  // first, and only then yields paper code 2.
  MakeLoadedSettingsSafe(s, metric);
  DeriveSettings(s);

  LoadAdjustmentMap();
}

// The two forms write separate sets of keys: a full save leaves out the connection keys, so
// storing everything takes one call of each kind.
void SaveSettings(bool connectionOnly) {
  char ini[kPathSize];
  if (!SettingsFilePath(ini, sizeof ini)) return;
  WaitCursorScope wait;
  const ScanSettings& s = gSettings;
  if (connectionOnly) {
    WriteInt(ini, kKeyUseUsb, s.useUsb);
    WriteInt(ini, kKeyUseAuto, s.useAuto);
    WriteInt(ini, kKeyIpNum, s.ipNum);
    WriteInt(ini, kKeyIpSel, s.ipSel);
    WriteInt(ini, kKeyAutoIp, int32_t(s.autoIp));
    return;
  }
  WriteInt(ini, kKeyPaperSize, s.paperSize);
  WriteInt(ini, kKeyScanMode, s.scanMode);
  WriteInt(ini, kKeyResolution, s.resolution);
  WriteInt(ini, kKeyAutomatic, s.automatic);
  WriteInt(ini, kKeyRotation, s.rotation);
  WriteInt(ini, kKeySharp, s.sharp);
  WriteInt(ini, kKeyUnit, s.unit);
  WriteInt(ini, kKeyTop, s.areaTop);
  WriteInt(ini, kKeyBottom, s.areaBottom);
  WriteInt(ini, kKeyLeft, s.areaLeft);
  WriteInt(ini, kKeyRight, s.areaRight);
  WriteInt(ini, kKeyWidth, s.areaWidth);
  WriteInt(ini, kKeyLength, s.areaLength);
  WriteInt(ini, kKeyModel, s.model);
  SaveAdjustmentMap();
  WriteInt(ini, kKeyPullPushScan, s.pushScan);
  WriteInt(ini, kKeyDuplex, s.duplex);
}

// A missing or unreadable file is no error here: got stays 0 and UnpackAdjustmentMap receives an
// empty span.
void LoadAdjustmentMap() {
  uint8_t bytes[kAdjustmentMapFileSize];
  DWORD got = 0;
  char path[kPathSize];
  if (MapFilePath(path, sizeof path)) {
    FileHandle f(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    if (f.ok()) {
      DWORD n = 0;
      // ReadFile may deliver less than was asked for, so reading goes on until the buffer is full,
      // a call fails, or n is 0 at the end of the file. A short file passes on only the bytes it
      // had.
      while (got < sizeof bytes &&
             ReadFile(f.h, bytes + got, DWORD(sizeof bytes - got), &n, nullptr) && n > 0)
        got += n;
    }
  }
  UnpackAdjustmentMap(std::span<const uint8_t>(bytes, got), gSettings.scanMode, gAdjust);
}

void SaveAdjustmentMap() {
  char path[kPathSize];
  if (!MapFilePath(path, sizeof path)) return;
  uint8_t bytes[kAdjustmentMapFileSize];
  PackAdjustmentMap(gAdjust, std::span<uint8_t, kAdjustmentMapFileSize>(bytes));
  // CREATE_ALWAYS empties an existing map, so the file holds just this one packed image.
  FileHandle f(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
  if (!f.ok()) return;
  DWORD n = 0;
  WriteFile(f.h, bytes, DWORD(sizeof bytes), &n, nullptr);
}

// Reads the INI file anew at each call, so an edit takes effect without LoadSettings. The text is
// cut at 127 characters, then to the caller's size.
void LoadSnmpCommunity(char* out, size_t size) {
  char ini[kPathSize];
  SettingsFilePath(ini, sizeof ini);
  char value[128];
  GetPrivateProfileStringA(kSettingsSection, keyNames[kKeySnmpCommunity], kDefaultSnmpCommunity,
                           value, sizeof value, ini);
  CopyText(out, size, value);
}

}  // namespace hv
