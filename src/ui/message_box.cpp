// String-table message boxes.
#include "ui/message_box.h"

#include <cstdio>

#include "twain/session.h"
#include "ui/message_text.h"

namespace hv {

int ShowMessage(HWND owner, int id, const char* insert) {
  char text[kMessageTextSize];
  if (LoadStringA(TextModule(), UINT(id), text, int(sizeof text)) <= 0)
    snprintf(text, sizeof text, "Error Code = %d", id);
  char composed[kComposedMessageSize];
  ComposeMessageText(composed, sizeof composed, text, insert);
  UINT icon = IsWarningMessage(id) ? MB_ICONWARNING : MB_ICONERROR;
  return MessageBoxA(owner, composed, kMessageCaption, MB_OK | icon);
}

}  // namespace hv
