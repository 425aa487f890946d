// What the C++ runtime's start-up leaves behind in the application's process, handed back.
#pragma once
#include <windows.h>

namespace hv {

// The runtime's start-up gives the loading thread a record of the static thread library (its
// exception-frame registration takes a once-lock: a duplicated thread handle and an event) and
// allocates the emergency buffer for exceptions (about 19 KB of the application's C heap);
// nothing frees either when the library is unloaded again, so an application that loads and
// frees the source for each session (as the Working Group's manager does) would lose two
// handles and that memory a session. Called at the end of the process attach: the record goes
// as the thread library lets it go when a thread ends (a later use makes a new one), and the
// buffer, which a source that throws no exceptions never needs, is freed.
void ReleaseRuntimeStartupState(HINSTANCE module);

}  // namespace hv
