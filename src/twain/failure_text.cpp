// Condition-code to condition-text mapping of the failure message boxes.
#include "twain/failure_text.h"

namespace hv {

int ConditionTextId(unsigned code) {
  if (code == 0) return 0;
  // Codes 3 and 8 have no text of their own, and neither has anything past the last known code.
  if (code == 3 || code == 8 || code > 11) return 159;
  return int(143 + code);
}

}  // namespace hv
