// Loads the data source library fresh for one test and reaches its DS_Entry, as the manager does.
#pragma once
#include <windows.h>

#include "twain/twain_types.h"

namespace hvtest {

using DsEntryProc = hv::TW_UINT16(WINAPI*)(hv::TW_IDENTITY*, hv::TW_UINT32, hv::TW_UINT16,
                                           hv::TW_UINT16, hv::TW_MEMREF);

// The library is loaded by the constructor and unloaded by the destructor, so every test sees
// the state of a fresh load.
struct SourceLibrary {
  HMODULE module = nullptr;
  DsEntryProc entry = nullptr;
  SourceLibrary();
  ~SourceLibrary();
  SourceLibrary(const SourceLibrary&) = delete;
  SourceLibrary& operator=(const SourceLibrary&) = delete;
  hv::TW_UINT16 Call(hv::TW_IDENTITY* origin, hv::TW_UINT32 dg, hv::TW_UINT16 dat,
                     hv::TW_UINT16 msg, void* data) const {
    return entry(origin, dg, dat, msg, data);
  }
  // DG_CONTROL / DAT_STATUS / MSG_GET.
  hv::TW_UINT16 Status(hv::TW_IDENTITY* origin) const;
};

// An application identity for tests.
hv::TW_IDENTITY TestApplication(hv::TW_UINT32 id, const char* productName = "hv test app");

}  // namespace hvtest
