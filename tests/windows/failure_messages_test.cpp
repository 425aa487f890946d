// The failure boxes of the TWAIN handlers and the string-table messages, in process: texts,
// captions, icons, the "Error Code" fallback.
#include <gtest/gtest.h>

#include <string>

#include "message_catcher.h"
#include "twain/session.h"
#include "ui/message_box.h"

using hvtest::BoxIcon;
using hvtest::MessageCatcher;

namespace {

// The id selects the first half of the text and the code the second: 168 with 9 joins the
// DAT_STATUS sentence and "Bad protocol error." Codes 3 and 12 fall to the unknown-value text, and
// code 0 adds nothing, so that text ends in the two separating spaces.
TEST(ReportFailure, OperationTextThenConditionText) {
  struct Case { int id; unsigned code; const char* text; };
  const Case cases[] = {
      {165, 11, "General failure in response to MSG_OPENDS.  DG DAT MSG is out of expected sequence."},
      {168, 9, "General failure in response to DAT_STATUS.  Bad protocol error."},
      {186, 3, "General failure in response to DAT_IMAGENATIVEXFER.  Unknown Error value in condition code."},
      {182, 2, "General failure in transfer.  Low Memory Condition encountered, free up some memory and try again."},
      {187, 7, "General failure in response to DAT_IMAGEFILEXFER.  Disk access (or write) error."},
      {172, 12, "General failure in response to DAT_SETUPMEMXFER, not supported.  Unknown Error value in condition code."},
      {160, 0, "General failure in response to DAT_IDENTITY.  "},
  };
  for (const Case& c : cases) {
    MessageCatcher catcher;
    // A result of 1 goes with a box that was shown; an id without operation text gives 0, as the
    // next test checks.
    EXPECT_EQ(hv::ReportFailure(c.id, c.code), 1);
    ASSERT_EQ(catcher.boxes.size(), 1u) << c.id;
    EXPECT_EQ(catcher.boxes[0].text, c.text);
    EXPECT_EQ(catcher.boxes[0].caption, "HALDEN VIRKOSA Q72 PCL TWAIN");
    EXPECT_EQ(catcher.boxes[0].icon, BoxIcon::None);
  }
}

TEST(ReportFailure, MissingOperationTextShowsNothing) {
  MessageCatcher catcher;
  EXPECT_EQ(hv::ReportFailure(170, 9), 0);  // no such text
  EXPECT_TRUE(catcher.boxes.empty());
}

TEST(ShowMessage, TextIconAndFallback) {
  struct Case { int id; const char* text; BoxIcon icon; };
  const Case cases[] = {
      {355, "Scanner not ready", BoxIcon::Error},
      {433, nullptr, BoxIcon::Warning},
      {431, "Illegal Number", BoxIcon::Warning},
      {435, "Memory is not enough", BoxIcon::Warning},
      {436, nullptr, BoxIcon::Error},
      {430, nullptr, BoxIcon::Error},
      {9999, "Error Code = 9999", BoxIcon::Error},
  };
  for (const Case& c : cases) {
    MessageCatcher catcher;
    hv::ShowMessage(nullptr, c.id, "ignored");
    ASSERT_EQ(catcher.boxes.size(), 1u) << c.id;
    if (c.text) {
      EXPECT_EQ(catcher.boxes[0].text, c.text);
    }
    EXPECT_EQ(catcher.boxes[0].icon, c.icon) << c.id;
    EXPECT_EQ(catcher.boxes[0].caption, "HALDEN VIRKOSA Q72 PCL TWAIN");
  }
}

// The owner asked for may be gone by the time the box comes up (an idle progress window that the
// box itself closes): the box is still shown, owned by what is active then.
TEST(ShowMessage, OwnerThatIsGoneStillShowsTheBox) {
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  DestroyWindow(owner);
  MessageCatcher catcher;
  EXPECT_NE(hv::ShowMessage(owner, 355, nullptr), 0);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text, "Scanner not ready");
}

}  // namespace
