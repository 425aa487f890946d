// Not served yet: answers as an unknown message of its DAT does (TWCC_BADPROTOCOL with the
// operation's failure text).
#include "resources/string_ids.h"
#include "twain/handlers.h"

namespace hv {

TW_UINT16 HandleSetupMemXfer(const OperationRecord&) { return FailOperation(ids::kOpGeneralSetupMemXfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleSetupFileXfer(const OperationRecord&) { return FailOperation(ids::kOpGeneralSetupFileXfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleXferGroup(const OperationRecord&) { return FailOperation(ids::kOpGeneralXferGroup, TWCC_BADPROTOCOL); }

}  // namespace hv
