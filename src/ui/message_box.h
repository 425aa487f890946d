// ShowMessage: every user-visible notice or error outside the TWAIN failure boxes.
#pragma once
#include <windows.h>

#include "resources/product.h"

namespace hv {

inline constexpr const char* kMessageCaption = kProductName;

// The string of the given id (or "Error Code = <id>" when there is none), with insert in place
// of its first '$'; warning icon for the notices 431-435, error icon otherwise.
int ShowMessage(HWND owner, int id, const char* insert);

// 1 after telling the user when neededKiB does not fit in the temporary directory's drive.
int CheckDiskSpace(double neededKiB);

}  // namespace hv
