// The progress dialog and its cancel protocol, and the busy window, driven by window messages.
#include <gtest/gtest.h>

#include <string>

#include "dialog_driver.h"
#include "message_catcher.h"
#include "progress_watch.h"
#include "resources/resource.h"
#include "twain/session.h"
#include "ui/message_box.h"
#include "ui/progress.h"

using hvtest::WindowText;

namespace {

// Reads the label through gProgress.dialog at the moment of the call, so it reports on the window
// that is up now and not on one held in an earlier handle.
std::string Percent() { return WindowText(GetDlgItem(hv::gProgress.dialog, IDC_PROGRESS_PERCENT)); }

struct ProgressTest : testing::Test {
  void TearDown() override {
    hv::EndProgress();
    hv::DiscardKeptProgress();
  }
};

TEST_F(ProgressTest, ShowsTitleTextAndPercentages) {
  hv::BeginProgress(362, 1, 351);
  ASSERT_NE(hv::gProgress.dialog, nullptr);
  EXPECT_EQ(WindowText(hv::gProgress.dialog), "Flatbed Scanning, please wait");
  EXPECT_EQ(WindowText(GetDlgItem(hv::gProgress.dialog, IDC_PROGRESS_TEXT)),
            "Click [ESC] button to stop scanning.");
  EXPECT_EQ(WindowText(GetDlgItem(hv::gProgress.dialog, IDCANCEL)), "Cancel");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hv::gProgress.dialog, IDCANCEL)));

  // The total comes first, then the amount done: 50 of 200 gives 25%. A result of 0 means carry
  // on, 1 means stop.
  EXPECT_EQ(hv::UpdateProgress(200, 50), 0);
  EXPECT_EQ(Percent(), "25%");
  // 49 of 200 is 24.5 percent, and the label must still read 25%.
  EXPECT_EQ(hv::UpdateProgress(200, 49), 0);
  EXPECT_EQ(Percent(), "25%");
  // An amount beyond the total, 201 of 200, answers with stop and leaves the label as it was.
  EXPECT_EQ(hv::UpdateProgress(200, 201), 1);
  EXPECT_EQ(Percent(), "25%");

  // Kept apart because EndProgress clears the global, and the old handle is needed to see that the
  // window itself is gone.
  HWND dialog = hv::gProgress.dialog;
  hv::EndProgress();
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(hv::gProgress.dialog, nullptr);
  EXPECT_EQ(hv::gProgress.active, 0);
}

TEST_F(ProgressTest, StandardTitleAndDisabledCancel) {
  hv::BeginProgress(362, 0, 0);
  ASSERT_NE(hv::gProgress.dialog, nullptr);
  EXPECT_EQ(WindowText(hv::gProgress.dialog), "Transferring Image...");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hv::gProgress.dialog, IDCANCEL)));
}

