// The scan job: the geometry the device announced for the current scan, the job flags, and the
// parameter block and reply buffer shared by the device conversations.
#pragma once
#include <cstdint>

namespace hv {

struct ScanJob {
  uint16_t rawLineUnit;   // raw pixels per line; bytes for bi-level ((pixels + 7) div 8)
  uint16_t rawLines;
  int32_t rawLinesLeft;   // counted down by band processing
  int32_t imageWidth;     // pixels
  int32_t imageHeight;    // lines
  uint16_t imageRowBytes; // colour 3 x pixels, grey pixels, bi-level bytes rounded to 4
  int32_t bitsPerPixel;   // 24, 8 or 1
  int32_t pixelKind;      // 602 colour, 601 grey, 600 bi-level
  int32_t xResolution, yResolution;
};

// The scan job: its geometry, where it stands, and the buffers of the device conversations that
// build it; owned by the scan job (job/) and the transfers that drive it. phase is changed only
// through SetJobPhase.
struct ScanJobState {
  ScanJob geometry;
  int32_t prepared;       // the device took the parameters and announced the geometry
  int32_t phase;          // JobPhase
  uint32_t preparedTick;  // GetTickCount at the prepare
  int32_t feederLoaded;   // a document lay in the feeder when the last scan began
  int32_t running;        // the device is scanning for a run or a memory transfer
  int32_t outputReady;    // the finished image of the last run waits in the output file
  int32_t acquisitionFailed;  // the last acquisition did not bring in every raw line
  int32_t imageInfoFailed;    // the last image info could not prepare the job
  // The parameter block of the next device conversation, and the reply buffer the status,
  // condition and geometry exchanges share (the last condition reply stays in it).
  uint8_t scanParams[13];
  uint8_t sharedReply[16];
  int32_t pushWaiting;        // 1 while the device is armed for push scanning and polled
};
extern ScanJobState gScanJob;

// The phases of a scan job, and the one place they change (SetJobPhase):
//   Idle -> Prepared          a prepare: image info, or a transfer that finds no prepared job
//   Prepared -> Prepared      a prepare again (the parameters changed, or another image info)
//   Prepared -> Transferring  a transfer starts on the prepared job
//   Transferring -> Transferring  each further strip of a memory transfer
//   Transferring -> Prepared  a prepare while a memory transfer is under way (it keeps the
//                             geometry it began with)
//   any -> Idle               the end of a transfer, done or not, and a discarded prepared job
// A transfer never starts without a prepared job: Transferring is entered only from itself or
// while `prepared` is set. Debug builds assert every change.
enum JobPhase : int32_t { kJobIdle = 0, kJobPrepared = 1, kJobTransferring = 2 };
bool JobPhaseChangeAllowed(int32_t from, int32_t to, bool prepared);
void SetJobPhase(JobPhase next);

inline constexpr int kPixelKindBilevel = 600, kPixelKindGrey = 601, kPixelKindColour = 602;

// Raw bytes per line b of the current job: 3 x RawLineUnit for colour, RawLineUnit otherwise.
uint32_t RawBytesPerLine();
// The device mode code of the job's pixel depth, for the geometry checks (0xFF for a bad depth).
uint8_t JobModeCode();

}  // namespace hv
