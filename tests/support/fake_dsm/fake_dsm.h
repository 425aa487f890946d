// What the recording stand-in for the Data Source Manager (our test TWAIN_32.DLL) keeps of each
// call the source makes to DSM_Entry, and the extra exports through which a test reads it.
#pragma once
#include <cstdint>

namespace hvtest {

struct FakeDsmCall {
  uint32_t originId;    // Id of the origin identity (the source's), 0xFFFFFFFF when null
  uint32_t destId;      // Id of the destination identity (the application's), likewise
  char originProduct[34];
  uint32_t dg;
  uint16_t dat;
  uint16_t msg;
  int32_t dataNull;     // 1 when the data pointer was null
};

inline constexpr int kFakeDsmMaxCalls = 64;

// Called from inside DSM_Entry, before it returns, so a test can look at the source's state at
// the moment of the notification.
using FakeDsmHook = void(__stdcall*)(const FakeDsmCall* call);

// The extra exports (undecorated, __stdcall).
using FakeDsmCountProc = int(__stdcall*)();
using FakeDsmGetProc = int(__stdcall*)(int index, FakeDsmCall* out);
using FakeDsmResetProc = void(__stdcall*)();
using FakeDsmSetHookProc = void(__stdcall*)(FakeDsmHook hook);

}  // namespace hvtest
