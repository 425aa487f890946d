// The fixture of the tests that bring the source's dialogs up in process (an open session with
// the recording manager, the device named, every pixel type allowed, the dialogs taken down
// again after each test) and the native transfer their scans end in.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "common/global_block.h"
#include "device/device_facts.h"
#include "fake_dsm/fake_manager.h"
#include "source_session.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/session.h"
#include "xfer_fixture.h"

namespace hvtest {

// A native transfer of the prepared job: the whole block it handed over (header, any palette,
// pixels) and the simulator's page of the same scan.
inline void TransferNatively(const SimProcess& sim, Bytes* dib, Pnm* page) {
  hv::TW_MEMREF out = nullptr;
  ASSERT_EQ(hv::HandleImageNativeXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGENATIVEXFER, hv::MSG_GET, &out}),
            hv::TWRC_XFERDONE);
  HGLOBAL block = static_cast<HGLOBAL>(out);
  {
    hv::GlobalLockScope lock(block);
    if (lock.data) dib->assign(lock.data, lock.data + lock.Size());
  }
  GlobalFree(block);
  ASSERT_FALSE(dib->empty());
  ASSERT_TRUE(RenderPreparedPage(sim, page));
}

struct DialogSessionTest : xfer::XferTest {
  FakeManager manager;
  InProcess src;
  hv::TW_IDENTITY app = TestApplication(kAppId);
  bool enabled = false;

  void SetUp() override {
    XferTest::SetUp();
    hv::gSession.state = hv::kStateOpen;
    hv::gSession.source.Id = kAssignedSourceId;
    hv::gSession.app.Id = kAppId;
    lstrcpyA(hv::gDevice.name, "Q72 test device");
    constexpr int16_t kAll[hv::kAllowedPixelTypeSlots] = {0, 1, 2, -1, -1, -1, -1, -1};
    std::copy(std::begin(kAll), std::end(kAll), hv::gCapability.allowedPixelTypes);
  }
  void TearDown() override {
    if (enabled) Disable();
    hv::gSession.app.Id = 0;
    XferTest::TearDown();
  }
  // The dialogs up as the application's enable with the user interface brings them.
  void Enable() {
    ASSERT_EQ(hvtest::Enable(src, &app, true, GetDesktopWindow()), hv::TWRC_SUCCESS);
    enabled = true;
  }
  void Disable() {
    EXPECT_EQ(hvtest::Disable(src, &app, true), hv::TWRC_SUCCESS);
    enabled = false;
  }
  // How often the source sent the manager msg.
  size_t Notified(hv::TW_UINT16 msg) const {
    size_t n = 0;
    for (const FakeDsmCall& c : manager.Calls()) n += c.msg == msg;
    return n;
  }
};

}  // namespace hvtest
