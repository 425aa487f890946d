// Operations the source lists in its dispatch tables but does not serve yet: each answers as an
// unknown message of its DAT does (TWCC_BADPROTOCOL with the operation's own failure text).
// A handler leaves this file when its operation is served.
#include "resources/string_ids.h"
#include "twain/handlers.h"

namespace hv {

TW_UINT16 HandleUserInterface(const OperationRecord&) { return FailOperation(ids::kOpGeneralUserInterface, TWCC_BADPROTOCOL); }
TW_UINT16 HandleCapability(const OperationRecord&) { return FailOperation(ids::kOpGeneralCaps, TWCC_BADPROTOCOL); }
TW_UINT16 HandlePendingXfers(const OperationRecord&) { return FailOperation(ids::kOpGeneralPendingXfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleSetupMemXfer(const OperationRecord&) { return FailOperation(ids::kOpGeneralSetupMemXfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleSetupFileXfer(const OperationRecord&) { return FailOperation(ids::kOpGeneralSetupFileXfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleXferGroup(const OperationRecord&) { return FailOperation(ids::kOpGeneralXferGroup, TWCC_BADPROTOCOL); }
TW_UINT16 HandleImageInfo(const OperationRecord&) { return FailOperation(ids::kOpGeneralTransfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleImageLayout(const OperationRecord&) { return FailOperation(ids::kOpGeneralImageInfo, TWCC_BADPROTOCOL); }
TW_UINT16 HandleImageMemXfer(const OperationRecord&) { return FailOperation(ids::kOpGeneralImageMemXfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleImageNativeXfer(const OperationRecord&) { return FailOperation(ids::kOpGeneralImageNativeXfer, TWCC_BADPROTOCOL); }
TW_UINT16 HandleImageFileXfer(const OperationRecord&) { return FailOperation(ids::kOpGeneralImageFileXfer, TWCC_BADPROTOCOL); }

}  // namespace hv
