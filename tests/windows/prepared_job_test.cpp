// A job prepared by image info, then a change of what the next scan sends (a capability set or
// reset, a layout set or reset, a disable and enable), then image info and a transfer in each of
// the three mechanisms: both must describe and deliver the job that follows, byte for byte. Once
// a transfer is ready the sets and resets are out of sequence and that job is the prepared one;
// after a disable and enable it is the new one.
#include "xfer_fixture.h"

#include "common/bytes.h"
#include "fake_dsm/fake_manager.h"
#include "transfer/memory_xfer.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/image_info.h"
#include "twain/transfer_setup.h"

using namespace xfer;
using hv::TW_UINT16;

namespace {

TW_UINT16 Info(hv::TW_IMAGEINFO* info) {
  return hv::HandleImageInfo({nullptr, hv::DG_IMAGE, hv::DAT_IMAGEINFO, hv::MSG_GET, info});
}

// A one-value capability message with the item in a block of the test's own.
TW_UINT16 CapOne(TW_UINT16 msg, TW_UINT16 capId, TW_UINT16 itemType, hv::TW_UINT32 item) {
  HGLOBAL h = GlobalAlloc(GHND, 6);
  uint8_t* p = static_cast<uint8_t*>(GlobalLock(h));
  hv::StoreLe16(p, itemType);
  hv::StoreLe32(p + 2, item);
  GlobalUnlock(h);
  hv::TW_CAPABILITY cap = {capId, hv::TWON_ONEVALUE, h};
  const TW_UINT16 rc = hv::HandleCapability({nullptr, hv::DG_CONTROL, hv::DAT_CAPABILITY, msg, &cap});
  if (cap.hContainer && cap.hContainer != h) GlobalFree(cap.hContainer);  // a reset's answer
  GlobalFree(h);
  return rc;
}

TW_UINT16 LayoutMsg(TW_UINT16 msg, hv::TW_FRAME frame) {
  hv::TW_IMAGELAYOUT l = {};
  l.Frame = frame;
  return hv::HandleImageLayout({nullptr, hv::DG_IMAGE, hv::DAT_IMAGELAYOUT, msg, &l});
}

TW_UINT16 UiMsg(TW_UINT16 msg) {
  hv::TW_USERINTERFACE ui = {0, 0, nullptr};
  return hv::HandleUserInterface({nullptr, hv::DG_CONTROL, hv::DAT_USERINTERFACE, msg, &ui});
}

hv::TW_FRAME Inches(int left, int top, int right, int bottom) {
  auto f = [](int v) { return hv::TW_FIX32{hv::TW_INT16(v), 0}; };
  return {f(left), f(top), f(right), f(bottom)};
}

// A way of changing the next scan after image info, and what the next image info must say.
struct Way {
  const char* name;
  void (*apply)();
  int pixelType;
  int dpi;
  int width, length;  // pixels
};

// Before every change: grey at 150 dpi, 2 x 1.2 inches.
constexpr hvtest::Area kFirstArea = {20, 30, 200, 120};

// A set or reset refused as out of sequence, with nothing of the prepared job changed.
void ExpectOutOfSequence(TW_UINT16 rc) {
  EXPECT_EQ(rc, hv::TWRC_FAILURE);
  EXPECT_EQ(hv::ConditionCode(), hv::TWCC_SEQERROR);
}

const Way kWays[] = {
    {"capSetRefused",
     [] { ExpectOutOfSequence(CapOne(hv::MSG_SET, hv::ICAP_PIXELTYPE, hv::TWTY_UINT16, hv::TWPT_RGB)); },
     1, 150, 300, 180},
    {"capResetRefused",
     [] { ExpectOutOfSequence(CapOne(hv::MSG_RESET, hv::ICAP_XRESOLUTION, hv::TWTY_FIX32, 0)); },
     1, 150, 300, 180},
    {"layoutSetRefused",
     [] { ExpectOutOfSequence(LayoutMsg(hv::MSG_SET, Inches(1, 1, 2, 3))); },
     1, 150, 300, 180},
    {"layoutResetRefused",
     [] { ExpectOutOfSequence(LayoutMsg(hv::MSG_RESET, Inches(0, 1, 3, 2))); },
     1, 150, 300, 180},
    // The scan dialog of the next session edits the settings in place: only the disable tells
    // the source that the job it holds is over.
    {"disable",
     [] {
       EXPECT_EQ(UiMsg(hv::MSG_DISABLEDS), hv::TWRC_SUCCESS);
       SetScan(5, 150, {0, 0, 160, 100});
       EXPECT_EQ(UiMsg(hv::MSG_ENABLEDS), hv::TWRC_SUCCESS);
       EXPECT_EQ(hv::gSession.state, hv::kStateXferReady);
     },
     0, 150, 240, 150},
};

enum Mech { kNative, kMemory, kFile };
const char* const kMechNames[] = {"native", "memory", "file"};

void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }
void PrintTo(Mech m, std::ostream* os) { *os << kMechNames[m]; }

