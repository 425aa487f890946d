// The library's entry: the process attach sets the source up; a FreeLibrary takes away what
// of its user interface would otherwise go on calling into code that is no longer there.
#include <windows.h>

#include "device/transport.h"
#include "twain/identity.h"
#include "twain/runtime_startup.h"
#include "twain/user_interface.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    const bool attached = hv::AttachLibrary(module) != 0;
    hv::ReleaseRuntimeStartupState(module);
    return attached ? TRUE : FALSE;
  }
  // At process exit (reserved not null) the other threads are gone and the windows go with the
  // process: nothing is left to run.
  if (reason == DLL_PROCESS_DETACH && !reserved) {
    hv::ReleaseUserInterfaceOnUnload(module);
    // A parked channel holds the device, and its idle timer would call into code that is gone.
    hv::ReleaseChannelOnUnload();
  }
  return TRUE;
}
