// The Levels tool (dialog 791, procedure Level): the histogram of the prescan as the other
// adjustments leave it, the five triangles and the five number boxes.
#pragma once
#include <windows.h>

#include <cstdint>

#include "adjust/prescan_image.h"

namespace hv {

// What the dialog holds while it is open; read by the tests.
struct LevelsView {
  HWND dialog;
  int32_t channel;      // the set edited: 0 for gray and black-and-white
  int32_t gammaOffset;  // the gamma triangle, in pixels right of the input black triangle
  int32_t originX;      // histogram and output bar: x of level 0 (client pixels)
  int32_t top, bottom;  // of the histogram
  int32_t barTop, barBottom;
  int dragged;          // LevelsTriangle being dragged, -1 none
  RECT clip;            // the screen rectangle the cursor is kept in while a triangle moves
  int pendingBox;       // an edit box whose check waits for the next control, 0 none
  LevelsHistogram histogram;
};
extern LevelsView gLevelsView;

}  // namespace hv

extern "C" INT_PTR CALLBACK Level(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
