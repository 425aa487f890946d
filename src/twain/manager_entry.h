// The way back to the application: the entry points a TWAIN 2 manager gives with
// DG_CONTROL / DAT_ENTRYPOINT / MSG_SET (its DSM_Entry and memory functions), else those of a
// TWAIN 1.x manager (the DSM_Entry of "TWAIN_32.DLL", GlobalAlloc).
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/global_block.h"
#include "twain/session.h"
#include "twain/twain_types.h"

namespace hv {

// What the manager handed over; owned by this file's functions. Cleared at the close, since the
// manager hands them again before each open and may be gone after the close.
struct ManagerEntry {
  TW_ENTRYPOINT entry;
  int32_t given;  // 1 once DAT_ENTRYPOINT MSG_SET gave a usable set
};
extern ManagerEntry gManagerEntry;

// DG_CONTROL / DAT_ENTRYPOINT: MSG_SET keeps the manager's entry points (the DSM_Entry and all
// four memory functions, or it is refused with TWCC_BADVALUE and nothing changes); MSG_GET
// gives back what was kept.
TW_UINT16 HandleEntryPoint(const OperationRecord& op);

// Forgets the manager's entry points.
void ForgetManagerEntry();

// Sends a notification (DG_CONTROL / DAT_NULL / msg) from the source to the application through
// the manager that opened it: the given DSM_Entry, else that of "TWAIN_32.DLL" (loaded for the
// call only). False when no manager could be reached.
bool SendToManager(TW_UINT16 msg);

// The allocator of what the application frees (capability containers, the native DIB): the
// manager's memory functions once given, else null (GlobalAlloc).
const BlockAllocator* ApplicationMemory();

}  // namespace hv
