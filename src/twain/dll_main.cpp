// The library's entry: only the process attach does work.
#include <windows.h>

#include "twain/identity.h"
#include "twain/runtime_startup.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const bool attached = hv::AttachLibrary(module) != 0;
  hv::ReleaseRuntimeStartupState(module);
  return attached ? TRUE : FALSE;
}
