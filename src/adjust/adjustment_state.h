// The process-wide image-adjustment state of the six tools: the stored tone tables and packed
// Hue/Saturation block, and the values of Brightness/Contrast, Color Balance, Levels and Curves,
// with their defaults and resets. Sharpness is not here: it is a field of the scan settings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

// Four 256-entry tables: 0 red (the only one for gray and black-and-white), 1 green, 2 blue,
// 3 carried along but mapping no samples.
struct ToneLut {
  uint8_t table[4][256];
};
static_assert(sizeof(ToneLut) == 1024);

inline constexpr int kToneBankColour = 0;
inline constexpr int kToneBankGray = 1;
inline constexpr int kToneBankBw = 2;
inline constexpr int kToneBankCount = 3;

inline constexpr int kHueSatSetCount = 7;  // 0 master, 1..6 the colour ranges
inline constexpr size_t kHueSatBlockSize = 6 * kHueSatSetCount;
static_assert(kHueSatBlockSize == 42);

struct HueSatSet {
  int32_t hue;         // -180..180
  int32_t saturation;  // -100..100
  int32_t lightness;   // -100..100
};

// Levels set; the gamma is x100.
struct LevelSet {
  int32_t inBlack, inWhite, outBlack, outWhite, gamma;
};
inline constexpr LevelSet kDefaultLevelSet = {0, 255, 0, 255, 100};
inline constexpr int32_t kDefaultLevelsTriangle = 128;

// Color Balance parameters of one colour channel, derived from the balance values.
struct BalanceChannel {
  int32_t inWhite, inBlack, outWhite, outBlack;
  float exponent;
};
inline constexpr BalanceChannel kDefaultBalanceChannel = {255, 0, 255, 0, 1.0f};

struct CurvePoint {
  int32_t x, y;
};

// Curve box in the Curves dialog's client pixels.
struct CurveBox {
  int32_t left, top, right, bottom;
};
inline constexpr CurveBox kDefaultCurveBox = {22, 205, 279, 462};

inline constexpr int kCurveChannelCount = 4;  // 0 master, 1 red, 2 green, 3 blue
inline constexpr int kCurvePointCount = 5;
inline constexpr int kCurveGroupColour = 0;
inline constexpr int kCurveGroupGray = 1;  // gray and black-and-white; channel 0 only

// Curve types.
inline constexpr int32_t kCurveSmooth = 0;
inline constexpr int32_t kCurveSegments = 1;
inline constexpr int32_t kCurveGamma = 3;

// One group's stored curves. The gray group uses (and stores) channel 0 only.
struct CurveGroup {
  CurveBox box;
  CurvePoint points[kCurveChannelCount][kCurvePointCount];
  int32_t gamma[kCurveChannelCount];  // -100..100
  int32_t type;
};

struct CurvesState {
  CurveGroup groups[2];  // kCurveGroupColour, kCurveGroupGray
  // The working copy: the current group's curves in the current box.
  CurveBox box;
  CurvePoint points[kCurveChannelCount][kCurvePointCount];
  int32_t gamma[kCurveChannelCount];
  int32_t type;
  int32_t channel;  // 0..3, 16 bits in the map file
};

struct AdjustmentState {
  // Head of the map file.
  ToneLut banks[kToneBankCount];            // kToneBankColour, kToneBankGray, kToneBankBw
  uint8_t hueSatBlock[kHueSatBlockSize];    // packed sets, see EncodeHueSatBlock
  // The decoded Hue/Saturation sets; not in the map file (the packed block is).
  HueSatSet hueSat[kHueSatSetCount];

  int32_t brightness;  // -100..100
  int32_t contrast;    // -100..100

  int32_t balanceRange;                 // 0 shadows, 1 midtones, 2 highlights
  int32_t balance[3][3];                // [range][0 cyan-red, 1 magenta-green, 2 yellow-blue]
  BalanceChannel balanceChannel[3];     // red, green, blue

  LevelSet levels[4];                   // 0 working master, 1 red, 2 green, 3 blue
  int32_t levelsTriangle[4];            // gamma triangle offsets in pixels
  LevelSet levelsGrayMaster;
  LevelSet levelsColourMaster;

  CurvesState curves;
};

// The curve group of a scan mode: colour for mode class 0, else gray.
int CurveGroupForMode(int32_t scanMode);

// Point k (0..4) of the identity curve in box: x = L + (k*Wb)/4, y = B - (k*Hb)/4 with
// Wb = R-L-1, Hb = B-T-1.
CurvePoint IdentityCurvePoint(const CurveBox& box, int k);

// all = 1: both groups' stored points and the working points to the identity curve of the
// default box, every gamma value 0, every curve type (current, gray, colour) 0, channel 0.
// all = 0: only the group of scanMode: its stored points (in its stored box) and the working
// points (in the current box) to identity, its gamma values and the working ones 0, the
// current type 0, the gray type 0 when the group is gray (the colour type stays), channel 0.
// Boxes are not changed. scanMode is read only when all is 0.
void ResetCurves(AdjustmentState& state, int all, int32_t scanMode);

// Every fixed default of the map record: brightness, contrast, Color Balance, Levels, both
// stored Curves boxes and the current box; then ResetCurves(1). The tone tables, the
// Hue/Saturation block and sets are not touched.
void ResetAdjustmentMap(AdjustmentState& state);

// The defaults of the map file's head: identity tone tables (entry i of every table is i) and
// a zero Hue/Saturation block. The decoded sets are not touched.
void ResetAdjustmentTables(AdjustmentState& state);

// The 16384 sign encoding of the packed Hue/Saturation block: a negative v is stored as
// v + 16384; on reading, a hue above 180 and a saturation or lightness above 100 is the stored
// value - 16384 (so a stored saturation of 101 reads as -16283: decode with no clamp).
uint16_t EncodeSigned16384(int v);
int DecodeHue(uint16_t stored);
int DecodeSatLight(uint16_t stored);

// Packed block <-> sets: six bytes per set, hue, saturation, lightness, little-endian.
// Decoding clamps into hue -180..180 and saturation/lightness -100..100, so a garbage block
// never hands the kernels an out-of-range value; encoding clamps the same way first.
void DecodeHueSatBlock(std::span<const uint8_t, kHueSatBlockSize> block,
                       std::span<HueSatSet, kHueSatSetCount> sets);
void EncodeHueSatBlock(std::span<const HueSatSet, kHueSatSetCount> sets,
                       std::span<uint8_t, kHueSatBlockSize> block);

}  // namespace hv
