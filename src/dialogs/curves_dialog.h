// The Curves tool (dialog 771, procedure Curve): the curve box with its handles, the gradient
// bar, the readouts, the type buttons and the gamma slider of the gamma type.
#pragma once
#include <windows.h>

#include <cstdint>

#include "adjust/curve_edit.h"

namespace hv {

// What the dialog holds while it is open; read by the tests.
struct CurvesView {
  HWND dialog;
  int group;  // the curve group of the scan mode
  CurveEdit edit;
  POINT last;  // the pointer at the previous drag message (client pixels)
  RECT clip;   // the screen rectangle the cursor is kept in while a point moves
  uint8_t tables[kCurveChannelCount][256];  // each channel's own table, for the Output readout
};
extern CurvesView gCurvesView;

// The channel's drawing colour: master black, then red, green, blue.
COLORREF CurveChannelColour(int channel);

}  // namespace hv

extern "C" INT_PTR CALLBACK Curve(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
