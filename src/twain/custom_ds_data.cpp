// DAT_CUSTOMDSDATA: the source's whole setting state (the settings section of the INI file and
// the adjustment map) handed to the application as one saved-settings block (settings_blob),
// and restored from such a block only once every part of it has been checked.
#include <windows.h>

#include <string>
#include <vector>

#include "adjust/adjustment_map.h"
#include "common/global_block.h"
#include "common/win32_file.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "settings/settings_store.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/manager_entry.h"
#include "twain/settings_blob.h"

namespace hv {
namespace {

constexpr size_t kPathSize = MAX_PATH + 16;

TW_UINT16 Fail(TW_UINT16 code) {
  ConditionCode() = code;
  return TWRC_FAILURE;
}

// The settings section as "key=value\n" lines, from the file that SaveSettings has just written.
bool SectionLines(std::string* text) {
  char ini[kPathSize];
  if (!SettingsFilePath(ini, sizeof ini)) return false;
  std::vector<char> pairs(kSettingsBlobMaxText + 2);
  const DWORD n = GetPrivateProfileSectionA(kSettingsSection, pairs.data(), DWORD(pairs.size()), ini);
  if (n >= pairs.size() - 2) return false;  // cut short: more than a block may hold
  text->clear();
  for (const char* pair = pairs.data(); *pair; pair += strlen(pair) + 1) {
    // A line the store never writes (a hand-edited comment, say) is not the source's state.
    if (!SettingsLineOk(pair)) continue;
    *text += pair;
    *text += '\n';
  }
  return text->size() <= kSettingsBlobMaxText;
}

TW_UINT16 GetCustomData(TW_CUSTOMDSDATA* out) {
  SaveSettings(false);
  std::string text;
  if (!SectionLines(&text)) return Fail(TWCC_BUMMER);
  uint8_t map[kAdjustmentMapFileSize];
  PackAdjustmentMap(gAdjust, std::span<uint8_t, kAdjustmentMapFileSize>(map));
  const size_t size = SettingsBlobSize(text.size(), sizeof map);
  GlobalBlock block;
  if (size == 0 || !block.Alloc(size, ApplicationMemory())) return Fail(TWCC_LOWMEMORY);
  if (!WriteSettingsBlob(block.Span(), text, map)) return Fail(TWCC_BUMMER);
  out->InfoLength = TW_UINT32(size);
  out->hData = block.Release();
  return TWRC_SUCCESS;
}

TW_UINT16 SetCustomData(const TW_CUSTOMDSDATA* in) {
  // Copied out first: nothing below reads the application's block again.
  std::vector<uint8_t> bytes;
  {
    GlobalLockScope lock(static_cast<HGLOBAL>(in->hData));
    if (!lock.data || in->InfoLength > lock.Size()) return Fail(TWCC_BADVALUE);
    bytes.assign(lock.data, lock.data + in->InfoLength);
  }
  std::string_view text;
  std::span<const uint8_t> map;
  if (ReadSettingsBlob(bytes, &text, &map) != BlobCheck::kOk || map.size() != kAdjustmentMapFileSize)
    return Fail(TWCC_BADVALUE);

  // The section's pairs as WritePrivateProfileSection takes them: each ends in a zero, and
  // one more zero ends the list.
  std::string pairs;
  for (char c : text) pairs += c == '\n' ? '\0' : c;
  pairs += '\0';
  char ini[kPathSize], mapFile[kPathSize];
  if (!SettingsFilePath(ini, sizeof ini) || !TempFilePath(mapFile, sizeof mapFile, kMapFileName)) return Fail(TWCC_BUMMER);
  if (!WritePrivateProfileSectionA(kSettingsSection, pairs.c_str(), ini)) return Fail(TWCC_BUMMER);
  {
    FileHandle f(CreateFileA(mapFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD n = 0;
    if (!f.ok() || !WriteFile(f.h, map.data(), DWORD(map.size()), &n, nullptr) || n != map.size())
      return Fail(TWCC_BUMMER);
  }
  // Read back through the store, whose safety rule clamps what the block's values ask.
  LoadSettings();
  AlignCapabilitiesWithSettings();
  return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 HandleCustomDsData(const OperationRecord& op) {
  if (gSession.state != kStateOpen) return Fail(TWCC_SEQERROR);
  if (!op.data) return FailNullData();
  switch (op.msg) {
    case MSG_GET:
      return GetCustomData(static_cast<TW_CUSTOMDSDATA*>(op.data));
    case MSG_SET:
      return SetCustomData(static_cast<const TW_CUSTOMDSDATA*>(op.data));
    default:
      return Fail(TWCC_BADPROTOCOL);
  }
}

}  // namespace hv