TEST_F(ProgressTest, CancelCountsOnlyAfterTheFirstStep) {
  hv::BeginProgress(362, 1, 442);
  ASSERT_NE(hv::gProgress.dialog, nullptr);
  // Posted, not sent: the message stays in the queue until UpdateProgress pumps it, as a real
  // click during a scan would.
  PostMessageA(hv::gProgress.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(hv::UpdateProgress(100, 0), 0);  // the pump sees the Cancel, but nothing runs yet
  EXPECT_EQ(hv::gProgress.abortRequested, 0);
  // An amount above zero starts the step; the same Cancel counts from here on.
  EXPECT_EQ(hv::UpdateProgress(100, 10), 0);
  PostMessageA(GetDlgItem(hv::gProgress.dialog, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_EQ(hv::UpdateProgress(100, 20), 1);
  EXPECT_EQ(hv::gProgress.abortRequested, 1);
  // The end clears the request, otherwise the next progress would begin already cancelled.
  hv::EndProgress();
  EXPECT_EQ(hv::gProgress.abortRequested, 0);
}

TEST_F(ProgressTest, EscapeStopsLikeCancel) {
  hv::BeginProgress(362, 1, 0);
  ASSERT_NE(hv::gProgress.dialog, nullptr);
  EXPECT_EQ(hv::UpdateProgress(100, 5), 0);
  HWND target = GetDlgItem(hv::gProgress.dialog, IDCANCEL);
  // The keys go to the Cancel button, where the focus could be, and not to the dialog, so the pump
  // has to turn Escape into a cancel by itself.
  PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  EXPECT_EQ(hv::UpdateProgress(100, 6), 1);
}

TEST_F(ProgressTest, ABeginWhileUpDoesNotNest) {
  hv::BeginProgress(362, 1, 351);
  HWND first = hv::gProgress.dialog;
  hv::BeginProgress(362, 1, 442);
  EXPECT_EQ(hv::gProgress.dialog, first);
  EXPECT_EQ(WindowText(first), "Flatbed Scanning, please wait");
  // One end closes the window after two begins: the second begin was not counted.
  hv::EndProgress();
  EXPECT_FALSE(IsWindow(first));
}

// Inside a hold the next step takes the window over with its own title, Cancel and a cleared
// percentage; a message box never stands in front of an idle one, and the hold's end takes it
// off the screen, kept for the next hold (the session's next transfer) until it is discarded.
TEST_F(ProgressTest, HeldWindowServesTheNextStepAndGoesAtTheEnd) {
  HWND second = nullptr;
  {
    hv::ProgressHoldScope hold;
    hv::BeginProgress(362, 1, 351);
    HWND first = hv::gProgress.dialog;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(hv::UpdateProgress(200, 100), 0);
    EXPECT_EQ(Percent(), "50%");
    hv::EndProgress();
    EXPECT_TRUE(IsWindow(first));
    EXPECT_EQ(hv::gProgress.depth, 0);
    EXPECT_EQ(hv::UpdateProgress(200, 150), 0) << "no step runs: nothing to show or stop";

    hv::BeginProgress(362, 0, 0);
    EXPECT_EQ(hv::gProgress.dialog, first);
    EXPECT_EQ(WindowText(first), "Transferring Image...");
    EXPECT_EQ(Percent(), "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(first, IDCANCEL)));
    EXPECT_EQ(hv::UpdateProgress(100, 0), 0);
    EXPECT_EQ(Percent(), "0%");
    hv::EndProgress();

    hvtest::MessageCatcher catcher;
    hv::ShowMessage(nullptr, 355, nullptr);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(hv::gProgress.dialog, nullptr);

    hv::BeginProgress(362, 1, 351);
    second = hv::gProgress.dialog;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WindowText(second), "Flatbed Scanning, please wait");
    EXPECT_EQ(hv::UpdateProgress(100, 40), 0);
    hv::EndProgress();
    EXPECT_TRUE(IsWindow(second));
  }
  EXPECT_TRUE(IsWindow(second));
  EXPECT_FALSE(IsWindowVisible(second));
  EXPECT_EQ(hv::gProgress.dialog, nullptr);
  {
    // The next hold shows the same window again, set up as a new one.
    hvtest::ProgressWatch watch;
    hv::ProgressHoldScope hold;
    hv::BeginProgress(362, 0, 0);
    EXPECT_EQ(hv::gProgress.dialog, second);
    EXPECT_TRUE(IsWindowVisible(second));
    EXPECT_EQ(watch.made, 0);
    EXPECT_EQ(WindowText(second), "Transferring Image...");
    EXPECT_EQ(Percent(), "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(second, IDCANCEL)));
    hv::EndProgress();
  }
  hv::DiscardKeptProgress();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(hv::gProgress.dialog, nullptr);
}

// A step paints its percentage at most once per percent and per paint interval, its first
// figure and its 100 % always; a step faster than the eye shows only a few figures.
TEST_F(ProgressTest, PercentagesArePaintedAtMostEveryInterval) {
  hvtest::ProgressWatch watch;
  hv::BeginProgress(362, 1, 0);
  ASSERT_NE(hv::gProgress.dialog, nullptr);
  const DWORD start = GetTickCount();
  for (unsigned long done = 1; done <= 1000; ++done) ASSERT_EQ(hv::UpdateProgress(1000, done), 0);
  const DWORD elapsed = GetTickCount() - start;
  ASSERT_GE(watch.percents.size(), 2u);
  EXPECT_EQ(watch.percents.front(), "0%");
  EXPECT_EQ(watch.percents.back(), "100%");
  EXPECT_EQ(Percent(), "100%");
  // The first, the last, and one per interval that passed (the tick's granularity counted in).
  EXPECT_LE(watch.percents.size(), 3u + elapsed / 30u) << elapsed << " ms";
  EXPECT_LE(watch.percents.size(), 101u);
  // The same figure again paints nothing.
  const size_t painted = watch.percents.size();
  EXPECT_EQ(hv::UpdateProgress(1000, 1000), 0);
  EXPECT_EQ(watch.percents.size(), painted);
}

TEST(BusyWindow, DisablesTheDialogsUntilTheLoopRuns) {
  HWND scan = CreateWindowExA(0, "STATIC", "scan", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(scan, nullptr);
  hv::gDialogs.autoScan = scan;
  hv::ShowBusyWindow(scan);
  EXPECT_FALSE(IsWindowEnabled(scan));
  // At most 100 rounds of 5 ms. The pumping matters: waiting alone would never enable the window
  // again.
  for (int i = 0; i < 100 && !IsWindowEnabled(scan); ++i) {
    Sleep(5);
    hvtest::PumpPending();
  }
  EXPECT_TRUE(IsWindowEnabled(scan));
  hv::gDialogs.autoScan = nullptr;
  DestroyWindow(scan);
}

}  // namespace
