// The byte layout of the adjustment map file: the tone tables and packed Hue/Saturation block
// (block 1), then the adjustment record (block 2), little-endian, no header. The Win32 side
// only reads and writes the bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "adjust/adjustment_state.h"

namespace hv {

inline constexpr size_t kAdjustmentTablesSize = 3114;      // block 1
inline constexpr size_t kAdjustmentMapRecordSize = 920;    // block 2
inline constexpr size_t kAdjustmentMapFileSize = kAdjustmentTablesSize + kAdjustmentMapRecordSize;
static_assert(kAdjustmentTablesSize == kToneBankCount * sizeof(ToneLut) + kHueSatBlockSize);
static_assert(kAdjustmentMapFileSize == 4034);

// Writes the whole file image of state: block 1, then the record (unused slots and the 16
// spare bytes zero). Color Balance exponents are written x100, truncated toward zero, narrowed
// to 16 bits and sign-extended.
void PackAdjustmentMap(const AdjustmentState& state,
                       std::span<uint8_t, kAdjustmentMapFileSize> bytes);

// Results of UnpackAdjustmentMap.
inline constexpr int kMapLoadedNone = 0;    // fewer than 3114 bytes: all defaults
inline constexpr int kMapLoadedTables = 1;  // block 1 loaded, record reset
inline constexpr int kMapLoadedAll = 2;     // both blocks loaded

// Loads state from the bytes read from the map file (all of them, any count):
//   fewer than 3114: ResetAdjustmentTables and ResetAdjustmentMap;
//   3114..4033:      block 1 as stored, then ResetAdjustmentMap;
//   4034 or more:    both blocks; bytes beyond 4034 are ignored.
// The current Curves box is the colour box for a colour scan mode, else the gray box.
// Block 1 is taken byte for byte. Record values inside their ranges are kept exactly; values
// outside are made safe (see adjustment_map.cpp for the exact rules). The decoded
// Hue/Saturation sets are not touched.
int UnpackAdjustmentMap(std::span<const uint8_t> bytes, int32_t scanMode, AdjustmentState& state);

}  // namespace hv
