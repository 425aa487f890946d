// DG_IMAGE / DAT_IMAGEINFO: the geometry of the image about to be transferred, which is the
// moment the scan job is prepared on the device when the application asks before transferring.
#include "twain/image_info.h"

#include "device/scan_job.h"
#include "job/prepare_scan_job.h"
#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "twain/handlers.h"

namespace hv {


namespace {

void FillImageInfo(TW_IMAGEINFO& info) {
  info = {};
  info.XResolution = {TW_INT16(gScanJob.geometry.xResolution), 0};
  info.YResolution = {TW_INT16(gScanJob.geometry.yResolution), 0};
  // A rotated image leaves the pipeline turned a quarter, so its sides swap.
  bool turned = gSettings.rotation != 0;
  info.ImageWidth = turned ? gScanJob.geometry.imageHeight : gScanJob.geometry.imageWidth;
  info.ImageLength = turned ? gScanJob.geometry.imageWidth : gScanJob.geometry.imageHeight;
  info.BitsPerPixel = TW_INT16(gScanJob.geometry.bitsPerPixel);
  info.Planar = 0;
  info.Compression = 0;  // TWCP_NONE
  switch (gScanJob.geometry.pixelKind) {
    case kPixelKindBilevel:
      info.SamplesPerPixel = 1;
      info.BitsPerSample[0] = 1;
      info.PixelType = 0;  // TWPT_BW
      break;
    case kPixelKindColour:
      info.SamplesPerPixel = 3;
      info.BitsPerSample[0] = info.BitsPerSample[1] = info.BitsPerSample[2] = 8;
      info.PixelType = 2;  // TWPT_RGB
      break;
    default:
      info.SamplesPerPixel = 1;
      info.BitsPerSample[0] = 8;
      info.PixelType = 1;  // TWPT_GRAY
      break;
  }
}

}  // namespace

void DiscardPreparedJob() {
  gScanJob.prepared = 0;
  if (gScanJob.phase == kJobPrepared) SetJobPhase(kJobIdle);
  gScanJob.imageInfoFailed = 0;
}

TW_UINT16 HandleImageInfo(const OperationRecord& op) {
  if (gSession.state != kStateXferReady) return FailOperation(ids::kOpGeneralTransfer, TWCC_SEQERROR);
  if (op.msg != MSG_GET) return FailOperation(ids::kOpGeneralTransfer, TWCC_BADPROTOCOL);
  if (!op.data) return FailNullData();

  // A job that is prepared reports its own geometry even when no device answered at open: the
  // transfer that follows uses the job as it is. Without one there is no image to describe, and
  // any size made up here would differ from what a transfer then delivers; the prepare has
  // already told the user why.
  if (!gScanJob.prepared && !PrepareScanJob()) {
    gScanJob.imageInfoFailed = 1;
    ConditionCode() = TWCC_OPERATIONERROR;
    return TWRC_FAILURE;
  }
  gScanJob.imageInfoFailed = 0;

  FillImageInfo(*static_cast<TW_IMAGEINFO*>(op.data));
  return TWRC_SUCCESS;
}

}  // namespace hv
