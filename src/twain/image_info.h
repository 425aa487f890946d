// State of DAT_IMAGEINFO that the transfers read, and the end of a prepared job that no longer
// matches what the next scan would send.
#pragma once
#include <cstdint>

namespace hv {

// gScanJob.imageInfoFailed: the last image info could not prepare the job (after PrepareScanJob
// had told the user why); a memory transfer then refuses rather than asking the device again.

// Called by every change of what enters the parameter block (a capability or layout set or
// reset, a disable): the job prepared for the old values is dropped, so that the next image
// info and transfer prepare the new one. A memory transfer already under way keeps its own
// geometry and ends as it began.
void DiscardPreparedJob();

}  // namespace hv
