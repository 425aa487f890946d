// Where the source's windows go on the screen (platform-free).
#pragma once

namespace hv {

enum PlacementRule { kPlaceCentred = 1, kPlaceLeftEdge = 2, kPlaceBesideScanDialog = 3 };

struct WindowPosition {
  int x, y;
};

// Screen sw x sh, window w x h, scan dialog width d (rule 3 only). Integer halves throughout.
WindowPosition PlacementFor(int rule, int sw, int sh, int w, int h, int d);

}  // namespace hv
