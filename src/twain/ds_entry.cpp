// DS_Entry: the one protocol entry of the source. Screens the caller, serves MSG_PROCESSEVENT
// for the modeless dialogs, routes every other operation through the two dispatch tables, and
// traces each call to the debug output.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "common/global_block.h"
#include "device/transport.h"
#include "resources/string_ids.h"
#include "settings/environment.h"
#include "transfer/memory_xfer.h"
#include "twain/failure_text.h"
#include "twain/entry_trace.h"
#include "twain/handlers.h"
#include "twain/manager_entry.h"
#include "twain/session.h"

namespace hv {
namespace {

struct DispatchEntry {
  TW_UINT16 dat;
  OperationHandler handler;
};

// Searched from the front; the null handler ends the table.
constexpr DispatchEntry kControlTable[] = {
    {DAT_IDENTITY, HandleIdentity},
    {DAT_USERINTERFACE, HandleUserInterface},
    {DAT_CAPABILITY, HandleCapability},
    {DAT_STATUS, HandleStatus},
    {DAT_STATUSUTF8, HandleStatusUtf8},
    {DAT_PENDINGXFERS, HandlePendingXfers},
    {DAT_SETUPMEMXFER, HandleSetupMemXfer},
    {DAT_SETUPFILEXFER, HandleSetupFileXfer},
    {DAT_XFERGROUP, HandleXferGroup},
    {DAT_ENTRYPOINT, HandleEntryPoint},
    {DAT_CUSTOMDSDATA, HandleCustomDsData},
    {0, nullptr},
};

constexpr DispatchEntry kImageTable[] = {
    {DAT_IMAGEINFO, HandleImageInfo},
    {DAT_IMAGELAYOUT, HandleImageLayout},
    {DAT_IMAGEMEMXFER, HandleImageMemXfer},
    {DAT_IMAGENATIVEXFER, HandleImageNativeXfer},
    {DAT_IMAGEFILEXFER, HandleImageFileXfer},
    {0, nullptr},
};

TW_UINT16 Dispatch(const DispatchEntry* table, const OperationRecord& op) {
  for (const DispatchEntry* e = table; e->handler; ++e)
    if (e->dat == op.dat) return e->handler(op);
  ConditionCode() = TWCC_BADPROTOCOL;
  return TWRC_FAILURE;
}

// A dialog made from the source's templates: the About box, the push-scan and progress dialogs,
// a tool or the search and I/O dialogs when they run modeless. The application's own dialogs
// come from its own module.
bool IsSourceDialogWindow(HWND w) {
  char name[8] = "";
  if (!w || !GetClassNameA(w, name, int(sizeof name)) || lstrcmpA(name, "#32770") != 0) return false;
  const HINSTANCE from = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE));
  return from && (from == TextModule() || from == gEnvironment.sourceModule);
}

// The lowest 64 KiB of the address space are never mapped on Windows: a message pointer there
// (a careless application's null, or a small number where a pointer belongs) cannot be a message
// of the dialogs', and IsDialogMessage would read through it.
constexpr uintptr_t kLowestMappedAddress = 0x10000;

TW_UINT16 ProcessEvent(TW_EVENT* event) {
  if (!event) return FailNullData();
  if (reinterpret_cast<uintptr_t>(event->pEvent) < kLowestMappedAddress) return TWRC_NOTDSEVENT;
  MSG* msg = static_cast<MSG*>(event->pEvent);
  TW_UINT16 result = TWRC_NOTDSEVENT;
  // A hit on a scan dialog still lets the preview have its look; a hit on the preview ends it.
  const HWND dialogs[] = {gDialogs.autoScan, gDialogs.manualScan, gDialogs.preview};
  for (int i = 0; i < 3; ++i) {
    if (!dialogs[i] || !IsDialogMessageA(dialogs[i], msg)) continue;
    event->TWMessage = MSG_NULL;
    result = TWRC_DSEVENT;
    if (i == 2) break;
  }
  if (result == TWRC_DSEVENT) return result;
  // Every other modeless window of the source gets its dialog keys too (Enter, Esc, Tab).
  const HWND root = msg->hwnd ? GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
  for (HWND d : dialogs)
    if (root == d) return result;
  if (IsSourceDialogWindow(root) && IsDialogMessageA(root, msg)) {
    event->TWMessage = MSG_NULL;
    result = TWRC_DSEVENT;
  }
  return result;
}

}  // namespace

TW_UINT16 HandleStatus(const OperationRecord& op) {
  if (op.msg != MSG_GET) return FailOperation(ids::kOpGeneralStatus, TWCC_BADPROTOCOL);
  if (!op.data) return FailNullData();
  *static_cast<TW_STATUS*>(op.data) = gSession.status;
  return TWRC_SUCCESS;
}

