// Shared by the open/close, user-interface, pending-transfer and transfer-setup tests: a
// settings file pointing the source at a simulator, the manager's side of open, enable and
// close, and DS_Entry of the test's own copy of the source code for the in-process cases.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ds_loader.h"
#include "private_temp.h"
#include "sim_process.h"
#include "twain/twain_types.h"

// The test executable links the source's objects: this is its in-process copy of the entry.
extern "C" hv::TW_UINT16 WINAPI DS_Entry(hv::TW_IDENTITY* origin, hv::TW_UINT32 dg,
                                         hv::TW_UINT16 dat, hv::TW_UINT16 msg,
                                         hv::TW_MEMREF data);

namespace hvtest {

inline constexpr char kCaption[] = "HALDEN VIRKOSA Q72 PCL TWAIN";
inline constexpr char kSection[] = "HALDEN VIRKOSA Q72 PCL Scanner";
// The Id a manager would give our source at the open.
inline constexpr hv::TW_UINT32 kAssignedSourceId = 0x4242;
inline constexpr hv::TW_UINT32 kAppId = 7;

// The settings file of the private temp folder, with the network channel at `address` (0: no
// device is known) and any further "Key", "value" pairs.
inline void WriteSettings(const PrivateTemp& tmp, uint32_t address,
                          const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::string ini = tmp.Path("HVSCANDS.INI");
  WritePrivateProfileStringA(kSection, "UseUSB", "0", ini.c_str());
  WritePrivateProfileStringA(kSection, "AutoIP", std::to_string(address).c_str(), ini.c_str());
  for (const auto& [key, value] : extra)
    WritePrivateProfileStringA(kSection, key.c_str(), value.c_str(), ini.c_str());
}

inline std::string ReadSetting(const PrivateTemp& tmp, const char* key) {
  char value[64] = {};
  GetPrivateProfileStringA(kSection, key, "", value, sizeof value, tmp.Path("HVSCANDS.INI").c_str());
  return value;
}

// The source's identity as the manager hands it to MSG_OPENDS: what MSG_GET gave, with our Id.
template <typename Source>
hv::TW_IDENTITY ManagerSourceIdentity(const Source& src, hv::TW_IDENTITY* app) {
  hv::TW_IDENTITY source = {};
  src.Call(app, hv::DG_CONTROL, hv::DAT_IDENTITY, hv::MSG_GET, &source);
  source.Id = kAssignedSourceId;
  return source;
}

// DS_Entry of the test's own copy, in the same shape as SourceLibrary::entry.
struct InProcess {
  hv::TW_UINT16 Call(hv::TW_IDENTITY* origin, hv::TW_UINT32 dg, hv::TW_UINT16 dat,
                     hv::TW_UINT16 msg, void* data) const {
    return DS_Entry(origin, dg, dat, msg, data);
  }
  hv::TW_UINT16 Status(hv::TW_IDENTITY* origin) const {
    hv::TW_STATUS status = {0xEEEE, 0xEEEE};
    EXPECT_EQ(DS_Entry(origin, hv::DG_CONTROL, hv::DAT_STATUS, hv::MSG_GET, &status),
              hv::TWRC_SUCCESS);
    return status.ConditionCode;
  }
};

template <typename Source>
hv::TW_UINT16 Open(const Source& src, hv::TW_IDENTITY* app) {
  hv::TW_IDENTITY source = ManagerSourceIdentity(src, app);
  return src.Call(app, hv::DG_CONTROL, hv::DAT_IDENTITY, hv::MSG_OPENDS, &source);
}

template <typename Source>
hv::TW_UINT16 Close(const Source& src, hv::TW_IDENTITY* app) {
  hv::TW_IDENTITY source = {};
  return src.Call(app, hv::DG_CONTROL, hv::DAT_IDENTITY, hv::MSG_CLOSEDS, &source);
}

template <typename Source>
hv::TW_UINT16 Enable(const Source& src, hv::TW_IDENTITY* app, bool showUi, HWND parent = nullptr) {
  hv::TW_USERINTERFACE ui = {hv::TW_BOOL(showUi ? 1 : 0), 0, parent};
  return src.Call(app, hv::DG_CONTROL, hv::DAT_USERINTERFACE, hv::MSG_ENABLEDS, &ui);
}

template <typename Source>
hv::TW_UINT16 Disable(const Source& src, hv::TW_IDENTITY* app, bool showUi) {
  hv::TW_USERINTERFACE ui = {hv::TW_BOOL(showUi ? 1 : 0), 0, nullptr};
  return src.Call(app, hv::DG_CONTROL, hv::DAT_USERINTERFACE, hv::MSG_DISABLEDS, &ui);
}

inline size_t CountLines(const std::vector<std::string>& lines, const char* name) {
  std::string prefix = std::string(name) + " ";
  return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.compare(0, prefix.size(), prefix) == 0;
  }));
}

// The log once it holds `count` lines named `name` (or after 5 s).
inline std::vector<std::string> WaitForLines(const SimProcess& sim, const char* name,
                                             size_t count = 1) {
  std::vector<std::string> lines;
  for (int i = 0; i < 250; ++i) {
    lines = sim.LogLines();
    if (CountLines(lines, name) >= count) break;
    Sleep(20);
  }
  return lines;
}

}  // namespace hvtest
