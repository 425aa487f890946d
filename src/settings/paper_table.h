// The document sizes the scanner knows: sizes in the three readout units and the paper code
// the device takes. An index that comes from the INI file is checked here before it is used.
#pragma once
#include <array>
#include <cstdint>

#include "resources/string_ids.h"

namespace hv {

struct PaperSize {
  int32_t stringId;          // name in the string table
  int32_t widthHundredths;   // 1/100 inch, as placed on the glass
  int32_t lengthHundredths;
  int32_t widthTenthMm;      // 1/10 mm
  int32_t lengthTenthMm;
  int32_t widthPixels;       // pixels at 600 dpi
  int32_t lengthPixels;
  int32_t paperCode;         // sent to the device
  bool fixedSize;            // false for Custom: its size is the scan area of the settings
};

inline constexpr int32_t kPaperSizeCount = 23;
inline constexpr int32_t kPaperSizeCustom = 22;
inline constexpr int32_t kPaperCodeCustom = 255;
// Rows below this are scanned as their table page from the glass corner; the others (Custom
// included) scan the area of the settings.
inline constexpr int32_t kFirstAreaPaperRow = 8;

inline constexpr std::array<PaperSize, kPaperSizeCount> PaperSizeTable = {{
    {ids::kPaperNameA3Sef, 1170, 1654, 2970, 4200, 7015, 9921, 0, true},
    {ids::kPaperNameB4Sef, 1012, 1433, 2570, 3640, 6070, 8598, 1, true},
    {ids::kPaperNameA4Sef, 827, 1170, 2100, 2970, 4960, 7015, 2, true},
    {ids::kPaperNameB5Sef, 717, 1012, 1820, 2570, 4299, 6070, 3, true},
    {ids::kPaperNameA5Sef, 583, 827, 1480, 2100, 3496, 4960, 4, true},
    {ids::kPaperNameFls8QuarterBy13In, 827, 1300, 2100, 3300, 4960, 7795, 5, true},
    {ids::kPaperNameFls8HalfBy13In, 851, 1300, 2160, 3300, 5102, 7795, 5, true},
    {ids::kPaperNameFls220By330Mm, 867, 1300, 2200, 3300, 5197, 7795, 5, true},
    {ids::kPaperNameFls8EighthBy13QuarterIn, 811, 1327, 2060, 3370, 4866, 7961, 5, true},
    {ids::kPaperNameFls8By13In, 800, 1300, 2030, 3300, 4795, 7795, 5, true},
    {ids::kPaperNameA4Lef, 1170, 827, 2970, 2100, 7015, 4960, 6, true},
    {ids::kPaperNameB5Lef, 1012, 717, 2570, 1820, 6070, 4299, 7, true},
    {ids::kPaperNameA5Lef, 827, 583, 2100, 1480, 4960, 3496, 8, true},
    {ids::kPaperName11x17, 1100, 1700, 2794, 4318, 6600, 10200, 9, true},
    {ids::kPaperNameLegalSef, 850, 1400, 2159, 3556, 5100, 8400, 11, true},
    {ids::kPaperNameLetterSef, 850, 1100, 2159, 2794, 5100, 6600, 12, true},
    {ids::kPaperNameInvoiceSef, 550, 850, 1397, 2159, 3300, 5100, 13, true},
    {ids::kPaperNameLetterLef, 1100, 850, 2794, 2159, 6600, 5100, 14, true},
    {ids::kPaperNameInvoiceLef, 850, 550, 2159, 1397, 5100, 3300, 15, true},
    {ids::kPaperName8kSef, 1063, 1536, 2700, 3900, 6378, 9212, 16, true},
    {ids::kPaperName16kSef, 768, 1063, 1950, 2700, 4606, 6378, 17, true},
    {ids::kPaperName16kLef, 1063, 768, 2700, 1950, 6378, 4606, 18, true},
    {ids::kPaperNameCustom, 0, 0, 0, 0, 0, 0, kPaperCodeCustom, false},
}};

// A length in 1/100 inch as the scan's parameter block carries it: 1/600 inch, held to the
// block's 16 bits.
uint16_t DeviceUnitsOfHundredths(int32_t hundredths);
// The whole pixels or lines a scan delivers for a length in 1/600 inch at dpi: the device drops
// what is left of the last one.
int32_t DeliveredPixels(uint32_t deviceUnits, int32_t dpi);

// 1 when index names a row of PaperSizeTable, else 0.
int PaperSizeValid(int32_t index);

// The row for index. An index outside the table gets the Custom row, so a bad stored value
// means "use the scan area fields" and nothing ever reads outside the table.
const PaperSize& PaperSizeRow(int32_t index);

}  // namespace hv
