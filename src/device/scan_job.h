// The scan job: the geometry the device announced for the current scan, the job flags, and the
// parameter block and reply buffer shared by the device conversations.
#pragma once
#include <cstdint>

namespace hv {

struct ScanJob {
  uint16_t RawLineUnit;   // raw pixels per line; bytes for bi-level ((pixels + 7) div 8)
  uint16_t RawLines;
  int32_t RawLinesLeft;   // counted down by band processing
  int32_t ImageWidth;     // pixels
  int32_t ImageHeight;    // lines
  uint16_t ImageRowBytes; // colour 3 x pixels, grey pixels, bi-level bytes rounded to 4
  int32_t BitsPerPixel;   // 24, 8 or 1
  int32_t PixelKind;      // 602 colour, 601 grey, 600 bi-level
  int32_t XResolution, YResolution;
};

extern ScanJob Job;

// Job flags.
extern int32_t JobPrepared;
extern int32_t JobPhase;      // 0 idle, 1 prepared, 2 transferring
extern uint32_t JobPreparedTick;
extern int32_t FeederLoaded;  // a document lay in the feeder when the last scan began
extern int32_t ScanRunning;
extern int32_t OutputReady;

inline constexpr int kPixelKindBilevel = 600, kPixelKindGrey = 601, kPixelKindColour = 602;

// Raw bytes per line b of the current job: 3 x RawLineUnit for colour, RawLineUnit otherwise.
uint32_t RawBytesPerLine();
// The device mode code of the job's pixel depth, for the geometry checks (0xFF for a bad depth).
uint8_t JobModeCode();

// The parameter block of the next device conversation, and the reply buffer the status,
// condition and geometry exchanges share (the last condition reply stays in it).
extern uint8_t ScanParamsBytes[13];
extern uint8_t SharedReply[16];

}  // namespace hv
