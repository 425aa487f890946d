// Capability negotiation (DG_CONTROL / DAT_CAPABILITY): the negotiated values that live in the
// source rather than in the scan settings, the enumeration templates, the pixel types the
// application allows, and the hooks the open and enable paths call.
#pragma once
#include <cstdint>

#include "twain/capability_tables.h"
#include "twain/twain_types.h"

namespace hv {

inline constexpr int kAllowedPixelTypeSlots = 8;

struct CapabilityState {
  int16_t xferCount;       // CAP_XFERCOUNT: -1 (every page) or the pages of a batch
  uint16_t compression;    // ICAP_COMPRESSION: always TWCP_NONE
  int16_t xferMech;        // ICAP_XFERMECH
  int16_t capBrightness;   // ICAP_BRIGHTNESS, -1000..1000
  int16_t capContrast;     // ICAP_CONTRAST, -1000..1000
  uint16_t pixelFlavor;    // ICAP_PIXELFLAVOR
  int32_t fileFormat;      // ICAP_IMAGEFILEFORMAT: TWFF_BMP or TWFF_TIFF, for the file transfer
  int16_t sizeCode;        // ICAP_SUPPORTEDSIZES; TWSS_NONE: the layout follows the area
  int16_t fixedWidth;      // page of sizeCode, 1/100 inch
  int16_t fixedLength;
  uint16_t lightPath;      // ICAP_LIGHTPATH; nothing changes it
  // Which of ICAP_BRIGHTNESS and ICAP_CONTRAST was last set to a non-zero value (0: neither),
  // so that the tone tables can be rebuilt after the neutral reset of an enable.
  uint16_t lastToneCap;
  // CAP_INDICATORS: 0 takes the progress dialog away from a scan without the source's dialogs.
  uint16_t indicators;
  // The pixel types the application allows, read by the scan dialog; -1 marks an empty slot.
  // The current pixel type is always among them (MSG_GET of ICAP_PIXELTYPE lists them).
  int16_t allowedPixelTypes[kAllowedPixelTypeSlots] = {0, 1, 2, -1, -1, -1, -1, -1};
  // The enumeration templates with their current indexes (one resolution template serves
  // both directions).
  CapEnumeration pixelTypeEnum = kPixelTypeTemplate;
  CapEnumeration bitDepthEnum = kBitDepthTemplate;
  CapEnumeration unitsEnum = kUnitsTemplate;
  CapEnumeration xferMechEnum = kXferMechTemplate;
  CapEnumeration resolutionEnum = kResolutionTemplate;
  CapEnumeration fileFormatEnum = kFileFormatTemplate;
  CapEnumeration pixelFlavorEnum = kPixelFlavorTemplate;
  CapEnumeration supportedSizesEnum = kSupportedSizesTemplate;
};

inline constexpr CapabilityState kCapabilityStateAtLoad = {
    -1, TWCP_NONE, TWSX_NATIVE, 0, 0, TWPF_CHOCOLATE, TWFF_BMP, TWSS_NONE, 0, 0, 0, 0, 1};

extern CapabilityState gCapability;

// 0, 1, 2 followed by empty slots: every pixel type allowed.
void ResetAllowedPixelTypes();

// The current indexes of the enumerations that are views of the scan settings (pixel type,
// bit depth, units, resolution) made to match the settings; called at open after the settings
// load, and before every answer while the source is open, so that an enumeration never
// reports another current value than the settings hold.
void AlignCapabilitiesWithSettings();

// Rebuilds the three tone tables from the last of ICAP_BRIGHTNESS and ICAP_CONTRAST that was
// set to a non-zero value, with that capability's current value; leaves them alone when
// neither was. Called by the enable without dialogs after its neutral reset.
void ReapplyNegotiatedTone();

}  // namespace hv
