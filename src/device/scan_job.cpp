// The process-wide scan job record and flags.
#include "device/scan_job.h"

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

uint32_t RawBytesPerLine() {
  return Job.BitsPerPixel == 24 ? 3u * Job.RawLineUnit : Job.RawLineUnit;
}

}  // namespace hv
