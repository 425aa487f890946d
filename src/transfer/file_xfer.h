// The two writers of the file transfer: the job's output file as a Windows bitmap or as an
// uncompressed TIFF at the path the application named.
#pragma once
#include "twain/twain_types.h"

namespace hv {

// TWRC_XFERDONE, TWRC_CANCEL or TWRC_FAILURE. A bitmap that is not finished is deleted.
TW_UINT16 WriteBmpFile(const char* path);
// The same; a cancelled TIFF keeps the rows written so far, a failed one is deleted.
TW_UINT16 WriteTiffFile(const char* path);

}  // namespace hv
