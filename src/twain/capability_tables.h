// The fixed facts of capability negotiation: capability and value codes, the enumeration
// templates as they are at library load, the supported-capabilities list and the document
// sizes an application may choose. Platform-free.
#pragma once
#include <array>
#include <cstdint>

#include "common/scan_mode.h"
#include "twain/twain_types.h"

namespace hv {

// Capabilities served.
inline constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001, ICAP_COMPRESSION = 0x0100,
                           ICAP_PIXELTYPE = 0x0101, ICAP_UNITS = 0x0102, ICAP_XFERMECH = 0x0103,
                           CAP_FEEDERENABLED = 0x1002, CAP_FEEDERLOADED = 0x1003,
                           CAP_SUPPORTEDCAPS = 0x1005, CAP_AUTOFEED = 0x1007,
                           CAP_CLEARPAGE = 0x1008, CAP_INDICATORS = 0x100B,
                           CAP_UICONTROLLABLE = 0x100E, CAP_DEVICEONLINE = 0x100F,
                           ICAP_BRIGHTNESS = 0x1101, ICAP_CONTRAST = 0x1103,
                           ICAP_IMAGEFILEFORMAT = 0x110C, ICAP_LIGHTSOURCE = 0x110E,
                           ICAP_PHYSICALWIDTH = 0x1111, ICAP_PHYSICALHEIGHT = 0x1112,
                           ICAP_XRESOLUTION = 0x1118, ICAP_YRESOLUTION = 0x1119,
                           ICAP_BITORDER = 0x111C, ICAP_LIGHTPATH = 0x111E,
                           ICAP_PIXELFLAVOR = 0x111F, ICAP_PLANARCHUNKY = 0x1120,
                           ICAP_SUPPORTEDSIZES = 0x1122, ICAP_XSCALING = 0x1124,
                           ICAP_YSCALING = 0x1125, ICAP_BITDEPTH = 0x112B,
                           CAP_ENABLEDSUIONLY = 0x1014, CAP_CUSTOMDSDATA = 0x1015,
                           CAP_SUPPORTEDDATS = 0x103E;

// Values the capabilities carry.
inline constexpr TW_UINT16 TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2;
inline constexpr TW_UINT16 TWUN_INCHES = 0, TWUN_CENTIMETERS = 1, TWUN_PIXELS = 5;
inline constexpr TW_UINT16 TWSX_NATIVE = 0, TWSX_FILE = 1, TWSX_MEMORY = 2;
inline constexpr TW_UINT16 TWFF_TIFF = 0, TWFF_BMP = 2;
inline constexpr TW_UINT16 TWPF_CHOCOLATE = 0, TWPF_VANILLA = 1;
inline constexpr TW_UINT16 TWCP_NONE = 0, TWLS_WHITE = 4, TWBO_MSBFIRST = 1, TWPC_CHUNKY = 0;
inline constexpr TW_UINT16 TWSS_NONE = 0, TWSS_A4LETTER = 1, TWSS_B5LETTER = 2,
                           TWSS_USLETTER = 3, TWSS_USLEGAL = 4, TWSS_A5 = 5, TWSS_B4 = 6,
                           TWSS_B6 = 7, TWSS_USLEDGER = 9, TWSS_A3 = 11;

// Brightness and contrast run over this range in whole FIX32 steps.
inline constexpr int32_t kToneCapMin = -1000, kToneCapMax = 1000;

// A stored enumeration: copied into a new TW_ENUMERATION for MSG_GET and MSG_RESET. Items are
// held as the low-order bytes of a 32-bit value (a TW_FIX32 as Whole | Frac << 16).
inline constexpr uint32_t kCapEnumMaxItems = 8;
struct CapEnumeration {
  TW_UINT16 itemType;
  TW_UINT32 numItems;
  TW_UINT32 currentIndex;
  TW_UINT32 defaultIndex;
  std::array<TW_UINT32, kCapEnumMaxItems> items;
};

// The templates as the library load leaves them.
inline constexpr CapEnumeration kPixelTypeTemplate = {TWTY_UINT16, 3, 0, 0,
                                                      {TWPT_BW, TWPT_GRAY, TWPT_RGB}};
inline constexpr CapEnumeration kBitDepthTemplate = {TWTY_UINT16, 3, 0, 0, {1, 8, 24}};
inline constexpr CapEnumeration kUnitsTemplate = {
    TWTY_UINT16, 3, 0, 0, {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS}};
inline constexpr CapEnumeration kXferMechTemplate = {
    TWTY_UINT16, 3, 0, 0, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}};
// One template serves both resolution directions; FIX32 items with Frac 0.
inline constexpr CapEnumeration kResolutionTemplate = {TWTY_FIX32, 3, 1, 1, {150, 300, 600}};
inline constexpr CapEnumeration kFileFormatTemplate = {TWTY_UINT16, 2, 0, 0,
                                                       {TWFF_BMP, TWFF_TIFF}};
inline constexpr CapEnumeration kPixelFlavorTemplate = {TWTY_UINT16, 2, 0, 0,
                                                        {TWPF_CHOCOLATE, TWPF_VANILLA}};
