// Not served yet: answers as an unknown message of its DAT does (TWCC_BADPROTOCOL with the
// operation's failure text).
#include "resources/string_ids.h"
#include "twain/handlers.h"

namespace hv {

TW_UINT16 HandleImageInfo(const OperationRecord&) { return FailOperation(ids::kOpGeneralTransfer, TWCC_BADPROTOCOL); }

}  // namespace hv
