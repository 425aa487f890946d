// DAT_IDENTITY: the source's identity record, and the library attach that fills it.
#include <windows.h>

#include <cstring>

#include "common/text.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "twain/handlers.h"
#include "twain/identity.h"
#include "twain/product.h"

namespace hv {

void FillSourceIdentity(HINSTANCE module) {
  memset(&SourceIdentity, 0, sizeof SourceIdentity);
  SourceIdentity.Version.MajorNum = 1;
  SourceIdentity.Version.MinorNum = 6;
  SourceIdentity.Version.Language = TWLG_USA;
  SourceIdentity.Version.Country = TWCY_USA;
  // These three ids are deliberately absent from the string table, so the fields stay empty.
  LoadStringA(module, ids::kIdentityInfo, SourceIdentity.Version.Info, sizeof(TW_STR32));
  SourceIdentity.ProtocolMajor = 1;
  SourceIdentity.ProtocolMinor = 9;
  SourceIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
  LoadStringA(module, ids::kIdentityManufacturer, SourceIdentity.Manufacturer, sizeof(TW_STR32));
  LoadStringA(module, ids::kIdentityFamily, SourceIdentity.ProductFamily, sizeof(TW_STR32));
  CopyText(SourceIdentity.ProductName, sizeof(TW_STR32), kProductName);
}

int AttachLibrary(HINSTANCE module) {
  if (!module) return 0;
  SourceModule = module;
  memset(&AppIdentity, 0, sizeof AppIdentity);
  FillSourceIdentity(module);
  SessionState = kStateClosed;
  return InitEnvironment(module);
}

TW_UINT16 HandleIdentity(const OperationRecord& op) {
  switch (op.msg) {
    case MSG_GET:
      if (!op.data) return FailNullData();
      memcpy(op.data, &SourceIdentity, sizeof SourceIdentity);
      return TWRC_SUCCESS;
    default:
      return FailOperation(ids::kOpGeneralIdentity, TWCC_BADPROTOCOL);
  }
}

}  // namespace hv
