// The process-wide scan job record and flags.
#include "device/scan_job.h"

#include <cassert>

#include "device/command_blocks.h"
#include "device/geometry_check.h"

namespace hv {

ScanJob Job = {};
ScanJobState gScanJob = {};
uint8_t ScanParamsBytes[13] = {};
uint8_t SharedReply[16] = {};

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
uint32_t RawBytesPerLine() { return RawLineBytes(Job.BitsPerPixel == 24 ? ModeColour : ModeGrey, Job.RawLineUnit); }

uint8_t JobModeCode() {
  switch (Job.BitsPerPixel) {
    case 24: return ModeColour;
    case 8: return ModeGrey;
    case 1: return ModeBwPhoto;
    default: return 0xFF;
  }
}

}  // namespace hv
