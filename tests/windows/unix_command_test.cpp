// The test harness's start of Linux programs (the simulator, kill, xdotool) from a Windows
// test process under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "sim_process.h"

namespace {

// Leaves `value` in the stack below the caller, where the next call's uninitialised locals lie.
__attribute__((noinline)) void FillStackWith(HANDLE value) {
  volatile HANDLE area[16384];
  for (auto& slot : area) slot = value;
}

// Wine fills the process information of a Linux program from locals it never set, so what it
// returns is whatever lay in the stack; closing that closed one of the process's own handles
// (it closed Winsock's event of the thread, and the next connect failed before reaching the
// device). Each handle that lay in the stack must still be open afterwards.
TEST(UnixCommand, StartingOneClosesNoHandleOfTheProcess) {
  for (int round = 0; round < 4; ++round) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    FillStackWith(event);
    ASSERT_TRUE(hvtest::RunUnixCommand("/bin/true"));
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT)) << "round " << round;
    CloseHandle(event);
  }
}

}  // namespace
