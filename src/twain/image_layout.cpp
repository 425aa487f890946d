// DG_IMAGE / DAT_IMAGELAYOUT: the scan frame, a view of the scan area of the settings in the
// unit ICAP_UNITS reports.
#include <cstring>

#include "resources/string_ids.h"
#include "settings/scan_settings.h"
#include "twain/capability.h"
#include "device/device_facts.h"
#include "twain/handlers.h"
#include "twain/image_info.h"
#include "twain/layout_math.h"

namespace hv {

namespace {

void ReportFrame(TW_IMAGELAYOUT& layout, const TW_FRAME& frame) {
  layout = {};
  layout.Frame = frame;  // DocumentNumber, PageNumber and FrameNumber stay 0
}

TW_FRAME CurrentFrame() {
  if (gCapability.sizeCode == TWSS_NONE)
    return AreaToFrame({gSettings.areaLeft, gSettings.areaTop, gSettings.areaRight,
                        gSettings.areaBottom},
                       false, gSettings.unit, gDevice.opticalResolution);
  return AreaToFrame({0, 0, gCapability.fixedWidth, gCapability.fixedLength}, true, gSettings.unit,
                     gDevice.opticalResolution);
}

}  // namespace

TW_UINT16 HandleImageLayout(const OperationRecord& op) {
  switch (op.msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_SET:
    case MSG_RESET: break;
    default: return FailOperation(ids::kOpGeneralImageInfo, TWCC_BADPROTOCOL);
  }
  if (!op.data) return FailNullData();
  auto& layout = *static_cast<TW_IMAGELAYOUT*>(op.data);

  if (op.msg == MSG_GET || op.msg == MSG_GETCURRENT) {
    ReportFrame(layout, CurrentFrame());
  } else if (op.msg == MSG_GETDEFAULT) {
    ReportFrame(layout, AreaToFrame({0, 0, gDevice.maxAreaWidth, gDevice.maxAreaLength}, true, gSettings.unit,
                                    gDevice.opticalResolution));
  } else if (gSession.state == kStateXferReady) {
    // Once a transfer is ready its image is fixed: DAT_IMAGEINFO may already have described it.
    ConditionCode() = TWCC_SEQERROR;
    return TWRC_FAILURE;
  } else {
    // MSG_RESET takes the caller's frame exactly as MSG_SET does. A frame set by the
    // application replaces any fixed page it negotiated, so the layout goes on reporting the
    // page the scan will use. A frame with no area is the application's mistake, answered
    // as a refused capability value is: a code, no message.
    ConditionCode() = TWCC_SUCCESS;
    const int fit = ApplyLayoutFrame(gSettings, layout.Frame, gDevice.maxAreaWidth, gDevice.maxAreaLength);
    if (fit == kFrameRefused) {
      ConditionCode() = TWCC_BADVALUE;
      return TWRC_FAILURE;
    }
    gCapability.sizeCode = TWSS_NONE;
    gCapability.supportedSizesEnum.currentIndex = 0;
    DiscardPreparedJob();
    // Cut to the glass: the application reads back the frame it got. Moved onto the page of
    // the document it names, likewise, unless it is the very frame the source reports for that
    // page (an application setting back what it read).
    if (fit == kFrameClipped) return TWRC_CHECKSTATUS;
    if (fit == kFrameSnapped) {
      const TW_FRAME reported = CurrentFrame();
      if (memcmp(&reported, &layout.Frame, sizeof reported) != 0) return TWRC_CHECKSTATUS;
    }
  }
  return TWRC_SUCCESS;
}

}  // namespace hv
