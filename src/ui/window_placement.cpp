// Placement rules of the source's windows.
#include "ui/window_placement.h"

namespace hv {

WindowPosition PlacementFor(int rule, int sw, int sh, int w, int h, int d) {
  switch (rule) {
    case kPlaceLeftEdge:
      return {10, sh / 2 - h / 2};
    case kPlaceBesideScanDialog: {
      // The pair scan dialog + preview is centred; the scan dialog later sits at x - d.
      int y = sh / 2 - h / 2 - 10;
      return {sw / 2 + (d + w) / 2 - w, y < 0 ? 0 : y};
    }
    default:
      return {sw / 2 - w / 2, sh / 2 - h / 2};
  }
}

}  // namespace hv
