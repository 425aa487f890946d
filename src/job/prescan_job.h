// The prescan: the whole glass in colour at 50 dpi through the real device path into the
// prescan image file, which is replaced only when the new image is complete.
#pragma once
#include <cstddef>

#include "common/scan_status.h"

namespace hv {

// The prescan image file and the file a prescan writes first, in the temporary directory.
inline constexpr char kPrescanWorkName[] = "~VRLX.TMP";
// Full paths of the two files; false when there is no temporary directory.
bool PrescanFilePath(char* out, size_t size);
bool PrescanWorkPath(char* out, size_t size);

// The checks before a prescan: the channel opens, the device is ready and no document lies in
// the feeder (StatusFeederLoaded). The channel is left open on success and closed on failure.
ScanStatus CheckPrescanDevice();

// Runs the prescan and, when every line came, copies the new image over the prescan image file.
// The settings are as before on every path, gScanJob.running is clear, the channel is closed and
// a failed or cancelled prescan leaves the previous prescan image file as it was. Band
// processing reports its own failures (inside the caller's FaultScope, reporting the returned
// status again shows nothing more).
ScanStatus RunPrescan();

}  // namespace hv
