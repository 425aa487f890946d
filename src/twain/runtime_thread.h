// The thread record the C++ runtime leaves for the thread that loads the library.
#pragma once
#include <windows.h>

namespace hv {

// The runtime's start-up (its exception-frame registration takes a once-lock of the static
// thread library) gives the loading thread a thread record, a duplicated thread handle and an
// event, that nothing frees when the library is unloaded again: an application that loads and
// frees the source for each session (as the Working Group's manager does) would lose two
// handles a session. Called at the end of the process attach, it hands the record back as the
// thread library does when a thread ends; a later use on that thread makes a new one.
void ReleaseLoaderThreadRecord(HINSTANCE module);

}  // namespace hv
