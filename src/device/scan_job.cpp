// The process-wide scan job record and flags.
#include "device/scan_job.h"

#include "device/command_blocks.h"
#include "device/geometry_check.h"

namespace hv {

ScanJob Job = {};
int32_t JobPrepared = 0;
int32_t JobPhase = 0;
uint32_t JobPreparedTick = 0;
int32_t FeederLoaded = 0;
int32_t ScanRunning = 0;
int32_t OutputReady = 0;
uint8_t ScanParamsBytes[13] = {};
uint8_t SharedReply[16] = {};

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
