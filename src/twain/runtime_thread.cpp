// Handing back the loading thread's record of the static thread library.
#include "twain/runtime_thread.h"

// The thread library's TLS callback (in its .CRT$XLF slot): on DLL_THREAD_DETACH it closes
// the calling thread's record. Weak, so that a runtime without it leaves nothing to do.
extern "C" const PIMAGE_TLS_CALLBACK __xl_f __attribute__((weak));

namespace hv {

void ReleaseLoaderThreadRecord(HINSTANCE module) {
  if (&__xl_f != nullptr && __xl_f) __xl_f(module, DLL_THREAD_DETACH, nullptr);
}

}  // namespace hv
