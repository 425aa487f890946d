// Test side of the recording stand-in for the manager: holds our TWAIN_32.DLL loaded for the
// test (so its records survive the source's own load and release) and reads what it recorded.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "fake_dsm/fake_dsm.h"

namespace hvtest {

struct FakeManager {
  HMODULE module = nullptr;
  FakeDsmCountProc count = nullptr;
  FakeDsmGetProc get = nullptr;
  FakeDsmResetProc reset = nullptr;
  FakeDsmSetHookProc setHook = nullptr;

  FakeManager() {
    module = LoadLibraryA("TWAIN_32.DLL");
    count = Export<FakeDsmCountProc>("FakeDsmCount");
    get = Export<FakeDsmGetProc>("FakeDsmGet");
    reset = Export<FakeDsmResetProc>("FakeDsmReset");
    setHook = Export<FakeDsmSetHookProc>("FakeDsmSetHook");
    // Wine's own manager loads when the override is missing; it has none of these exports.
    EXPECT_TRUE(count && get && reset && setHook)
        << "TWAIN_32.DLL is not the test stand-in (HV_DLLOVERRIDES=twain_32=n missing?)";
    if (reset) reset();
  }
  ~FakeManager() {
    if (reset) reset();
    if (module) FreeLibrary(module);
  }
  FakeManager(const FakeManager&) = delete;
  FakeManager& operator=(const FakeManager&) = delete;

  // Through a plain function pointer: FARPROC is another function type.
  template <typename Proc>
  Proc Export(const char* name) const {
    if (!module) return nullptr;
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }

  bool Ready() const { return count && get && reset && setHook; }
  std::vector<FakeDsmCall> Calls() const {
    std::vector<FakeDsmCall> out;
    if (!Ready()) return out;
    for (int i = 0, n = count(); i < n; ++i) {
      FakeDsmCall c;
      if (get(i, &c)) out.push_back(c);
    }
    return out;
  }
};

}  // namespace hvtest
