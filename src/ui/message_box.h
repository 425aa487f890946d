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

// Tells the user that the drive of dir (of the temporary directory when not given) is full:
// the message of CheckDiskSpace, for a write the disk could not take.
void ShowDiskFull(const char* dir);
void ShowDiskFull();

}  // namespace hv
