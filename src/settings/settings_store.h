// Persistence of ScanSettings in the private INI file and of the adjustment state in the map
// file, both in the user's temporary directory.
#pragma once
#include <windows.h>

#include <cstddef>

#include "adjust/adjustment_state.h"

namespace hv {

// The process-wide adjustment state of the six tools, persisted in the map file.
extern AdjustmentState gAdjust;

inline constexpr char kSettingsSection[] = "HALDEN VIRKOSA Q72 PCL Scanner";
inline constexpr char kMapFileName[] = "QC2270.MAP";

// The INI keys, in the order of the settings record. Their texts come from the string table.
enum KeyName {
  kKeyPaperSize, kKeyScanMode, kKeyResolution, kKeyAutomatic, kKeyRotation, kKeySharp,
  kKeyUnit, kKeyTop, kKeyBottom, kKeyLeft, kKeyRight, kKeyWidth, kKeyLength, kKeyModel,
  kKeyPullPushScan, kKeyDuplex, kKeyUseUsb, kKeyUseAuto, kKeyIpNum, kKeyIpSel, kKeyManuIp,
  kKeyAutoIp, kKeySnmpCommunity, kKeySocketTimeoutMs, kKeyCount
};
inline constexpr size_t kKeyNameSize = 20;
const char* KeyNameText(KeyName key);

bool LoadKeyNames(HINSTANCE module);
// Builds the INI path (temporary path + "HVSCANDS.INI"); false when there is no temporary path.
bool SettingsFilePath(char* path, size_t size);
void LoadSettings();
void SaveSettings(bool connectionOnly);
void LoadAdjustmentMap();
void SaveAdjustmentMap();
// The community string of the network search, from the settings file ("mirkal" when unset).
void LoadSnmpCommunity(char* out, size_t size);

}  // namespace hv
