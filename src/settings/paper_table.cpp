// Checked access to the document-size table, and the device's length rule.
#include "settings/paper_table.h"

namespace hv {

uint16_t DeviceUnitsOfHundredths(int32_t hundredths) {
  const int64_t units = int64_t(hundredths) * 6;
  return uint16_t(units < 0 ? 0 : units > 0xFFFF ? 0xFFFF : units);
}

int32_t DeliveredPixels(uint32_t deviceUnits, int32_t dpi) {
  return dpi <= 0 ? 0 : int32_t(int64_t(deviceUnits) * dpi / 600);
}

int PaperSizeValid(int32_t index) { return index >= 0 && index < kPaperSizeCount ? 1 : 0; }

const PaperSize& PaperSizeRow(int32_t index) {
  return PaperSizeTable[PaperSizeValid(index) ? index : kPaperSizeCustom];
}

}  // namespace hv
