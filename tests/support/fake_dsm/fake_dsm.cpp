// A test TWAIN_32.DLL: stands in for the Data Source Manager when a test loads the data source
// itself. It records every DSM_Entry call the source makes and answers TWRC_SUCCESS.
#include <windows.h>

#include <cstring>

#include "fake_dsm.h"
#include "twain/twain_types.h"

namespace {

hvtest::FakeDsmCall calls[hvtest::kFakeDsmMaxCalls];
int callCount = 0;
hvtest::FakeDsmHook hook = nullptr;

}  // namespace

// Exported by name through fake_dsm.def.
extern "C" {

hv::TW_UINT16 __stdcall DSM_Entry(hv::TW_IDENTITY* origin, hv::TW_IDENTITY* dest,
                                  hv::TW_UINT32 dg, hv::TW_UINT16 dat, hv::TW_UINT16 msg,
                                  hv::TW_MEMREF data) {
  hvtest::FakeDsmCall call = {};
  call.originId = origin ? origin->Id : 0xFFFFFFFFu;
  call.destId = dest ? dest->Id : 0xFFFFFFFFu;
  if (origin) memcpy(call.originProduct, origin->ProductName, sizeof call.originProduct - 1);
  call.dg = dg;
  call.dat = dat;
  call.msg = msg;
  call.dataNull = data == nullptr;
  if (callCount < hvtest::kFakeDsmMaxCalls) calls[callCount++] = call;
  if (hook) hook(&call);
  return hv::TWRC_SUCCESS;
}

int __stdcall FakeDsmCount() { return callCount; }

int __stdcall FakeDsmGet(int index, hvtest::FakeDsmCall* out) {
  if (index < 0 || index >= callCount || !out) return 0;
  *out = calls[index];
  return 1;
}

void __stdcall FakeDsmReset() {
  callCount = 0;
  hook = nullptr;
}

void __stdcall FakeDsmSetHook(hvtest::FakeDsmHook h) { hook = h; }

}  // extern "C"
