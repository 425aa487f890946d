// What a test process holds, counted the same way wherever a test looks for growth: its open
// handles and its threads.
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>

namespace hvtest {

// Wine's GetProcessHandleCount answers 0: then each possible handle value (multiples of 4, up
// to `limit`) is asked for its flags.
inline DWORD HandleCount(uintptr_t limit = 0x10000) {
  using Fn = BOOL(WINAPI*)(HANDLE, PDWORD);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcessHandleCount")));
  DWORD n = 0;
  if (fn && fn(GetCurrentProcess(), &n) && n > 0) return n;
  n = 0;
  for (uintptr_t h = 4; h < limit; h += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++n;
  }
  return n;
}

inline int ThreadCount() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  int n = 0;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

}  // namespace hvtest
