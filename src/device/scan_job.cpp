// The process-wide scan job record and flags.
#include "device/scan_job.h"

#include <cassert>

#include "device/command_blocks.h"
#include "device/geometry_check.h"

namespace hv {

ScanJobState gScanJob = {};

bool JobPhaseChangeAllowed(int32_t from, int32_t to, bool prepared) {
  if (from != kJobIdle && from != kJobPrepared && from != kJobTransferring) return false;
  switch (to) {
    case kJobIdle:
    case kJobPrepared: return true;
    case kJobTransferring: return from == kJobTransferring || prepared;
    default: return false;
  }
}

void SetJobPhase(JobPhase next) {
  assert(JobPhaseChangeAllowed(gScanJob.phase, next, gScanJob.prepared != 0));
  gScanJob.phase = next;
}

// The record keeps bytes for bi-level lines, which read like grey ones.
uint32_t RawBytesPerLine() { return RawLineBytes(gScanJob.geometry.bitsPerPixel == 24 ? ModeColour : ModeGrey, gScanJob.geometry.rawLineUnit); }

uint8_t JobModeCode() {
  switch (gScanJob.geometry.bitsPerPixel) {
    case 24: return ModeColour;
    case 8: return ModeGrey;
    case 1: return ModeBwPhoto;
    default: return 0xFF;
  }
}

}  // namespace hv
