// State of DAT_IMAGEINFO that the transfers read.
#pragma once
#include <cstdint>

namespace hv {

// 1 when the last image info could not prepare a real job and reported the placeholder
// geometry (100 x 100 grey at 300 dpi, also left in Job until the next PrepareScanJob).
extern int32_t ImageInfoPlaceholder;

}  // namespace hv
