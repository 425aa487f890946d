// Linked into every Windows test program: its exit waits until each thread of the process has
// started, because Wine (8.0) kills the process with SIGSEGV when it ends while a thread is
// still being set up.
//
// GoogleTest starts a watcher thread when a test first uses its per-thread state. A test that
// takes a millisecond on a busy machine returns before that thread has run at all; the exit
// then stops the thread in the middle of its start-up inside Wine, whose signal handler finds
// no thread record and faults again (the core shows the new thread in its first server call,
// the main thread in NtTerminateProcess). The process ends on SIGSEGV after every case has
// passed, with no Wine crash report. A thread has finished that start-up once the loader tells
// the modules it is attached, so the exit waits for that, within a bound.
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Far beyond the start-up of a thread on a loaded machine, and well inside CTest's time-out.
constexpr DWORD kStartBoundMs = 30000;

// The ids of the threads that are attached now. Threads attach and detach at once, so each
// slot is claimed and cleared with a compare-exchange; a full table only means a longer look.
constexpr int kSlots = 256;
std::atomic<DWORD> attached[kSlots];

void Remember(DWORD id) {
  for (auto& slot : attached) {
    DWORD empty = 0;
    if (slot.compare_exchange_strong(empty, id)) return;
  }
}

void Forget(DWORD id) {
  for (auto& slot : attached) {
    DWORD mine = id;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

bool Attached(DWORD id) {
  for (const auto& slot : attached)
    if (slot.load() == id) return true;
  return false;
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) Remember(GetCurrentThreadId());
  if (reason == DLL_THREAD_DETACH) Forget(GetCurrentThreadId());
}

// The first thread of this process that has not attached yet, or 0 when all have (a snapshot
// that cannot be taken counts as none).
DWORD ThreadNotStarted() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  DWORD pending = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more && !pending; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self && !Attached(entry.th32ThreadID))
      pending = entry.th32ThreadID;
  }
  CloseHandle(snapshot);
  return pending;
}

void WaitForThreadsToStart() {
  const DWORD start = GetTickCount();
  DWORD pending = ThreadNotStarted();
  while (pending && GetTickCount() - start < kStartBoundMs) {
    Sleep(1);
    pending = ThreadNotStarted();
  }
  // A thread created suspended and never resumed never attaches: the exit goes ahead, and says so.
  if (pending)
    fprintf(stderr, "exit: thread %lu had not started after %lu ms; ending the process anyway\n",
            static_cast<unsigned long>(pending), static_cast<unsigned long>(kStartBoundMs));
}

// Registered before any test runs, so it runs after the main function has returned, before
// the runtime ends the process.
const int registered = (atexit(WaitForThreadsToStart), 0);

}  // namespace

// The loader calls the callbacks of this section for every thread that starts or ends.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK hvThreadStartCallback = OnThreadEvent;
