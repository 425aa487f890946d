// Handing back the loading thread's record of the static thread library and the runtime's
// emergency exception buffer.
#include "twain/runtime_startup.h"

// The thread library's TLS callback (in its .CRT$XLF slot): on DLL_THREAD_DETACH it closes
// the calling thread's record. Weak, so that a runtime without it leaves nothing to do.
extern "C" const PIMAGE_TLS_CALLBACK __xl_f __attribute__((weak));

// The C++ runtime's own release of its buffers (what memory checkers call at exit).
namespace __gnu_cxx {
void __freeres();
}

namespace hv {

void ReleaseRuntimeStartupState(HINSTANCE module) {
  if (&__xl_f != nullptr && __xl_f) __xl_f(module, DLL_THREAD_DETACH, nullptr);
  __gnu_cxx::__freeres();
}

}  // namespace hv
