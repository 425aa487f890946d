// DAT_SETUPMEMXFER, DAT_SETUPFILEXFER and DAT_XFERGROUP: the announced buffer sizes, the file
// target the file transfer reads, the transfer group, and their refusals.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/scan_job.h"
#include "message_catcher.h"
#include "source_session.h"
#include "twain/capability.h"
#include "twain/session.h"
#include "twain/transfer_setup.h"

using namespace hv;
using hvtest::MessageCatcher;
using hvtest::SourceLibrary;

namespace {

constexpr char kSeqError[] = "DG DAT MSG is out of expected sequence.";
constexpr char kBadProtocol[] = "Bad protocol error.";

struct SetupOp {
  TW_UINT16 dat;
  const char* text;
};
constexpr SetupOp kSetupOps[] = {
    {DAT_SETUPMEMXFER, "General failure in response to DAT_SETUPMEMXFER, not supported.  "},
    {DAT_SETUPFILEXFER, "General failure in response to DAT_SETUPFILEXFER, not supported.  "},
    {DAT_XFERGROUP, "General failure in response to DAT_XFERGROUP, not supported.  "},
};

// The state is tested before the message, so even an unknown message is out of sequence.
TEST(TransferSetup, OutOfSequenceBeforeAnOpen) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  for (const SetupOp& op : kSetupOps) {
    for (TW_UINT16 msg : {MSG_GET, TW_UINT16(0x999)}) {
      MessageCatcher catcher;
      alignas(8) uint8_t data[300] = {};
      EXPECT_EQ(lib.Call(&app, DG_CONTROL, op.dat, msg, data), TWRC_FAILURE);
      EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
      ASSERT_EQ(catcher.boxes.size(), 1u) << op.dat;
      EXPECT_EQ(catcher.boxes[0].text, std::string(op.text) + kSeqError);
    }
  }
}

// ---- In-process: the job record and the capability values they read. ----

TEST(TransferSetupInProcess, UnknownMessagesInAnOpenStateAreBadProtocol) {
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  gSession.state = kStateOpen;
  for (const SetupOp& op : kSetupOps) {
    MessageCatcher catcher;
    alignas(8) uint8_t data[300] = {};
    EXPECT_EQ(src.Call(&app, DG_CONTROL, op.dat, MSG_QUERYSUPPORT, data), TWRC_FAILURE);
    EXPECT_EQ(src.Status(&app), TWCC_BADPROTOCOL);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, std::string(op.text) + kBadProtocol);
  }
}

TEST(TransferSetupInProcess, MemoryBuffersForTheJob) {
  struct RowCase {
    uint16_t rowBytes;
    TW_UINT32 minBuf;
  };
  // 2480 colour pixels: 7440 bytes a row, two rows; an odd grey row is padded to 4 first.
  const RowCase rows[] = {{7440, 14880}, {2481, 4968}, {0, 0}, {65535, 131072}};
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  for (int32_t state : {kStateOpen, kStateEnabled, kStateXferReady}) {
    gSession.state = state;
    for (const RowCase& r : rows) {
      gScanJob.geometry.imageRowBytes = r.rowBytes;
      for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
        TW_SETUPMEMXFER setup = {1, 2, 3};
        ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPMEMXFER, msg, &setup), TWRC_SUCCESS);
        EXPECT_EQ(setup.MinBufSize, r.minBuf) << r.rowBytes;
        EXPECT_EQ(setup.MaxBufSize, 65535u);
        EXPECT_EQ(setup.Preferred, 65000u);
      }
    }
  }
  // The application cannot change them.
  gScanJob.geometry.imageRowBytes = 7440;
  for (TW_UINT16 msg : {MSG_SET, MSG_RESET}) {
    TW_SETUPMEMXFER setup = {10, 20, 30};
    EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPMEMXFER, msg, &setup), TWRC_SUCCESS);
    EXPECT_EQ(setup.MinBufSize, 10u);
  }
  TW_SETUPMEMXFER setup = {};
  ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(setup.MinBufSize, 14880u);
  EXPECT_EQ(gScanJob.geometry.imageRowBytes, 7440);
}

TW_SETUPFILEXFER FileSetup(const char* name, TW_UINT16 format) {
  TW_SETUPFILEXFER s;
  memset(&s, 'Q', sizeof s);
  if (name) strcpy(s.FileName, name);
  s.Format = format;
  s.VRefNum = 0x5555;
  return s;
}

