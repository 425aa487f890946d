// The coupling rules of the scan dialog's Scan Mode and Resolution lists.
#include "dialogs/scan_lists.h"

#include "resources/resource.h"

namespace hv {
namespace {

constexpr int32_t kModeFullColor = 0, kModeGray = 1, kModeBwPhoto = 2, kModeText = 5;

bool IsBilevel(int32_t mode) { return mode == kModeBwPhoto || mode == kModeText; }

void Add(ScanLists& l, int id) { l.modeIds[l.modeCount++] = id; }

// Every allowed mode; the bi-level pair only when black and white is allowed, so no list offers
// a pixel type the application refused.
void AllAllowed(ScanLists& l, AllowedTypes a) {
  if (a.rgb) Add(l, IDS_MODE_FULL_COLOR);
  if (a.gray) Add(l, IDS_MODE_GRAY);
  if (a.bw) {
    Add(l, IDS_MODE_BW_PHOTO);
    Add(l, IDS_MODE_TEXT);
  }
}

int EntryOfMode(int32_t mode) {
  switch (mode) {
    case kModeFullColor: return IDS_MODE_FULL_COLOR;
    case kModeGray: return IDS_MODE_GRAY;
    case kModeBwPhoto: return IDS_MODE_BW_PHOTO;
    case kModeText: return IDS_MODE_TEXT;
    default: return 0;
  }
}

}  // namespace

AllowedTypes AllowedFromSlots(std::span<const int16_t> slots) {
  AllowedTypes a{false, false, false};
  for (int16_t t : slots) {
    if (t == 0) a.bw = true;
    if (t == 1) a.gray = true;
    if (t == 2) a.rgb = true;
  }
  return a;
}

int32_t ModeOfEntry(int stringId) {
  switch (stringId) {
    case IDS_MODE_FULL_COLOR: return kModeFullColor;
    case IDS_MODE_GRAY: return kModeGray;
    case IDS_MODE_BW_PHOTO: return kModeBwPhoto;
    case IDS_MODE_TEXT: return kModeText;
    default: return -1;
  }
}

uint16_t ResolutionOfRow(int row) { return row == 0 ? 150 : row == 2 ? 600 : 300; }

int RowOfResolution(uint16_t resolution) {
  return resolution == 150 ? 0 : resolution == 600 ? 2 : 1;
}

ScanLists CoupleScanLists(ListEvent event, int32_t& scanMode, uint16_t& resolution,
                          AllowedTypes allowed) {
  ScanLists l{};
  if (event == kListsOpened) {
    // A mode the application does not allow falls to the next kind, then to the first entry.
    int cls = ((scanMode % 3) + 3) % 3;
    if (!allowed.rgb && cls == 0) scanMode += 1;
    cls = ((scanMode % 3) + 3) % 3;
    if (!allowed.gray && cls == 1) scanMode += 1;
    ScanLists all{};
    AllAllowed(all, allowed);
    if (!allowed.bw && all.modeCount > 0) scanMode = ModeOfEntry(all.modeIds[0]);
    if (EntryOfMode(scanMode) == 0) scanMode = all.modeCount > 0 ? ModeOfEntry(all.modeIds[0]) : kModeText;
    if (resolution != 150 && resolution != 300 && resolution != 600) resolution = 300;
  }
  // Colour and gray stop at 300 dpi: opening or choosing a mode, the mode rule wins over 600;
  // choosing 600 dpi, the resolution wins and the mode becomes bi-level.
  if (event != kResolutionChosen && !IsBilevel(scanMode) && resolution == 600) resolution = 300;
  if (resolution == 600) {
    // Only the bi-level pair exists at 600 dpi.
    if (scanMode != kModeBwPhoto) scanMode = kModeText;
    Add(l, IDS_MODE_BW_PHOTO);
    Add(l, IDS_MODE_TEXT);
  } else {
    AllAllowed(l, allowed);
  }
  l.modeRow = -1;
  for (int i = 0; i < l.modeCount; ++i)
    if (l.modeIds[i] == EntryOfMode(scanMode)) l.modeRow = i;
  if (l.modeRow < 0 && l.modeCount > 0) {
    l.modeRow = 0;
    scanMode = ModeOfEntry(l.modeIds[0]);
    if (!IsBilevel(scanMode) && resolution == 600) resolution = 300;
  }
  l.resolutionCount = IsBilevel(scanMode) ? 3 : 2;
  l.resolutionRow = RowOfResolution(resolution);
  return l;
}

int VisibleToolButtons(int32_t scanMode, AllowedTypes allowed) {
  if (scanMode == kModeFullColor && allowed.rgb) return 6;
  if (scanMode == kModeGray && allowed.gray) return 4;
  return 1;
}

}  // namespace hv
