// The process-wide session records and the failure message box.
#include "twain/session.h"

#include "twain/failure_text.h"
#include "ui/progress.h"
#include "ui/message_box.h"

namespace hv {

Session gSession = {kStateClosed, {0, 0}, {}, {}, nullptr, 0, 0, 0};

int ReportFailure(int textId, unsigned code) {
  char text[kFailureTextSize];
  int len = LoadStringA(TextModule(), UINT(textId), text, kFailureTextSize);
  if (len <= 0) return 0;
  if (int second = ConditionTextId(code); second != 0) {
    // The condition text goes directly behind the operation text, in what is left of the buffer.
    if (LoadStringA(TextModule(), UINT(second), text + len, kFailureTextSize - len) <= 0) return 0;
  }
  CloseIdleProgress();
  MessageBoxA(gSession.parentWindow, text, kMessageCaption, MB_OK);
  return 1;
}

TW_UINT16 FailOperation(int textId, TW_UINT16 code) {
  ConditionCode() = code;
  ReportFailure(textId, code);
  return TWRC_FAILURE;
}

TW_UINT16 FailNullData() {
  ConditionCode() = TWCC_BADVALUE;
  return TWRC_FAILURE;
}

}  // namespace hv