struct StaleJob : XferTest, testing::WithParamInterface<std::tuple<Way, Mech>> {
  std::unique_ptr<hvtest::FakeManager> manager;
  void SetUp() override {
    XferTest::SetUp();
    manager = std::make_unique<hvtest::FakeManager>();
    hv::gScanJob.imageInfoFailed = 0;
  }
  void TearDown() override {
    hv::EndMemoryTransfer();
    XferTest::TearDown();
  }

  // The image of one transfer as its rows stride apart, top row first (a DIB's or BMP's rows
  // turned back, colour in red-green-blue order); empty when the transfer did not finish.
  Bytes Transfer(Mech mech, const hv::ScanJob& job) {
    const size_t stride = (job.imageRowBytes + 3u) / 4 * 4;
    const size_t height = size_t(job.imageHeight);
    const bool colour = job.bitsPerPixel == 24;
    const size_t table = job.bitsPerPixel == 1 ? 8 : job.bitsPerPixel == 8 ? 1024 : 0;
    auto fromBottomUp = [&](const uint8_t* pixels) {
      Bytes out(stride * height);
      for (size_t y = 0; y < height; ++y) {
        uint8_t* row = &out[y * stride];
        memcpy(row, pixels + (height - 1 - y) * stride, stride);
        if (colour)
          for (size_t i = 0; i + 2 < job.imageRowBytes; i += 3) std::swap(row[i], row[i + 2]);
      }
      return out;
    };
    if (mech == kNative) {
      hv::TW_MEMREF out = nullptr;
      TW_UINT16 rc = hv::HandleImageNativeXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, hv::MSG_GET, &out});
      HGLOBAL dib = static_cast<HGLOBAL>(out);
      if (rc != hv::TWRC_XFERDONE || !dib) {
        ADD_FAILURE() << "native transfer " << rc;
        if (dib) GlobalFree(dib);
        return {};
      }
      const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(dib));
      ExpectDibHeader(p, job);
      Bytes rows = fromBottomUp(p + 40 + table);
      GlobalUnlock(dib);
      GlobalFree(dib);
      return rows;
    }
    if (mech == kFile) {
      const std::string path = temp.Path("page.bmp");
      snprintf(hv::gFileSetup.name, sizeof hv::gFileSetup.name, "%s", path.c_str());
      hv::gFileSetup.format = hv::TWFF_BMP;
      TW_UINT16 rc = hv::HandleImageFileXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGEFILEXFER, hv::MSG_GET, nullptr});
      if (rc != hv::TWRC_XFERDONE) {
        ADD_FAILURE() << "file transfer " << rc;
        return {};
      }
      const std::string file = hvtest::ReadFileBytes(path);
      const size_t offBits = 14 + 40 + table;
      if (file.size() != offBits + stride * height) {
        ADD_FAILURE() << "bitmap of " << file.size() << " bytes";
        return {};
      }
      const uint8_t* f = reinterpret_cast<const uint8_t*>(file.data());
      ExpectDibHeader(f + 14, job);
      return fromBottomUp(f + offBits);
    }
    Bytes image(stride * height, 0xEE);
    Bytes buffer(65535, 0);
    for (int call = 0; call < 100000; ++call) {
      hv::TW_IMAGEMEMXFER x = {};
      x.Memory = {hv::TWMF_APPOWNS | hv::TWMF_POINTER, uint32_t(buffer.size()), buffer.data()};
      TW_UINT16 rc = hv::HandleImageMemXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGEMEMXFER, hv::MSG_GET, &x});
      if (rc != hv::TWRC_SUCCESS && rc != hv::TWRC_XFERDONE) {
        ADD_FAILURE() << "memory transfer " << rc << " at call " << call;
        return {};
      }
      EXPECT_EQ(x.BytesPerRow, stride);
      EXPECT_EQ(x.Columns, uint32_t(job.imageWidth));
      const size_t at = size_t(x.YOffset) * stride;
      if (at + x.BytesWritten > image.size()) {
        ADD_FAILURE() << "strip beyond the image at row " << x.YOffset;
        return {};
      }
      memcpy(&image[at], buffer.data(), x.BytesWritten);
      if (rc == hv::TWRC_XFERDONE) return image;
    }
    ADD_FAILURE() << "memory transfer never ended";
    return {};
  }
};

