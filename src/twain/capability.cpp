// DAT_CAPABILITY: the 29 capabilities, answered from the scan settings, the capability state
// and constants, with every container built in movable global memory that the application
// then owns.
#include "twain/capability.h"

#include <windows.h>

#include <cstring>
#include <span>

#include "adjust/adjustment_state.h"
#include "common/bytes.h"
#include "common/global_block.h"
#include "device/device_facts.h"
#include "device/transport.h"
#include "resources/string_ids.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "twain/cap_containers.h"
#include "twain/cap_math.h"
#include "twain/handlers.h"
#include "twain/image_info.h"
#include "twain/manager_entry.h"
#include "twain/transfer_setup.h"
#include "twain/user_interface.h"

namespace hv {

CapabilityState gCapability = kCapabilityStateAtLoad;

namespace {

TW_UINT16 Fail(TW_UINT16 code) {
  ConditionCode() = code;
  return TWRC_FAILURE;
}

TW_UINT32 Fix32Of(int32_t n) { return Fix32Item(Fix32FromInt(n)); }

// --- Container builders -------------------------------------------------------------------

// A new zeroed block of size bytes, filled by fill and handed to the caller's capability.
template <class Fill>
TW_UINT16 BuildContainer(TW_CAPABILITY* cap, TW_UINT16 conType, size_t size, Fill fill) {
  GlobalBlock block;
  if (!block.Alloc(size, ApplicationMemory())) return Fail(TWCC_LOWMEMORY);
  if (!fill(block.Span())) return Fail(TWCC_BUMMER);
  cap->ConType = conType;
  cap->hContainer = block.Release();
  return TWRC_SUCCESS;
}

TW_UINT16 BuildOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 value) {
  return BuildContainer(cap, TWON_ONEVALUE, kOneValueBytes, [&](std::span<uint8_t> out) {
    WriteOneValue(out.first<kOneValueBytes>(), itemType, value);
    return true;
  });
}

TW_UINT16 BuildRange(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 minValue,
                     TW_UINT32 maxValue, TW_UINT32 step, TW_UINT32 defaultValue,
                     TW_UINT32 currentValue) {
  return BuildContainer(cap, TWON_RANGE, kRangeBytes, [&](std::span<uint8_t> out) {
    WriteRange(out.first<kRangeBytes>(), itemType, minValue, maxValue, step, defaultValue,
               currentValue);
    return true;
  });
}

TW_UINT16 BuildEnumeration(TW_CAPABILITY* cap, const CapEnumeration& e) {
  return BuildContainer(cap, TWON_ENUMERATION, EnumerationBytes(e.itemType, e.numItems),
                        [&](std::span<uint8_t> out) { return WriteEnumeration(out, e) == 1; });
}

TW_UINT16 BuildArray(TW_CAPABILITY* cap, TW_UINT16 itemType, std::span<const TW_UINT32> items) {
  return BuildContainer(
      cap, TWON_ARRAY, ArrayBytes(itemType, TW_UINT32(items.size())),
      [&](std::span<uint8_t> out) { return WriteArray(out, itemType, items) == 1; });
}

TW_UINT16 BuildSupportedCaps(TW_CAPABILITY* cap) {
  TW_UINT32 items[kSupportedCaps.size()];
  for (size_t k = 0; k < kSupportedCaps.size(); ++k) items[k] = kSupportedCaps[k];
  return BuildArray(cap, TWTY_UINT16, items);
}

TW_UINT16 BuildToneRange(TW_CAPABILITY* cap, int32_t current) {
  return BuildRange(cap, TWTY_FIX32, Fix32Of(kToneCapMin), Fix32Of(kToneCapMax), Fix32Of(1),
                    Fix32Of(0), Fix32Of(current));
}

// --- Container readers ------------------------------------------------------------------------

// The caller's container locked for reading, as large as its block says.
struct CallerContainer {
  GlobalLockScope lock;
  size_t size;
  explicit CallerContainer(TW_HANDLE h) : lock(static_cast<HGLOBAL>(h)), size(lock.data ? lock.Size() : 0) {}
  std::span<const uint8_t> Bytes() const { return {lock.data, lock.data ? size : 0}; }
};

// The Item of the caller's TW_ONEVALUE and its item type; a missing, short or unreadable one is
// a bad value.
TW_UINT16 ReadCallerOneValue(const TW_CAPABILITY* cap, TW_UINT32* value, TW_UINT16* itemType) {
  CallerContainer c(cap->hContainer);
  if (ReadOneValue(c.Bytes(), value, itemType) != kReadOk) return Fail(TWCC_BADVALUE);
  return TWRC_SUCCESS;
}

// Capabilities whose value is signed: the transfer count (TW_INT16) and the TW_FIX32 ones,
// whose Whole is.
bool HasSignedValue(TW_UINT16 capId) {
  switch (capId) {
    case CAP_XFERCOUNT:
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST:
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: return true;
    default: return false;
  }
}

// --- Settings views -----------------------------------------------------------------------

// Item index of a template, kept inside the template.
TW_UINT32 TemplateItem(const CapEnumeration& e, int32_t index) {
  if (index < 0 || TW_UINT32(index) >= e.numItems) index = int32_t(e.defaultIndex);
  return e.items[size_t(index)];
}

TW_UINT32 FileFormatIndex(int32_t fileFormat) { return fileFormat == TWFF_TIFF ? 1 : 0; }

void SetScanModeForPixelType(TW_UINT16 pixelType) {
  // TWPT_BW takes Text, the bi-level mode without halftone.
  const ScanMode mode = ScanModeOfPixelType(pixelType);
  gSettings.scanMode = IniScanModeOf(mode);
  gSettings.scanModeIndex = mode;
  gCapability.pixelTypeEnum.currentIndex = pixelType;
  gCapability.bitDepthEnum.currentIndex = pixelType;
}

bool IsKnownPixelType(TW_UINT32 pixelType) { return pixelType <= TWPT_RGB; }

bool PixelTypeAllowed(TW_UINT16 pixelType) {
  for (int16_t slot : gCapability.allowedPixelTypes)
    if (slot == int16_t(pixelType)) return true;
  return false;
}

// A type set as the current one becomes allowed, in its own slot when that is free (as after a
// reset, where slot k holds type k) or else the first free one; the other types stay.
void AllowPixelType(TW_UINT16 pixelType) {
  if (PixelTypeAllowed(pixelType)) return;
  if (gCapability.allowedPixelTypes[pixelType] < 0) {
    gCapability.allowedPixelTypes[pixelType] = int16_t(pixelType);
    return;
  }
  for (int16_t& slot : gCapability.allowedPixelTypes)
    if (slot < 0) {
      slot = int16_t(pixelType);
      return;
    }
}

// The allowed pixel types as MSG_GET lists them: each once, in the order the application gave,
// the current index at the current type and the default at TWPT_BW where it is allowed.
CapEnumeration AllowedPixelTypeList() {
  CapEnumeration e = kPixelTypeTemplate;
  e.numItems = 0;
  for (int16_t slot : gCapability.allowedPixelTypes) {
    if (slot < 0 || !IsKnownPixelType(TW_UINT32(slot))) continue;
    bool listed = false;
    for (TW_UINT32 k = 0; k < e.numItems; ++k) listed = listed || e.items[k] == TW_UINT32(slot);
    if (!listed) e.items[e.numItems++] = TW_UINT32(slot);
  }
  if (e.numItems == 0) return kPixelTypeTemplate;
  const TW_UINT32 current = PixelTypeOfMode(gSettings.scanMode);
  e.currentIndex = e.defaultIndex = 0;
  for (TW_UINT32 k = 0; k < e.numItems; ++k) {
    if (e.items[k] == current) e.currentIndex = k;
    if (e.items[k] == TWPT_BW) e.defaultIndex = k;
  }
  return e;
}

// ICAP_BITDEPTH's MSG_GET: the depth of each allowed pixel type, in their order, the current
// one that of the current mode.
CapEnumeration AllowedBitDepthList() {
  const CapEnumeration types = AllowedPixelTypeList();
  CapEnumeration e = kBitDepthTemplate;
  e.numItems = types.numItems;
  for (TW_UINT32 k = 0; k < types.numItems; ++k) e.items[k] = kBitDepthTemplate.items[types.items[k]];
  e.currentIndex = types.currentIndex;
  e.defaultIndex = types.defaultIndex;
  return e;
}

bool BitDepthAllowed(TW_UINT32 depth) {
  const CapEnumeration e = AllowedBitDepthList();
  for (TW_UINT32 k = 0; k < e.numItems; ++k)
    if (e.items[k] == depth) return true;
  return false;
}

void SetResolutionIndex(TW_UINT32 index) {
  uint16_t dpi = uint16_t(gCapability.resolutionEnum.items[index]);
  gSettings.resolutionIndex = int32_t(index);
  gSettings.resolution = dpi;
  gSettings.xResolution = dpi;
  gSettings.yResolution = dpi;
  gCapability.resolutionEnum.currentIndex = index;
}

// --- Tone tables ---------------------------------------------------------------------------

// The same 256 levels in all four tables of all three banks.
void WriteToneBanks(std::span<const uint8_t, 256> curve) {
  for (ToneLut& bank : gAdjust.banks)
    for (auto& table : bank.table) memcpy(table, curve.data(), 256);
}

void RebuildTone(TW_UINT16 capId, int32_t value) {
  uint8_t curve[256];
  if (capId == ICAP_BRIGHTNESS) FillBrightnessCurve(curve, value);
  else FillContrastCurve(curve, value);
  WriteToneBanks(curve);
}

void ResetTone() {
  uint8_t curve[256];
  FillBrightnessCurve(curve, 0);
  WriteToneBanks(curve);
  memset(gAdjust.hueSatBlock, 0, sizeof gAdjust.hueSatBlock);
}

// --- Document sizes ------------------------------------------------------------------------

// TWSS_NONE: the layout follows the area again; the page last chosen stays in the settings.
void ClearFixedSize() {
  gCapability.sizeCode = TWSS_NONE;
  gCapability.supportedSizesEnum.currentIndex = 0;
}

// The next scan takes this page: its table row (rows below 8 by the table size, the others by
// the area) and the row's paper code, with the area set to the page at the glass corner.
void ApplyFixedSize(const SupportedSize& size) {
  gCapability.sizeCode = int16_t(size.twss);
  gCapability.fixedWidth = size.width;
  gCapability.fixedLength = size.length;
  gCapability.supportedSizesEnum.currentIndex = size.index;
  gSettings.paperSize = size.paperRow;
  gSettings.paperCode = PaperSizeRow(size.paperRow).paperCode;
  gSettings.areaLeft = 0;
  gSettings.areaTop = 0;
  gSettings.areaRight = size.width;
  gSettings.areaBottom = size.length;
  gSettings.areaWidth = size.width;
  gSettings.areaLength = size.length;
}

// --- Messages ------------------------------------------------------------------------------

bool IsReadOnly(TW_UINT16 capId) {
  switch (capId) {
    case CAP_FEEDERENABLED:
    case CAP_FEEDERLOADED:
    case CAP_SUPPORTEDCAPS:
    case CAP_AUTOFEED:
    case CAP_CLEARPAGE:
    case CAP_UICONTROLLABLE:
    case CAP_DEVICEONLINE:
    case CAP_ENABLEDSUIONLY:
    case CAP_CUSTOMDSDATA:
    case CAP_SUPPORTEDDATS:
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: return true;
    default: return false;
  }
}

bool IsSupported(TW_UINT16 capId) {
  for (TW_UINT16 c : kSupportedCaps)
    if (c == capId) return true;
  return false;
}

// What MSG_GET, MSG_GETCURRENT or MSG_GETDEFAULT answers.
TW_UINT16 Query(TW_CAPABILITY* cap, TW_UINT16 msg) {
  const bool get = msg == MSG_GET, byDefault = msg == MSG_GETDEFAULT;
  const CapabilityState& s = gCapability;
  switch (cap->Cap) {
    case CAP_XFERCOUNT:
      return BuildOneValue(cap, TWTY_INT16, TW_UINT32(byDefault ? -1 : s.xferCount));
    case ICAP_COMPRESSION: return BuildOneValue(cap, TWTY_UINT16, byDefault ? 0 : s.compression);
    case ICAP_PIXELTYPE:
      if (get) return BuildEnumeration(cap, AllowedPixelTypeList());
      return BuildOneValue(cap, TWTY_UINT16,
                           byDefault ? TWPT_BW : PixelTypeOfMode(gSettings.scanMode));
    case ICAP_UNITS:
      if (get) return BuildEnumeration(cap, gCapability.unitsEnum);
      return BuildOneValue(cap, TWTY_UINT16,
                           byDefault ? TWUN_INCHES : TemplateItem(gCapability.unitsEnum, gSettings.unit));
    case ICAP_XFERMECH:
      if (get) return BuildEnumeration(cap, gCapability.xferMechEnum);
      return BuildOneValue(cap, TWTY_UINT16, byDefault ? TWSX_NATIVE : TW_UINT32(s.xferMech));
    case CAP_FEEDERENABLED: return BuildOneValue(cap, TWTY_BOOL, 1);
    case CAP_FEEDERLOADED:
    case CAP_AUTOFEED:
    case CAP_CLEARPAGE: return BuildOneValue(cap, TWTY_BOOL, 0);
    case CAP_SUPPORTEDCAPS: return BuildSupportedCaps(cap);
    case CAP_INDICATORS: return BuildOneValue(cap, TWTY_BOOL, byDefault ? 1 : s.indicators);
    case CAP_UICONTROLLABLE: return BuildOneValue(cap, TWTY_BOOL, 1);
    // Settings only (MSG_ENABLEDSUIONLY) and saved settings (DAT_CUSTOMDSDATA) are served.
    case CAP_ENABLEDSUIONLY:
    case CAP_CUSTOMDSDATA: return BuildOneValue(cap, TWTY_BOOL, 1);
    case CAP_SUPPORTEDDATS: return BuildArray(cap, TWTY_UINT32, kSupportedDats);
    case CAP_DEVICEONLINE:
      // Whatever channel the attempt opened stays as it is for the next conversation.
      return BuildOneValue(cap, TWTY_BOOL, OpenScanner() != kScannerUnreachable ? 1 : 0);
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST: {
      int32_t current = cap->Cap == ICAP_BRIGHTNESS ? s.capBrightness : s.capContrast;
      if (get) return BuildToneRange(cap, current);
      return BuildOneValue(cap, TWTY_FIX32, Fix32Of(byDefault ? 0 : current));
    }
    case ICAP_IMAGEFILEFORMAT:
      if (get) return BuildEnumeration(cap, gCapability.fileFormatEnum);
      return BuildOneValue(cap, TWTY_UINT16, byDefault ? TWFF_BMP : TW_UINT32(s.fileFormat));
    case ICAP_LIGHTSOURCE: return BuildOneValue(cap, TWTY_UINT16, TWLS_WHITE);
    case ICAP_PHYSICALWIDTH:
      return BuildOneValue(cap, TWTY_FIX32,
                           Fix32Item(PhysicalSizeFix32(gDevice.maxAreaWidth, gSettings.unit)));
    case ICAP_PHYSICALHEIGHT:
      return BuildOneValue(cap, TWTY_FIX32,
                           Fix32Item(PhysicalSizeFix32(gDevice.maxAreaLength, gSettings.unit)));
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
      if (get) return BuildEnumeration(cap, gCapability.resolutionEnum);
      return BuildOneValue(
          cap, TWTY_FIX32,
          byDefault ? Fix32Of(300)
                    : Fix32Of(int32_t(TemplateItem(gCapability.resolutionEnum, gSettings.resolutionIndex))));
    case ICAP_BITORDER: return BuildOneValue(cap, TWTY_UINT16, TWBO_MSBFIRST);
    case ICAP_LIGHTPATH: return BuildOneValue(cap, TWTY_UINT16, s.lightPath);
    case ICAP_PIXELFLAVOR:
      if (get) return BuildEnumeration(cap, gCapability.pixelFlavorEnum);
      return BuildOneValue(cap, TWTY_UINT16, byDefault ? TWPF_CHOCOLATE : s.pixelFlavor);
    case ICAP_PLANARCHUNKY: return BuildOneValue(cap, TWTY_UINT16, TWPC_CHUNKY);
    case ICAP_SUPPORTEDSIZES:
      if (get) return BuildEnumeration(cap, gCapability.supportedSizesEnum);
      return BuildOneValue(cap, TWTY_UINT16, byDefault ? TWSS_A3 : TW_UINT32(uint16_t(s.sizeCode)));
    case ICAP_XSCALING:
    case ICAP_YSCALING: return BuildOneValue(cap, TWTY_FIX32, Fix32Of(1));
    case ICAP_BITDEPTH:
      if (get) return BuildEnumeration(cap, AllowedBitDepthList());
      return BuildOneValue(cap, TWTY_UINT16, byDefault ? 1 : BitDepthOfMode(gSettings.scanMode));
    default: return Fail(TWCC_BADCAP);
  }
}

// MSG_SET of ICAP_PIXELTYPE with a TW_ENUMERATION: the allowed pixel types become its first
// items. Every item must be a type the source scans; the current type stays when it is among
// them and otherwise becomes the item CurrentIndex names (the first when it names none).
TW_UINT16 SetAllowedPixelTypes(const TW_CAPABILITY* cap) {
  CallerContainer c(cap->hContainer);
  TW_UINT16 itemType = 0;
  TW_UINT32 count = 0;
  if (ReadEnumerationCount(c.Bytes(), &itemType, &count) != kReadOk || count == 0)
    return Fail(TWCC_BADVALUE);
  int16_t allowed[kAllowedPixelTypeSlots];
  for (int16_t& slot : allowed) slot = -1;
  bool everyItemKept = true;
  for (TW_UINT32 k = 0; k < count; ++k) {
    TW_UINT32 item = 0;
    int16_t value = 0;
    if (ReadEnumerationItem(c.Bytes(), k, &item) != kReadOk ||
        !ItemValue16(item, itemType, false, &value))
      return Fail(TWCC_BADVALUE);
    const uint16_t type = uint16_t(value);
    if (!IsKnownPixelType(type)) return Fail(TWCC_BADVALUE);
    if (k < TW_UINT32(kAllowedPixelTypeSlots)) {
      allowed[k] = int16_t(type);
      continue;
    }
    bool kept = false;
    for (int16_t slot : allowed) kept = kept || slot == int16_t(type);
    everyItemKept = everyItemKept && kept;
  }
  // The count was read against the block, so CurrentIndex (bytes 6 to 9) is inside it.
  TW_UINT32 currentIndex = LoadLe32(c.Bytes().data() + 6);
  if (currentIndex >= count || currentIndex >= TW_UINT32(kAllowedPixelTypeSlots)) currentIndex = 0;
  memcpy(gCapability.allowedPixelTypes, allowed, sizeof allowed);
  if (!PixelTypeAllowed(PixelTypeOfMode(gSettings.scanMode)))
    SetScanModeForPixelType(uint16_t(allowed[currentIndex]));
  // Slots for eight types: a ninth item that was not among them could not be kept.
  return everyItemKept ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

// MSG_SET with the value of the caller's TW_ONEVALUE.
TW_UINT16 SetOneValue(TW_UINT16 capId, TW_UINT32 item, TW_UINT16 itemType) {
  int16_t value = 0;
  if (!ItemValue16(item, itemType, HasSignedValue(capId), &value)) return Fail(TWCC_BADVALUE);
  const uint16_t code = uint16_t(value);
  CapabilityState& s = gCapability;
  switch (capId) {
    case CAP_XFERCOUNT:
      if (value < -1) break;
      // A count of pages, or all of them (-1): no pages at all is taken as all, and the
      // application is told to read back what it got.
      s.xferCount = value == 0 ? -1 : value;
      return value == s.xferCount ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
    case ICAP_COMPRESSION:
    case ICAP_LIGHTPATH:
    case ICAP_PLANARCHUNKY: return code == 0 ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_PIXELTYPE:
      if (!IsKnownPixelType(code)) break;
      AllowPixelType(code);
      SetScanModeForPixelType(code);
      return TWRC_SUCCESS;
    case ICAP_UNITS: {
      int32_t unit = code == TWUN_INCHES        ? 0
                     : code == TWUN_CENTIMETERS ? 1
                     : code == TWUN_PIXELS      ? 2
                                                : -1;
      if (unit < 0) break;
      gSettings.unit = unit;
      gCapability.unitsEnum.currentIndex = TW_UINT32(unit);
      return TWRC_SUCCESS;
    }
    case ICAP_XFERMECH:
      if (code > TWSX_MEMORY) break;
      s.xferMech = int16_t(code);
      gCapability.xferMechEnum.currentIndex = code;
      return TWRC_SUCCESS;
    case CAP_INDICATORS:
      if (code > 1) break;
      s.indicators = code;
      ApplyProgressIndicators();
      return TWRC_SUCCESS;
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST:
      if (value < kToneCapMin || value > kToneCapMax) break;
      (capId == ICAP_BRIGHTNESS ? s.capBrightness : s.capContrast) = value;
      if (value != 0) {
        gSettings.automatic = kFormManual;
        s.lastToneCap = capId;
      }
      RebuildTone(capId, value);
      return TWRC_SUCCESS;
    case ICAP_IMAGEFILEFORMAT:
      if (code != TWFF_BMP && code != TWFF_TIFF) break;
      s.fileFormat = code;
      gCapability.fileFormatEnum.currentIndex = FileFormatIndex(code);
      gFileSetup.format = code;  // the format DAT_SETUPFILEXFER reports and the next file gets
      return TWRC_SUCCESS;
    case ICAP_LIGHTSOURCE: return code == TWLS_WHITE ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
      for (TW_UINT32 k = 0; k < gCapability.resolutionEnum.numItems; ++k) {
        if (gCapability.resolutionEnum.items[k] != TW_UINT32(value)) continue;
        SetResolutionIndex(k);
        return TWRC_SUCCESS;
      }
      break;
    case ICAP_BITORDER: return code == TWBO_MSBFIRST ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_PIXELFLAVOR:
      if (code > TWPF_VANILLA) break;
      s.pixelFlavor = code;
      gCapability.pixelFlavorEnum.currentIndex = code;
      return TWRC_SUCCESS;
    case ICAP_SUPPORTEDSIZES:
      if (code == TWSS_NONE) {
        ClearFixedSize();
        return TWRC_SUCCESS;
      }
      if (const SupportedSize* size = FindSupportedSize(code)) {
        ApplyFixedSize(*size);
        return TWRC_SUCCESS;
      }
      break;
    case ICAP_XSCALING:
    case ICAP_YSCALING: return item == Fix32Of(1) ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_BITDEPTH:
      return BitDepthAllowed(code) ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    default: return Fail(TWCC_BADCAP);
  }
  return Fail(TWCC_BADVALUE);
}

TW_UINT16 Set(TW_CAPABILITY* cap) {
  if (IsReadOnly(cap->Cap)) return Fail(TWCC_BADPROTOCOL);
  if (cap->ConType == TWON_ENUMERATION) {
    if (cap->Cap == ICAP_PIXELTYPE) return SetAllowedPixelTypes(cap);
    // The application's list of mechanisms changes nothing: every transfer is served anyway.
    if (cap->Cap == ICAP_XFERMECH) return TWRC_SUCCESS;
  }
  if (cap->ConType != TWON_ONEVALUE) return Fail(TWCC_BADPROTOCOL);
  TW_UINT32 item = 0;
  TW_UINT16 itemType = 0;
  if (TW_UINT16 rc = ReadCallerOneValue(cap, &item, &itemType); rc != TWRC_SUCCESS) return rc;
  return SetOneValue(cap->Cap, item, itemType);
}

TW_UINT16 Reset(TW_CAPABILITY* cap) {
  CapabilityState& s = gCapability;
  switch (cap->Cap) {
    case CAP_XFERCOUNT:
      s.xferCount = -1;
      return BuildOneValue(cap, TWTY_INT16, TW_UINT32(-1));
    case ICAP_COMPRESSION:
      s.compression = TWCP_NONE;
      return BuildOneValue(cap, TWTY_UINT16, TWCP_NONE);
    case ICAP_PIXELTYPE:
      SetScanModeForPixelType(TWPT_BW);
      ResetAllowedPixelTypes();
      return BuildEnumeration(cap, AllowedPixelTypeList());
    case ICAP_UNITS:
      gSettings.unit = 0;
      gCapability.unitsEnum.currentIndex = 0;
      return BuildEnumeration(cap, gCapability.unitsEnum);
    case ICAP_XFERMECH:
      s.xferMech = TWSX_NATIVE;
      gCapability.xferMechEnum.currentIndex = 0;
      return BuildEnumeration(cap, gCapability.xferMechEnum);
    case CAP_INDICATORS:
      s.indicators = 1;
      ApplyProgressIndicators();
      return Query(cap, MSG_GET);
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST:
      (cap->Cap == ICAP_BRIGHTNESS ? s.capBrightness : s.capContrast) = 0;
      ResetTone();
      return BuildToneRange(cap, 0);
    case ICAP_IMAGEFILEFORMAT:
      s.fileFormat = TWFF_BMP;
      gCapability.fileFormatEnum.currentIndex = FileFormatIndex(TWFF_BMP);
      gFileSetup.format = TWFF_BMP;
      return BuildOneValue(cap, TWTY_UINT16, TWFF_BMP);
    case ICAP_LIGHTSOURCE: return BuildOneValue(cap, TWTY_UINT16, TWLS_WHITE);
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
      SetResolutionIndex(kResolutionTemplate.defaultIndex);
      return BuildEnumeration(cap, gCapability.resolutionEnum);
    case ICAP_BITORDER: return BuildOneValue(cap, TWTY_UINT16, TWBO_MSBFIRST);
    case ICAP_LIGHTPATH: return BuildOneValue(cap, TWTY_UINT16, s.lightPath);
    case ICAP_PIXELFLAVOR:
      s.pixelFlavor = TWPF_CHOCOLATE;
      gCapability.pixelFlavorEnum.currentIndex = 0;
      return BuildEnumeration(cap, gCapability.pixelFlavorEnum);
    case ICAP_PLANARCHUNKY: return BuildOneValue(cap, TWTY_UINT16, TWPC_CHUNKY);
    case ICAP_SUPPORTEDSIZES:
      // The answer is the value now current (no fixed size), as for every other reset.
      ClearFixedSize();
      return BuildOneValue(cap, TWTY_UINT16, TWSS_NONE);
    case ICAP_XSCALING:
    case ICAP_YSCALING: return BuildOneValue(cap, TWTY_FIX32, Fix32Of(1));
    case ICAP_BITDEPTH:
      SetScanModeForPixelType(TWPT_BW);
      return BuildEnumeration(cap, AllowedBitDepthList());
    default: return Fail(IsReadOnly(cap->Cap) ? TWCC_BADPROTOCOL : TWCC_BADCAP);
  }
}

}  // namespace

void ResetAllowedPixelTypes() {
  static constexpr int16_t kAll[kAllowedPixelTypeSlots] = {TWPT_BW, TWPT_GRAY, TWPT_RGB, -1,
                                                           -1,      -1,        -1,       -1};
  memcpy(gCapability.allowedPixelTypes, kAll, sizeof kAll);
}

void AlignCapabilitiesWithSettings() {
  TW_UINT16 pixelType = PixelTypeOfMode(gSettings.scanMode);
  gCapability.pixelTypeEnum.currentIndex = pixelType;
  gCapability.bitDepthEnum.currentIndex = pixelType;
  if (gSettings.unit >= 0 && TW_UINT32(gSettings.unit) < gCapability.unitsEnum.numItems)
    gCapability.unitsEnum.currentIndex = TW_UINT32(gSettings.unit);
  if (gSettings.resolutionIndex >= 0 &&
      TW_UINT32(gSettings.resolutionIndex) < gCapability.resolutionEnum.numItems)
    gCapability.resolutionEnum.currentIndex = TW_UINT32(gSettings.resolutionIndex);
}

void ReapplyNegotiatedTone() {
  const CapabilityState& s = gCapability;
  if (s.lastToneCap == ICAP_BRIGHTNESS) RebuildTone(ICAP_BRIGHTNESS, s.capBrightness);
  else if (s.lastToneCap == ICAP_CONTRAST) RebuildTone(ICAP_CONTRAST, s.capContrast);
}

TW_UINT16 HandleCapability(const OperationRecord& op) {
  ConditionCode() = TWCC_SUCCESS;
  switch (op.msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_SET:
    case MSG_RESET: break;
    default: return FailOperation(ids::kOpGeneralCaps, TWCC_BADPROTOCOL);
  }
  if (!op.data) return FailNullData();
  TW_CAPABILITY* cap = static_cast<TW_CAPABILITY*>(op.data);
  if (!IsSupported(cap->Cap)) return Fail(TWCC_BADCAP);
  // Once the settings are loaded, the scan dialog may have changed what these enumerations
  // mirror; before the first open they report their load values.
  if (gSession.state != kStateClosed) AlignCapabilitiesWithSettings();
  // Once a transfer is ready its image is fixed: DAT_IMAGEINFO may already have described it.
  if ((op.msg == MSG_SET || op.msg == MSG_RESET) && gSession.state == kStateXferReady)
    return Fail(TWCC_SEQERROR);
  switch (op.msg) {
    case MSG_SET: {
      TW_UINT16 rc = Set(cap);
      if (rc != TWRC_SUCCESS && cap->Cap == ICAP_SUPPORTEDSIZES) ClearFixedSize();
      // A refused value changed nothing; any value taken may change what the next scan sends.
      if (rc != TWRC_FAILURE) DiscardPreparedJob();
      return rc;
    }
    case MSG_RESET:
      if (!IsReadOnly(cap->Cap)) DiscardPreparedJob();
      return Reset(cap);
    default: return Query(cap, op.msg);
  }
}

}  // namespace hv
