// Condition-code to condition-text mapping of the failure message boxes.
#include "twain/failure_text.h"

#include <iterator>

#include "resources/string_ids.h"

namespace hv {
namespace {

// By TWCC code. Codes 3 and 8 have no text of their own, and neither has anything past the end.
constexpr int kConditionTexts[] = {
    0,                         // TWCC_SUCCESS: the operation text stands alone
    ids::kCondBummer,          // 1
    ids::kCondLowMemory,       // 2
    ids::kCondUnknown,         // 3
    ids::kCondMaxConnections,  // 4
    ids::kCondOperationError,  // 5
    ids::kCondBadCap,          // 6
    ids::kCondDiskWrite,       // 7
    ids::kCondUnknown,         // 8
    ids::kCondBadProtocol,     // 9
    ids::kCondBadValue,        // 10
    ids::kCondSeqError,        // 11
};

}  // namespace

int ConditionTextId(unsigned code) {
  return code < std::size(kConditionTexts) ? kConditionTexts[code] : ids::kCondUnknown;
}

}  // namespace hv
