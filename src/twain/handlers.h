// The operation handlers that the dispatch tables of DS_Entry route to.
#pragma once
#include "twain/session.h"

namespace hv {

// MSG_CLOSEDS out of sequence fails, yet still closes the channel and frees the language module.
TW_UINT16 HandleIdentity(const OperationRecord& op);
TW_UINT16 HandleUserInterface(const OperationRecord& op);
TW_UINT16 HandleCapability(const OperationRecord& op);
TW_UINT16 HandleStatus(const OperationRecord& op);
// Takes the condition code from the caller's record, not the session, so it must be filled in
// beforehand.
TW_UINT16 HandleStatusUtf8(const OperationRecord& op);
TW_UINT16 HandlePendingXfers(const OperationRecord& op);
TW_UINT16 HandleSetupMemXfer(const OperationRecord& op);
TW_UINT16 HandleSetupFileXfer(const OperationRecord& op);
TW_UINT16 HandleXferGroup(const OperationRecord& op);
// Even MSG_GET gets TWCC_SEQERROR unless the state is kStateOpen.
TW_UINT16 HandleCustomDsData(const OperationRecord& op);
TW_UINT16 HandleImageInfo(const OperationRecord& op);
TW_UINT16 HandleImageLayout(const OperationRecord& op);
// Counted as under way, like the native and file transfers: MSG_DISABLEDS and MSG_CLOSEDS fail
// until it returns.
TW_UINT16 HandleImageMemXfer(const OperationRecord& op);
TW_UINT16 HandleImageNativeXfer(const OperationRecord& op);
TW_UINT16 HandleImageFileXfer(const OperationRecord& op);

}  // namespace hv
