// The rules that tie the scan dialog's lists together: which scan modes and resolutions are
// offered, what a choice in one list does to the other, and which tool buttons a mode shows.
// Platform-free.
#pragma once
#include <cstdint>
#include <span>

namespace hv {

// The pixel types the application allows (TWAIN 0 black and white, 1 gray, 2 RGB).
struct AllowedTypes {
  bool bw, gray, rgb;
};
// From the eight slots of the allowed pixel types (unused slots hold -1).
AllowedTypes AllowedFromSlots(std::span<const int16_t> slots);

// What the two coupled lists hold after a rule ran: string ids of the Scan Mode entries in
// list order, and the resolutions offered; the selected row of each.
struct ScanLists {
  int modeIds[4];
  int modeCount;
  int modeRow;        // row of the current scan mode, -1 when the list is empty
  int resolutionCount;  // 2 (150, 300) or 3 (150, 300, 600)
  int resolutionRow;
};

// What happened to the lists.
enum ListEvent { kListsOpened, kModeChosen, kResolutionChosen };

// Runs the rules for one event on the scan mode (0, 1, 2, 5) and resolution (dpi), which it
// corrects in place, and gives the lists. On kListsOpened a mode the application does not allow
// falls back, an unknown resolution becomes 300, and Full Color or Gray at 600 dpi opens at
// 300 dpi with the mode kept. Choosing 600 dpi leaves only the bi-level modes (Text unless
// B/W(Photo) was current); choosing a colour or gray mode at 600 dpi sets 300 dpi.
ScanLists CoupleScanLists(ListEvent event, int32_t& scanMode, uint16_t& resolution,
                          AllowedTypes allowed);

// Scan mode of a Scan Mode entry's string id (301..304), -1 for any other id.
int32_t ModeOfEntry(int stringId);
// Resolution of a row of the resolution list, and back (unknown values give row 1, 300 dpi).
uint16_t ResolutionOfRow(int row);
int RowOfResolution(uint16_t resolution);

// How many of the six tool buttons (712 first) the Manual scan dialog shows: all six for an
// allowed colour mode, four for an allowed gray mode, else only the first.
int VisibleToolButtons(int32_t scanMode, AllowedTypes allowed);

}  // namespace hv
