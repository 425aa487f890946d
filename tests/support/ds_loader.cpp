// Fresh loads of the data source for the tests.
#include "ds_loader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace hvtest {

// Failures are recorded with EXPECT, which lets the test go on, so entry may still be null
// afterwards; Call and Status use it unchecked.
SourceLibrary::SourceLibrary() {
  module = LoadLibraryA("HVSCANDS.ds");
  EXPECT_NE(module, nullptr) << "HVSCANDS.ds did not load, error " << GetLastError();
  // Through a plain function pointer first: FARPROC is another function type.
  if (module) entry = reinterpret_cast<DsEntryProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DS_Entry")));
  EXPECT_NE(entry, nullptr);
}

SourceLibrary::~SourceLibrary() {
  if (module) FreeLibrary(module);
}

hv::TW_UINT16 SourceLibrary::Status(hv::TW_IDENTITY* origin) const {
  // Both fields start at 0xEEEE so that an answer that leaves the structure unwritten shows up:
  // Reserved would then fail its check against 0.
  hv::TW_STATUS status = {0xEEEE, 0xEEEE};
  hv::TW_UINT16 rc = entry(origin, hv::DG_CONTROL, hv::DAT_STATUS, hv::MSG_GET, &status);
  EXPECT_EQ(rc, hv::TWRC_SUCCESS);
  EXPECT_EQ(status.Reserved, 0);
  return status.ConditionCode;
}

hv::TW_IDENTITY TestApplication(hv::TW_UINT32 id, const char* productName) {
  hv::TW_IDENTITY app = {};
  app.Id = id;
  app.Version.MajorNum = 1;
  app.ProtocolMajor = 1;
  app.ProtocolMinor = 9;
  app.SupportedGroups = hv::DG_CONTROL | hv::DG_IMAGE;
  // Copies at most one byte less than the field; the zeroed structure supplies the terminator, and
  // a longer name is cut.
  strncpy(app.ProductName, productName, sizeof app.ProductName - 1);
  return app;
}

}  // namespace hvtest
