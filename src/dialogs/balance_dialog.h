// The Color Balance tool (dialog 811, procedure Balance): the three tone ranges and a slider with
// its number box per colour pair.
#pragma once
#include <windows.h>

extern "C" INT_PTR CALLBACK Balance(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
