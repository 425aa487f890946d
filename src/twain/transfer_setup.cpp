// DAT_SETUPMEMXFER, DAT_SETUPFILEXFER and DAT_XFERGROUP: the buffer sizes of memory transfers,
// the file and format of file transfers, and the one transfer group served.
#include <cstring>

#include "device/scan_job.h"
#include "resources/string_ids.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/transfer_setup.h"

namespace hv {

FileSetup gFileSetup = {TWFF_BMP, "TWAIN.TMP"};

namespace {

// Announced as the most and the preferred size of a memory-transfer buffer.
constexpr TW_UINT32 kMaxMemBuffer = 65535, kPreferredMemBuffer = 65000;

bool SourceOpen() {
  return gSession.state == kStateOpen || gSession.state == kStateEnabled ||
         gSession.state == kStateXferReady;
}

bool IsQuery(TW_UINT16 msg) {
  return msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT;
}

// The application's name may fill all 256 bytes without a terminator; at most 255 are taken.
void TakeFileName(const TW_SETUPFILEXFER& setup) {
  size_t n = strnlen(setup.FileName, kXferFileNameSize - 1);
  memcpy(gFileSetup.name, setup.FileName, n);
  gFileSetup.name[n] = 0;
}

}  // namespace

TW_UINT16 HandleSetupMemXfer(const OperationRecord& op) {
  if (!SourceOpen()) return FailOperation(ids::kOpGeneralSetupMemXfer, TWCC_SEQERROR);
  if (IsQuery(op.msg)) {
    if (!op.data) return FailNullData();
    auto* setup = static_cast<TW_SETUPMEMXFER*>(op.data);
    // Two rows, each padded to 4 bytes.
    setup->MinBufSize = (TW_UINT32(gScanJob.geometry.imageRowBytes) + 3) / 4 * 8;
    setup->MaxBufSize = kMaxMemBuffer;
    setup->Preferred = kPreferredMemBuffer;
    return TWRC_SUCCESS;
  }
  if (op.msg == MSG_SET || op.msg == MSG_RESET) return TWRC_SUCCESS;
  return FailOperation(ids::kOpGeneralSetupMemXfer, TWCC_BADPROTOCOL);
}

TW_UINT16 HandleSetupFileXfer(const OperationRecord& op) {
  if (!SourceOpen()) return FailOperation(ids::kOpGeneralSetupFileXfer, TWCC_SEQERROR);
  auto* setup = static_cast<TW_SETUPFILEXFER*>(op.data);
  switch (op.msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
      // What the next file transfer writes; asking changes nothing.
      if (!setup) return FailNullData();
      setup->Format = gFileSetup.format;
      memcpy(setup->FileName, gFileSetup.name, kXferFileNameSize);
      return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
      if (!setup) return FailNullData();
      setup->Format = TWFF_BMP;
      return TWRC_SUCCESS;
    case MSG_SET:
    case MSG_RESET:
      if (!setup) return FailNullData();
      // A refused format is kept, so that the next file transfer fails rather than silently
      // writing another format than the application asked for.
      gFileSetup.format = setup->Format;
      if (gFileSetup.format != TWFF_TIFF && gFileSetup.format != TWFF_BMP) {
        ConditionCode() = TWCC_BUMMER;
        return TWRC_FAILURE;
      }
      TakeFileName(*setup);
      return TWRC_SUCCESS;
    default:
      return FailOperation(ids::kOpGeneralSetupFileXfer, TWCC_BADPROTOCOL);
  }
}

TW_UINT16 HandleXferGroup(const OperationRecord& op) {
  if (!SourceOpen()) return FailOperation(ids::kOpGeneralXferGroup, TWCC_SEQERROR);
  switch (op.msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_RESET:
      if (!op.data) return FailNullData();
      *static_cast<TW_UINT32*>(op.data) = DG_IMAGE;
      return TWRC_SUCCESS;
    case MSG_SET:
      return TWRC_SUCCESS;
    default:
      return FailOperation(ids::kOpGeneralXferGroup, TWCC_BADPROTOCOL);
  }
}

}  // namespace hv
