// The parameter block of a scan computed from the settings, and the job geometry computed from
// the device's geometry reply. Platform-free: the device conversations live elsewhere.
#pragma once
#include <cstdint>
#include <span>

#include "common/scan_mode.h"
#include "device/command_blocks.h"
#include "device/device_replies.h"
#include "device/geometry_check.h"
#include "device/scan_job.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"

namespace hv {

// The device's mode code of a mode: it counts the other way (3 colour ... 0 text).
constexpr uint8_t DeviceModeCodeOf(ScanMode mode) { return uint8_t(ModeColour - int(mode)); }

// The parameters of the next scan from the settings, the brightness of the adjustment state
// (-100..100) and the last condition reply (only byte 1 bit 0, a document in the feeder, is
// read; a reply shorter than two bytes counts as an empty feeder).
ScanParams ComputeScanParams(const ScanSettings& s, int32_t brightness,
                             std::span<const uint8_t> condition);

// The same, as the 13 bytes of CMD_SET_PARAMS.
void BuildScanParams(const ScanSettings& s, int32_t brightness, std::span<const uint8_t> condition,
                     std::span<uint8_t, kScanParamsBytes> out);

// Brightness code 1..9 of a brightness -100..100 (values outside are taken at the nearer end);
// 5 in the Auto form, whatever the brightness.
uint8_t BrightnessCode(int32_t automatic, int32_t brightness);

// Fills the geometry fields of *job from the device's announcement for a scan sent with
// modeCode (byte 1 of the parameter block): GeometryOk, or the CheckGeometry fault, in which
// case *job is left as it was; GeometryOverLimit for a job beyond kMaxJobBytes, which no
// transfer can deliver. RawLinesLeft starts at the raw lines.
int ComputeJobGeometry(const ScanGeometry& geometry, uint8_t modeCode, uint16_t xResolution,
                       uint16_t yResolution, ScanJob* job);

// Whether the device's geometry for a scan sent with modeCode gives the job's raw lines and
// image: every buffer and row of a scan is sized from the job prepared before it.
bool GeometryMatchesJob(const ScanGeometry& geometry, uint8_t modeCode, const ScanJob& job);

// Bytes of one finished image row: colour 3 x pixels, grey pixels, bi-level the bits in whole
// bytes rounded up to a multiple of 4. 0 for a mode code the device does not define.
uint32_t ImageRowBytesFor(uint8_t modeCode, uint32_t imagePixels);

// Size of the finished image of a job in KiB, rounded up: what the output file will hold.
double JobImageKiB(const ScanJob& job);

}  // namespace hv
