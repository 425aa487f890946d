// Operations out of their state, as a careless or hostile application sends them straight into
// DS_Entry of the real library: refused with TWCC_SEQERROR before anything is scanned or changed,
// and an image under way goes on as if they had not come.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_dsm/fake_manager.h"
#include "message_catcher.h"
#include "source_session.h"
#include "twain/capability.h"
#include "twain/twain_types.h"
#include "transfer/memory_xfer.h"

using namespace hv;
using hvtest::MessageCatcher;
using hvtest::PrivateTemp;
using hvtest::SimProcess;
using hvtest::SourceLibrary;

namespace {

std::string SequenceBox(const char* operation) {
  return std::string("General failure in response to ") + operation +
         ".  DG DAT MSG is out of expected sequence.";
}

// One application on the real library, with a simulator of its own and the manager stand-in.
struct SequenceTest : ::testing::Test {
  PrivateTemp tmp;
  SimProcess sim;
  hvtest::FakeManager manager;
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;

  void SetUp() override {
    ASSERT_TRUE(sim.ready);
    hvtest::WriteSettings(tmp, sim.addressValue);
  }

  TW_UINT16 Status() { return lib.Status(&app); }

  TW_UINT16 SetOne(TW_UINT16 capId, TW_UINT16 type, TW_UINT32 item) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    one->Item = item;
    GlobalUnlock(h);
    TW_CAPABILITY c = {capId, TWON_ONEVALUE, h};
    const TW_UINT16 rc = lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    GlobalFree(h);
    return rc;
  }
  TW_UINT16 SetFrame(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    TW_IMAGELAYOUT layout = {};
    layout.Frame = {{left, 0}, {top, 0}, {right, 0}, {bottom, 0}};
    return lib.Call(&app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
  }
  // A small grey page: 2 x 1 in at 150 dpi, 300 x 150 pixels; and the transfer file.
  void NegotiateSmallGreyPage() {
    SetUpFile();
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 150), TWRC_SUCCESS);
    ASSERT_EQ(SetFrame(1, 1, 3, 2), TWRC_SUCCESS);
  }
  TW_UINT16 ImageInfo(TW_IMAGEINFO* info) { return lib.Call(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info); }

  // One strip into the caller's buffer (application-owned pointer).
  TW_UINT16 Strip(TW_IMAGEMEMXFER* x, std::vector<uint8_t>& buffer) {
    *x = {};
    x->Memory = {TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
    return lib.Call(&app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, x);
  }
  TW_UINT16 Native() {
    TW_MEMREF dib = nullptr;
    const TW_UINT16 rc = lib.Call(&app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (dib) GlobalFree(static_cast<HGLOBAL>(dib));
    return rc;
  }
  // The file of the file transfers, named while the source is open.
  void SetUpFile() {
    TW_SETUPFILEXFER setup = {};
    const std::string path = tmp.Path("page.bmp");
    strncpy(setup.FileName, path.c_str(), sizeof setup.FileName - 1);
    setup.Format = TWFF_BMP;
    ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
  }
  TW_UINT16 File() { return lib.Call(&app, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr); }
  bool FileWritten() const { return GetFileAttributesA(tmp.Path("page.bmp").c_str()) != INVALID_FILE_ATTRIBUTES; }
  TW_UINT16 Pending(TW_UINT16 msg, TW_UINT16* count = nullptr) {
    TW_PENDINGXFERS p = {0xEEEE, 0};
    const TW_UINT16 rc = lib.Call(&app, DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
    if (count) *count = p.Count;
    return rc;
  }
  size_t ScansStarted() const {
    hvtest::WaitForLines(sim, "CMD_GET_CONDITION");
    return hvtest::CountLines(sim.LogLines(), "CMD_START_SCAN");
  }

  // The whole image by memory transfer, strip by strip with a buffer of `bytes`; each strip must
  // start where the last one ended.
  std::vector<uint8_t> WholeMemoryImage(size_t bytes, uint32_t firstRow = 0) {
    std::vector<uint8_t> image, buffer(bytes);
    uint32_t next = firstRow;
    for (int call = 0; call < 1000; ++call) {
      TW_IMAGEMEMXFER x;
      const TW_UINT16 rc = Strip(&x, buffer);
      EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << "call " << call << " rc " << rc;
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
      EXPECT_EQ(x.YOffset, next) << "call " << call;
      next = x.YOffset + x.Rows;
      image.insert(image.end(), buffer.begin(), buffer.begin() + x.BytesWritten);
      if (rc == TWRC_XFERDONE) break;
    }
    return image;
  }
};

struct OutOfState {
  const char* name;
  TW_UINT16 (*call)(SequenceTest&);
  const char* box;  // the operation named in the sequence message
};

const OutOfState kTransfers[] = {
    {"memory", [](SequenceTest& t) { std::vector<uint8_t> b(8192); TW_IMAGEMEMXFER x; return t.Strip(&x, b); },
     "DAT_IMAGEMEMXFER"},
    {"native", [](SequenceTest& t) { return t.Native(); }, "DAT_IMAGENATIVEXFER"},
    {"file", [](SequenceTest& t) { return t.File(); }, "DAT_IMAGEFILEXFER"},
    {"endxfer", [](SequenceTest& t) { return t.Pending(MSG_ENDXFER); }, "DAT_PENDINGXFER"},
    {"reset", [](SequenceTest& t) { return t.Pending(MSG_RESET); }, "DAT_PENDINGXFER"},
};

// Each refused with TWCC_SEQERROR and its one sequence message, and no scan started.
void ExpectAllRefused(SequenceTest& t, const char* when) {
  for (const OutOfState& c : kTransfers) {
    SCOPED_TRACE(std::string(c.name) + " " + when);
    t.catcher.boxes.clear();
    EXPECT_EQ(c.call(t), TWRC_FAILURE);
    EXPECT_EQ(t.Status(), TWCC_SEQERROR);
    ASSERT_EQ(t.catcher.boxes.size(), 1u);
    EXPECT_EQ(t.catcher.boxes[0].text, SequenceBox(c.box));
  }
  EXPECT_EQ(t.ScansStarted(), 0u) << when;
  EXPECT_FALSE(t.FileWritten()) << when;
}

TEST_F(SequenceTest, TransfersBeforeTheEnableAndAfterTheCloseAreRefused) {
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  NegotiateSmallGreyPage();
  ExpectAllRefused(*this, "in state 4");
  ASSERT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  ExpectAllRefused(*this, "after the close");
}

TEST_F(SequenceTest, NoTransferAfterTheLastPageWasEnded) {
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  NegotiateSmallGreyPage();
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  ASSERT_EQ(Native(), TWRC_XFERDONE);
  TW_UINT16 count = 0xEEEE;
  ASSERT_EQ(Pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
  ASSERT_EQ(count, 0);
  ASSERT_TRUE(catcher.boxes.empty());
  // State 5: nothing is pending, so no transfer and no end of one.
  for (const OutOfState& c : kTransfers) {
    SCOPED_TRACE(c.name);
    catcher.boxes.clear();
    EXPECT_EQ(c.call(*this), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, SequenceBox(c.box));
  }
  EXPECT_EQ(ScansStarted(), 1u);
  EXPECT_FALSE(FileWritten());
  catcher.boxes.clear();
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  // Enabled again, the next page comes.
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(Native(), TWRC_XFERDONE);
  EXPECT_EQ(Pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
}

// A native or file transfer while a memory image is under way is refused, and the image goes on
// from the row it had reached, byte for byte the image an uninterrupted transfer gives.
TEST_F(SequenceTest, OtherTransfersInTheMiddleOfAMemoryImageAreRefused) {
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  NegotiateSmallGreyPage();
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  TW_IMAGEINFO info = {};
  ASSERT_EQ(ImageInfo(&info), TWRC_SUCCESS);
  ASSERT_EQ(info.ImageWidth, 300);
  ASSERT_EQ(info.ImageLength, 150);
  const size_t bytes = 300 * 10;  // ten rows a strip

  std::vector<uint8_t> buffer(bytes);
  TW_IMAGEMEMXFER x;
  ASSERT_EQ(Strip(&x, buffer), TWRC_SUCCESS);
  ASSERT_EQ(x.Rows, 10u);
  EXPECT_EQ(Status(), TWCC_SUCCESS) << "a strip that was delivered is no failure";
  std::vector<uint8_t> interrupted(buffer.begin(), buffer.begin() + x.BytesWritten);

  for (const char* which : {"native", "file"}) {
    SCOPED_TRACE(which);
    catcher.boxes.clear();
    const bool native = std::string(which) == "native";
    EXPECT_EQ(native ? Native() : File(), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, SequenceBox(native ? "DAT_IMAGENATIVEXFER" : "DAT_IMAGEFILEXFER"));
  }
  catcher.boxes.clear();
  const std::vector<uint8_t> rest = WholeMemoryImage(bytes, 10);
  interrupted.insert(interrupted.end(), rest.begin(), rest.end());
  EXPECT_EQ(interrupted.size(), size_t(300 * 150));
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  TW_UINT16 count = 0xEEEE;
  EXPECT_EQ(Pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ScansStarted(), 1u);
  EXPECT_FALSE(FileWritten());

  // The same page again, uninterrupted.
  ASSERT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  const std::vector<uint8_t> whole = WholeMemoryImage(bytes);
  EXPECT_TRUE(interrupted == whole) << "the interrupted image differs from the whole one";
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
}

// Once a transfer is ready (state 6) and while its image is under way (7), what the image is
// made of no longer changes: the image is what DAT_IMAGEINFO said.
TEST_F(SequenceTest, NoNegotiationOnceATransferIsReady) {
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  NegotiateSmallGreyPage();
  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  auto expectRefused = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 300), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    EXPECT_EQ(SetFrame(0, 0, 4, 1), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    TW_IMAGELAYOUT layout = {};
    EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    TW_CAPABILITY reset = {ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    if (reset.hContainer) GlobalFree(reset.hContainer);
    // Asking is still fine.
    TW_CAPABILITY get = {ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &get), TWRC_SUCCESS);
    if (get.hContainer) {
      auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(get.hContainer));
      EXPECT_EQ(one->Item, TW_UINT32(TWPT_GRAY));
      GlobalUnlock(get.hContainer);
      GlobalFree(get.hContainer);
    }
    TW_IMAGELAYOUT now = {};
    EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &now), TWRC_SUCCESS);
    EXPECT_EQ(now.Frame.Right.Whole, 3);
    EXPECT_EQ(now.Frame.Bottom.Whole, 2);
  };
  expectRefused("before DAT_IMAGEINFO");
  TW_IMAGEINFO info = {};
  ASSERT_EQ(ImageInfo(&info), TWRC_SUCCESS);
  expectRefused("after DAT_IMAGEINFO");
  std::vector<uint8_t> buffer(3000);
  TW_IMAGEMEMXFER x;
  ASSERT_EQ(Strip(&x, buffer), TWRC_SUCCESS);
  expectRefused("in the middle of the image");
  TW_IMAGEINFO again = {};
  ASSERT_EQ(ImageInfo(&again), TWRC_SUCCESS);
  EXPECT_EQ(again.BitsPerPixel, 8);
  EXPECT_EQ(again.ImageWidth, 300);
  const std::vector<uint8_t> rest = WholeMemoryImage(buffer.size(), x.Rows);
  EXPECT_EQ(x.BytesPerRow, 300u);
  EXPECT_EQ(x.BytesWritten + rest.size(), size_t(info.ImageWidth) * size_t(info.ImageLength));
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  TW_UINT16 count = 0xEEEE;
  EXPECT_EQ(Pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
  // State 5 again: the next negotiation is the application's to make once it disabled.
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
}

}  // namespace
