// String-table message boxes.
#include "ui/message_box.h"

#include <cstdio>

#include "common/text.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "ui/message_text.h"
#include "ui/progress.h"

namespace hv {

int ShowMessage(HWND owner, int id, const char* insert) {
  char text[kMessageTextSize];
  if (LoadStringA(TextModule(), UINT(id), text, int(sizeof text)) <= 0)
    snprintf(text, sizeof text, "Error Code = %d", id);
  char composed[kComposedMessageSize];
  ComposeMessageText(composed, sizeof composed, text, insert);
  UINT icon = IsWarningMessage(id) ? MB_ICONWARNING : MB_ICONERROR;
  CloseIdleProgress();
  // The owner may have been that idle progress window (the active window while a transfer
  // holds it between its steps): a box owned by a window that is gone is never shown.
  if (owner && !IsWindow(owner)) owner = GetActiveWindow();
  return MessageBoxA(owner, composed, kMessageCaption, MB_OK | icon);
}

int CheckDiskSpace(double neededKiB) {
  char dir[kPathSize];
  double freeKiB = GetTempDirectory(dir, sizeof dir);
  if (neededKiB <= freeKiB) return 0;
  ShowDiskFull(dir);
  return 1;
}

void ShowDiskFull(const char* dir) {
  char text[128];
  if (LoadStringA(TextModule(), ids::kNotEnoughDiscSpace, text, int(sizeof text)) <= 0)
    CopyText(text, sizeof text, " : Not enough disc space to scan !");
  // The text begins with a blank that stands for the drive letter.
  text[0] = dir[0] ? dir[0] : '?';
  CloseIdleProgress();
  MessageBoxA(GetActiveWindow(), text, kMessageCaption, MB_OK);
}

void ShowDiskFull() {
  char dir[kPathSize];
  GetTempDirectory(dir, sizeof dir);
  ShowDiskFull(dir);
}

}  // namespace hv
