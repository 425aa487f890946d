// The manager's entry points (TWAIN 2) and the fallbacks of a TWAIN 1.x manager: notifications to
// the application and the memory the application frees.
#include "twain/manager_entry.h"

#include <cstring>

#include "resources/string_ids.h"

namespace hv {

ManagerEntry gManagerEntry = {};

namespace {

// Loaded for the one call only, so a manager that was unloaded meanwhile is never called
// through a stale address.
struct ManagerLibrary {
  HMODULE module = LoadLibraryA("TWAIN_32.DLL");
  ~ManagerLibrary() {
    if (module) FreeLibrary(module);
  }
  ManagerLibrary() = default;
  ManagerLibrary(const ManagerLibrary&) = delete;
  ManagerLibrary& operator=(const ManagerLibrary&) = delete;
};

HGLOBAL ManagerAllocate(size_t size) {
  // The manager counts in 32 bits: a larger block cannot be asked for.
  if (size == 0 || size > UINT32_MAX) return nullptr;
  return static_cast<HGLOBAL>(gManagerEntry.entry.DSM_MemAllocate(TW_UINT32(size)));
}
void ManagerFree(HGLOBAL memory) { gManagerEntry.entry.DSM_MemFree(memory); }
void* ManagerLock(HGLOBAL memory) { return gManagerEntry.entry.DSM_MemLock(memory); }
void ManagerUnlock(HGLOBAL memory) { gManagerEntry.entry.DSM_MemUnlock(memory); }

constexpr BlockAllocator kManagerMemory = {ManagerAllocate, ManagerFree, ManagerLock, ManagerUnlock};

}  // namespace

TW_UINT16 HandleEntryPoint(const OperationRecord& op) {
  if (!op.data) return FailNullData();
  TW_ENTRYPOINT* given = static_cast<TW_ENTRYPOINT*>(op.data);
  switch (op.msg) {
    case MSG_SET: {
      // Only before the open: the manager hands its entry points to a source it has loaded.
      if (gSession.state != kStateClosed) {
        ConditionCode() = TWCC_SEQERROR;
        return TWRC_FAILURE;
      }
      // Size is read first: a shorter record than ours is not read past its end.
      if (given->Size < sizeof(TW_ENTRYPOINT) || !given->DSM_Entry || !given->DSM_MemAllocate ||
          !given->DSM_MemFree || !given->DSM_MemLock || !given->DSM_MemUnlock) {
        ConditionCode() = TWCC_BADVALUE;
        return TWRC_FAILURE;
      }
      memcpy(&gManagerEntry.entry, given, sizeof gManagerEntry.entry);
      gManagerEntry.entry.Size = sizeof(TW_ENTRYPOINT);
      gManagerEntry.given = 1;
      return TWRC_SUCCESS;
    }
    case MSG_GET:
      if (!gManagerEntry.given) {
        ConditionCode() = TWCC_SEQERROR;
        return TWRC_FAILURE;
      }
      if (given->Size < sizeof(TW_ENTRYPOINT)) {
        ConditionCode() = TWCC_BADVALUE;
        return TWRC_FAILURE;
      }
      memcpy(given, &gManagerEntry.entry, sizeof gManagerEntry.entry);
      return TWRC_SUCCESS;
    default:
      ConditionCode() = TWCC_BADPROTOCOL;
      return TWRC_FAILURE;
  }
}

void ForgetManagerEntry() { gManagerEntry = ManagerEntry{}; }

bool SendToManager(TW_UINT16 msg) {
  if (gManagerEntry.given)
    return gManagerEntry.entry.DSM_Entry(&gSession.source, &gSession.app, DG_CONTROL, DAT_NULL,
                                         msg, nullptr) == TWRC_SUCCESS;
  ManagerLibrary manager;
  if (!manager.module) return false;
  // Through a plain function pointer first: FARPROC is another function type.
  auto entry = reinterpret_cast<DSMENTRYPROC>(
      reinterpret_cast<void (*)()>(GetProcAddress(manager.module, "DSM_Entry")));
  if (!entry) return false;
  entry(&gSession.source, &gSession.app, DG_CONTROL, DAT_NULL, msg, nullptr);
  return true;
}

const BlockAllocator* ApplicationMemory() { return gManagerEntry.given ? &kManagerMemory : nullptr; }

}  // namespace hv
