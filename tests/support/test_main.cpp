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
  return RUN_ALL_TESTS();
}