TW_UINT16 SetFileFormatCap(const hvtest::InProcess& src, TW_IDENTITY* app, TW_UINT16 format) {
  HGLOBAL h = GlobalAlloc(GHND, 6);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  p[0] = uint8_t(TWTY_UINT16);
  p[2] = uint8_t(format);
  GlobalUnlock(h);
  TW_CAPABILITY cap = {ICAP_IMAGEFILEFORMAT, TWON_ONEVALUE, h};
  TW_UINT16 rc = src.Call(app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
  GlobalFree(h);
  return rc;
}

// MSG_GET and MSG_GETCURRENT say where and how the next file transfer writes, and change
// nothing: "TWAIN.TMP" is that name only while the application has named no file.
TEST(TransferSetupInProcess, GetReportsTheNextTargetAndChangesNothing) {
  MessageCatcher catcher;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  gSession.state = kStateXferReady;
  // At load the target is ICAP_IMAGEFILEFORMAT's BMP.
  EXPECT_EQ(gFileSetup.format, 2);
  EXPECT_EQ(gCapability.fileFormat, 2);
  EXPECT_STREQ(gFileSetup.name, "TWAIN.TMP");
  auto get = [&](TW_UINT16 msg) {
    TW_SETUPFILEXFER s = FileSetup(nullptr, 9);
    EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPFILEXFER, msg, &s), TWRC_SUCCESS) << msg;
    EXPECT_EQ(s.VRefNum, 0x5555);
    return s;
  };
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT}) {
    TW_SETUPFILEXFER s = get(msg);
    EXPECT_STREQ(s.FileName, "TWAIN.TMP");
    EXPECT_EQ(s.Format, 2);
  }

  TW_SETUPFILEXFER named = FileSetup("C:\\scans\\page.bmp", 2);
  ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &named), TWRC_SUCCESS);
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GET}) {
    TW_SETUPFILEXFER s = get(msg);
    EXPECT_STREQ(s.FileName, "C:\\scans\\page.bmp") << msg;
    EXPECT_EQ(s.Format, 2) << msg;
    EXPECT_STREQ(gFileSetup.name, "C:\\scans\\page.bmp");
    EXPECT_EQ(gFileSetup.format, 2);
  }

  // The default is BMP; it names no file and changes nothing either.
  TW_SETUPFILEXFER tiff = FileSetup("C:\\scans\\page.tif", 0);
  ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &tiff), TWRC_SUCCESS);
  TW_SETUPFILEXFER d = get(MSG_GETDEFAULT);
  EXPECT_EQ(d.Format, 2);
  EXPECT_EQ(d.FileName[0], 'Q');
  EXPECT_EQ(gFileSetup.format, 0);
  EXPECT_STREQ(get(MSG_GET).FileName, "C:\\scans\\page.tif");
  EXPECT_EQ(get(MSG_GET).Format, 0);

  // ICAP_IMAGEFILEFORMAT chooses the same format: the report and the next transfer follow it,
  // and the name stays. Capabilities are negotiated before a transfer is ready.
  gSession.state = kStateOpen;
  ASSERT_EQ(SetFileFormatCap(src, &app, 2), TWRC_SUCCESS);
  TW_SETUPFILEXFER after = get(MSG_GETCURRENT);
  EXPECT_EQ(after.Format, 2);
  EXPECT_EQ(gFileSetup.format, 2);
  EXPECT_STREQ(after.FileName, "C:\\scans\\page.tif");
  EXPECT_TRUE(catcher.boxes.empty());
}

TEST(TransferSetupInProcess, SetChoosesTheFileAndRefusesOtherFormats) {
  MessageCatcher catcher;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  gSession.state = kStateOpen;
  for (TW_UINT16 msg : {MSG_SET, MSG_RESET}) {
    TW_SETUPFILEXFER s = FileSetup("C:\\scans\\page.bmp", 2);
    ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPFILEXFER, msg, &s), TWRC_SUCCESS);
    EXPECT_STREQ(gFileSetup.name, "C:\\scans\\page.bmp");
    EXPECT_EQ(gFileSetup.format, 2);
  }
  // Format 4 is refused quietly, the name stays, the refused format is kept for the transfer.
  TW_SETUPFILEXFER bad = FileSetup("C:\\other.jpg", 4);
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &bad), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BUMMER);
  EXPECT_EQ(gFileSetup.format, 4);
  EXPECT_STREQ(gFileSetup.name, "C:\\scans\\page.bmp");
  EXPECT_TRUE(catcher.boxes.empty());

  // A name that fills all 256 bytes with no terminator is cut to 255 characters.
  TW_SETUPFILEXFER full = FileSetup(nullptr, 0);
  memset(full.FileName, 'n', sizeof full.FileName);
  ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &full), TWRC_SUCCESS);
  EXPECT_EQ(strlen(gFileSetup.name), 255u);
  EXPECT_EQ(gFileSetup.format, 0);
}

TEST(TransferSetupInProcess, TransferGroupIsTheImageGroup) {
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  gSession.state = kStateEnabled;
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET}) {
    TW_UINT32 group = 0xFFFFFFFFu;
    ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_XFERGROUP, msg, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, 2u) << msg;
  }
  TW_UINT32 group = 77;
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_XFERGROUP, MSG_SET, &group), TWRC_SUCCESS);
  EXPECT_EQ(group, 77u);
}

TEST(TransferSetupInProcess, NullDataIsRefusedWithoutAMessage) {
  MessageCatcher catcher;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  gSession.state = kStateOpen;
  for (const SetupOp& op : kSetupOps) {
    EXPECT_EQ(src.Call(&app, DG_CONTROL, op.dat, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
  }
  EXPECT_TRUE(catcher.boxes.empty());
}

}  // namespace