TEST_P(StaleJob, NextImageInfoAndTransferFollowTheChange) {
  const Way& way = std::get<0>(GetParam());
  const Mech mech = std::get<1>(GetParam());
  StartSim();
  SetScan(1, 150, kFirstArea);
  hv::TW_IMAGEINFO before = {};
  ASSERT_EQ(Info(&before), hv::TWRC_SUCCESS);
  ASSERT_EQ(before.PixelType, hv::TWPT_GRAY);
  ASSERT_EQ(before.ImageWidth, 300);
  ASSERT_EQ(before.ImageLength, 180);

  way.apply();

  hv::TW_IMAGEINFO after = {};
  ASSERT_EQ(Info(&after), hv::TWRC_SUCCESS);
  EXPECT_EQ(after.PixelType, way.pixelType);
  EXPECT_EQ(after.XResolution.Whole, way.dpi);
  EXPECT_EQ(after.YResolution.Whole, way.dpi);
  EXPECT_EQ(after.ImageWidth, way.width);
  EXPECT_EQ(after.ImageLength, way.length);
  // What the device makes of the parameters the job was prepared with is what image info said.
  Pnm page;
  ASSERT_TRUE(RenderPreparedPage(*sim, &page));
  EXPECT_EQ(page.width, after.ImageWidth);
  EXPECT_EQ(page.height, after.ImageLength);
  const hv::ScanJob job = hv::gScanJob.geometry;
  ASSERT_EQ(job.imageWidth, page.width);

  const Bytes got = Transfer(mech, job);
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  const Bytes want = hvtest::ExpectedRows(page, (job.imageRowBytes + 3u) / 4 * 4);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(FirstDifference(got.data(), want.data(), want.size()), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StaleJob, testing::Combine(testing::ValuesIn(kWays), testing::Values(kNative, kMemory, kFile)),
    [](const testing::TestParamInfo<std::tuple<Way, Mech>>& i) {
      return std::string(std::get<0>(i.param).name) + "_" + kMechNames[std::get<1>(i.param)];
    });

// An application that changes the pixel type between the pages of a batch is out of sequence
// while a page is ready (state 600): the next page is scanned in the type it had. Once the batch
// is over and the source disabled, the set is taken and the next session's page has the new type.
TEST_F(XferTest, PixelTypeChangedBetweenPagesOfABatch) {
  hvtest::FakeManager manager;
  StartSim();
  SetScan(1, 150, kFirstArea);
  hv::TW_IMAGEINFO info = {};
  ASSERT_EQ(Info(&info), hv::TWRC_SUCCESS);
  hv::TW_MEMREF out = nullptr;
  ASSERT_EQ(hv::HandleImageNativeXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, hv::MSG_GET, &out}),
            hv::TWRC_XFERDONE);
  GlobalFree(static_cast<HGLOBAL>(out));
  ExpectOutOfSequence(CapOne(hv::MSG_SET, hv::ICAP_PIXELTYPE, hv::TWTY_UINT16, hv::TWPT_BW));
  ASSERT_EQ(Info(&info), hv::TWRC_SUCCESS);
  EXPECT_EQ(info.PixelType, hv::TWPT_GRAY);
  hv::TW_PENDINGXFERS pending = {};
  ASSERT_EQ(hv::HandlePendingXfers({nullptr, hv::DG_CONTROL, hv::DAT_PENDINGXFERS, hv::MSG_ENDXFER, &pending}),
            hv::TWRC_SUCCESS);
  ASSERT_EQ(pending.Count, 0);
  ASSERT_EQ(UiMsg(hv::MSG_DISABLEDS), hv::TWRC_SUCCESS);
  ASSERT_EQ(CapOne(hv::MSG_SET, hv::ICAP_PIXELTYPE, hv::TWTY_UINT16, hv::TWPT_BW), hv::TWRC_SUCCESS);
  ASSERT_EQ(UiMsg(hv::MSG_ENABLEDS), hv::TWRC_SUCCESS);
  ASSERT_EQ(Info(&info), hv::TWRC_SUCCESS);
  EXPECT_EQ(info.PixelType, hv::TWPT_BW);
  EXPECT_EQ(info.BitsPerPixel, 1);
  out = nullptr;
  ASSERT_EQ(hv::HandleImageNativeXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, hv::MSG_GET, &out}),
            hv::TWRC_XFERDONE);
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(static_cast<HGLOBAL>(out)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Le16(p + 14), 1);  // biBitCount
  GlobalUnlock(static_cast<HGLOBAL>(out));
  GlobalFree(static_cast<HGLOBAL>(out));
  EXPECT_TRUE(catcher.boxes.empty());
}

}  // namespace