// DAT_STATUSUTF8: the text of the condition code the application passes, in UTF-8 (our texts
// are plain ASCII), in a block the application frees; an empty text for success.
TW_UINT16 HandleStatusUtf8(const OperationRecord& op) {
  if (op.msg != MSG_GET) {
    ConditionCode() = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
  }
  if (!op.data) return FailNullData();
  auto* status = static_cast<TW_STATUSUTF8*>(op.data);
  char text[kFailureTextSize] = "";
  if (int id = ConditionTextId(status->Status.ConditionCode))
    if (LoadStringA(TextModule(), UINT(id), text, int(sizeof text)) <= 0) text[0] = 0;
  const size_t size = strlen(text) + 1;
  GlobalBlock block;
  if (!block.Alloc(size, ApplicationMemory())) {
    ConditionCode() = TWCC_LOWMEMORY;
    return TWRC_FAILURE;
  }
  memcpy(block.data, text, size);
  status->Size = TW_UINT32(size);
  status->UTF8string = block.Release();
  return TWRC_SUCCESS;
}

namespace {

// Transfer calls under way. A transfer runs inside the application's call for as long as the
// page takes, and the application may call again meanwhile (from another thread, or from a
// message the transfer's progress window lets through).
std::atomic<int> transfersUnderWay{0};

bool IsTransfer(TW_UINT32 dg, TW_UINT16 dat) {
  return dg == DG_IMAGE && (dat == DAT_IMAGENATIVEXFER || dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGEFILEXFER);
}

struct TransferCall {
  bool counted;
  explicit TransferCall(bool transfer) : counted(transfer) {
    if (counted) ++transfersUnderWay;
  }
  ~TransferCall() {
    if (counted) --transfersUnderWay;
  }
  TransferCall(const TransferCall&) = delete;
  TransferCall& operator=(const TransferCall&) = delete;
};

TW_UINT16 Serve(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  // One application at a time: anyone else is told the call was not for us, and nothing moves.
  if (gSession.app.Id != 0 && (!origin || origin->Id != gSession.app.Id)) return TWRC_NOTDSEVENT;

  if (msg == MSG_PROCESSEVENT) return ProcessEvent(static_cast<TW_EVENT*>(data));

  // Taking the dialogs and the device away under a page being transferred would fail it: the
  // disable and the close are out of sequence until the transfer call returns. Without a box:
  // the user is watching the scan, and the mistake is the application's.
  if (dg == DG_CONTROL && ((dat == DAT_USERINTERFACE && msg == MSG_DISABLEDS) ||
                           (dat == DAT_IDENTITY && msg == MSG_CLOSEDS)) &&
      transfersUnderWay > 0) {
    ConditionCode() = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  const TransferCall transfer(IsTransfer(dg, dat));

  // Asking for the status, or its text, keeps the condition code for the next ask.
  if (!(dg == DG_CONTROL && (dat == DAT_STATUS || dat == DAT_STATUSUTF8))) ConditionCode() = TWCC_SUCCESS;

  const OperationRecord op{origin, dg, dat, msg, data};
  if (dg == DG_CONTROL) return Dispatch(kControlTable, op);
  if (dg == DG_IMAGE) return Dispatch(kImageTable, op);
  ConditionCode() = TWCC_BADPROTOCOL;
  return TWRC_FAILURE;
}

// While the source is enabled the application passes every window message of its loop through
// MSG_PROCESSEVENT; a line for each would bury the operations and cost a system call per
// message. So a run of them is traced by its first call only, which still shows that events flow.
bool eventRunTraced = false;

// Calls of the application under way, nested ones included.
std::atomic<int> callsUnderWay{0};

// Whenever the application has control back the channel is parked or closed: an open one
// waits for the next call of the page or batch, and lets the device go by itself once idle.
// A memory image in the middle of its strips holds the device between the calls.
void ParkChannelForApplication() {
  if (ScannerChannelOpen() && !MemoryImageUnderway()) ParkScanner();
}

// One line per call through OutputDebugStringA, always on: a debugger or a debug-output viewer
// shows it (under Wine, WINEDEBUG=+debugstr). It names the triplet, the capability and the
// application, never the data of an operation.
void TraceCall(const EntryTraceCall& call) {
  if (call.msg == MSG_PROCESSEVENT) {
    if (eventRunTraced) return;
    eventRunTraced = true;
  } else {
    eventRunTraced = false;
  }
  char line[kEntryTraceSize];
  if (FormatEntryTrace(call, line) > 0) OutputDebugStringA(line);
}

}  // namespace
}  // namespace hv

extern "C" hv::TW_UINT16 WINAPI DS_Entry(hv::TW_IDENTITY* origin,
                                                               hv::TW_UINT32 dg,
                                                               hv::TW_UINT16 dat,
                                                               hv::TW_UINT16 msg,
                                                               hv::TW_MEMREF data) {
  using namespace hv;
  EntryTraceCall call;
  call.dg = dg;
  call.dat = dat;
  call.msg = msg;
  // Read before the handler runs, as the application passed them.
  if (dat == DAT_CAPABILITY && msg != MSG_PROCESSEVENT && data) {
    call.hasCap = true;
    call.cap = static_cast<const TW_CAPABILITY*>(data)->Cap;
  }
  if (dat == DAT_IDENTITY && msg == MSG_OPENDS && origin) call.appName = origin->ProductName;
  ++callsUnderWay;
  call.rc = Serve(origin, dg, dat, msg, data);
  if (--callsUnderWay == 0) ParkChannelForApplication();
  call.cc = ConditionCode();
  TraceCall(call);
  return call.rc;
}
