// The library's entry: only the process attach does work.
#include <windows.h>

#include "twain/identity.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  return hv::AttachLibrary(module) ? TRUE : FALSE;
}
