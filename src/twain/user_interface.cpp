// Not served yet: answers as an unknown message of its DAT does (TWCC_BADPROTOCOL with the
// operation's failure text).
#include "resources/string_ids.h"
#include "twain/handlers.h"

namespace hv {

TW_UINT16 HandleUserInterface(const OperationRecord&) { return FailOperation(ids::kOpGeneralUserInterface, TWCC_BADPROTOCOL); }

}  // namespace hv