inline constexpr CapEnumeration kSupportedSizesTemplate = {
    TWTY_UINT16, 8, 0, 0,
    {TWSS_A3, TWSS_B4, TWSS_A4LETTER, TWSS_B5LETTER, TWSS_A5, TWSS_USLEDGER, TWSS_USLEGAL,
     TWSS_USLETTER}};

// CAP_SUPPORTEDCAPS, in the order it is reported.
inline constexpr std::array<TW_UINT16, 32> kSupportedCaps = {
    CAP_XFERCOUNT,        CAP_SUPPORTEDCAPS,   CAP_INDICATORS,      CAP_DEVICEONLINE,
    CAP_UICONTROLLABLE,   ICAP_COMPRESSION,    ICAP_PIXELTYPE,      ICAP_UNITS,
    ICAP_XFERMECH,        ICAP_BRIGHTNESS,     ICAP_CONTRAST,       ICAP_PHYSICALWIDTH,
    ICAP_PHYSICALHEIGHT,  ICAP_XRESOLUTION,    ICAP_YRESOLUTION,    ICAP_BITORDER,
    ICAP_PIXELFLAVOR,     ICAP_PLANARCHUNKY,   ICAP_SUPPORTEDSIZES, ICAP_XSCALING,
    ICAP_YSCALING,        ICAP_IMAGEFILEFORMAT, ICAP_LIGHTSOURCE,   ICAP_LIGHTPATH,
    CAP_FEEDERENABLED,    CAP_FEEDERLOADED,    CAP_AUTOFEED,        CAP_CLEARPAGE,
    ICAP_BITDEPTH,        CAP_ENABLEDSUIONLY,  CAP_CUSTOMDSDATA,    CAP_SUPPORTEDDATS};

// CAP_SUPPORTEDDATS: every data argument type the source answers, as DG << 16 | DAT (the
// dispatch tables of DS_Entry; DAT_EVENT is MSG_PROCESSEVENT).
inline constexpr std::array<TW_UINT32, 17> kSupportedDats = {
    DG_CONTROL << 16 | DAT_CAPABILITY,   DG_CONTROL << 16 | DAT_EVENT,
    DG_CONTROL << 16 | DAT_IDENTITY,     DG_CONTROL << 16 | DAT_PENDINGXFERS,
    DG_CONTROL << 16 | DAT_SETUPMEMXFER, DG_CONTROL << 16 | DAT_SETUPFILEXFER,
    DG_CONTROL << 16 | DAT_STATUS,       DG_CONTROL << 16 | DAT_STATUSUTF8,
    DG_CONTROL << 16 | DAT_USERINTERFACE, DG_CONTROL << 16 | DAT_XFERGROUP,
    DG_CONTROL << 16 | DAT_CUSTOMDSDATA, DG_CONTROL << 16 | DAT_ENTRYPOINT,
    DG_IMAGE << 16 | DAT_IMAGEINFO,      DG_IMAGE << 16 | DAT_IMAGELAYOUT,
    DG_IMAGE << 16 | DAT_IMAGEMEMXFER,   DG_IMAGE << 16 | DAT_IMAGENATIVEXFER,
    DG_IMAGE << 16 | DAT_IMAGEFILEXFER};

// A document size an application can choose through ICAP_SUPPORTEDSIZES. paperRow is the
// PaperSizeTable row whose page the scan then takes (its paper code comes from that row);
// index is the template's current index for the size.
struct SupportedSize {
  TW_UINT16 twss;
  int16_t width, length;  // 1/100 inch
  int32_t paperRow;
  TW_UINT32 index;
};

inline constexpr std::array<SupportedSize, 8> kSupportedSizes = {{
    {TWSS_A3, 1170, 1654, 0, 0},
    {TWSS_B4, 1012, 1433, 1, 1},
    {TWSS_A4LETTER, 827, 1170, 2, 2},
    {TWSS_B5LETTER, 717, 1012, 3, 3},
    {TWSS_A5, 583, 827, 4, 4},
    {TWSS_USLEDGER, 1100, 1700, 13, 5},
    {TWSS_USLEGAL, 850, 1400, 14, 6},
    {TWSS_USLETTER, 850, 1100, 15, 7},
}};

// The size for a TWSS value, or null when the source offers no such fixed size.
constexpr const SupportedSize* FindSupportedSize(TW_UINT16 twss) {
  for (const SupportedSize& s : kSupportedSizes)
    if (s.twss == twss) return &s;
  return nullptr;
}

// The TWAIN pixel type and bit depth of a scan mode, by its mode class.
constexpr TW_UINT16 PixelTypeOfMode(int32_t scanMode) {
  constexpr TW_UINT16 kByClass[3] = {TWPT_RGB, TWPT_GRAY, TWPT_BW};
  return kByClass[ModeClass(scanMode)];
}
constexpr TW_UINT16 BitDepthOfMode(int32_t scanMode) {
  constexpr TW_UINT16 kByClass[3] = {24, 8, 1};
  return kByClass[ModeClass(scanMode)];
}
// The mode an application's pixel type (TWPT_BW, TWPT_GRAY or TWPT_RGB) asks for: bi-level is Text.
constexpr ScanMode ScanModeOfPixelType(TW_UINT16 pixelType) {
  return pixelType == TWPT_RGB ? kScanColour : pixelType == TWPT_GRAY ? kScanGrey : kScanText;
}

}  // namespace hv
