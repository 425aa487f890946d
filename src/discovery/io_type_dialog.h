// The I/O type dialog (911): USB or the network at an IPv4 address, typed or found by the
// network search; tests the connection and stores the choice.
#pragma once
#include <windows.h>

#include <cstdint>

namespace hv {

// Registers the IP address control's class and runs dialog 911 modally, owned by owner.
// Always 0; its effect is the changed (and, on OK, saved) connection settings.
int ShowIoTypeDialog(HWND owner);

INT_PTR CALLBACK IoTypeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A stored address text as a number: for each of at most four pieces split at '.', value =
// value * 256 + the piece's decimal value. No range check: the result wraps modulo 2^32, and a
// piece's first non-digit ends its value.
uint32_t ParseAddressText(const char* text);

}  // namespace hv
