// Checked access to the document-size table.
#include "settings/paper_table.h"

namespace hv {

int PaperSizeValid(int32_t index) { return index >= 0 && index < kPaperSizeCount ? 1 : 0; }

const PaperSize& PaperSizeRow(int32_t index) {
  return PaperSizeTable[PaperSizeValid(index) ? index : kPaperSizeCustom];
}

}  // namespace hv
