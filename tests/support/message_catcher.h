// Catches the message boxes a test provokes on its own thread: records caption, text and icon,
// and dismisses each at once, so that no test can hang on a modal box.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace hvtest {

enum class BoxIcon { None, Warning, Error, Information, Question, Other };

struct CaughtBox {
  std::string caption;
  std::string text;
  BoxIcon icon = BoxIcon::None;
};

// While one exists, every message box of the creating thread is caught. Other dialogs that get
// activated go to onDialog when it is set (and are left alone otherwise).
struct MessageCatcher {
  std::vector<CaughtBox> boxes;
  std::function<void(HWND)> onDialog;
  // Called for each box as it is caught, while its owner waits for it.
  std::function<void(const CaughtBox&)> onBox;
  std::vector<HWND> seen;  // windows already handled
  MessageCatcher();
  ~MessageCatcher();
  MessageCatcher(const MessageCatcher&) = delete;
  MessageCatcher& operator=(const MessageCatcher&) = delete;
};

std::string WindowText(HWND w);

}  // namespace hvtest
