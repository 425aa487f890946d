// Main of the Windows test executables: the test's own module carries the data source's
// resources, so the in-process tests attach the source's code to it first.
#include <windows.h>

#include <gtest/gtest.h>

#include "twain/identity.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests must not need a display or touch any state.
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  if (!listing && !hv::AttachLibrary(GetModuleHandleA(nullptr))) {
    fprintf(stderr, "the source's code could not attach to the test module\n");
    return 2;
  }
  const int rc = RUN_ALL_TESTS();
  // Under heavy load Wine now and then crashes in the teardown of a process that has finished
  // (SIGSEGV after every case passed, no crash report). The cases have all been run and
  // reported by now, and the source's own detach is tested where its library is freed
  // (ds_loader) and in the end-to-end runs, so the test process ends here without that teardown.
  fflush(stdout);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), UINT(rc));
  return rc;
}
