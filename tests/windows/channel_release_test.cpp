// The device's connection through the library: a device that serves one connection at a time
// must serve another client once a transfer has ended, good or failed, and once the source is
// disabled or closed. What the simulator answers a second client shows who holds the device.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "message_catcher.h"
#include "source_session.h"
#include "transfer/memory_xfer.h"

using namespace hv;
using hvtest::SimProcess;
using hvtest::SourceLibrary;

namespace {

constexpr int kServed = 0, kBusy = 1;
enum Mech { kNative, kMemory, kFile };

// An enabled source (no dialogs, state 600) on a simulator of its own, with a small grey job.
struct Session {
  hvtest::PrivateTemp temp;
  hvtest::MessageCatcher catcher;
  SimProcess sim;
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);

  explicit Session(const std::vector<std::string>& simOptions) : sim(simOptions) {
    if (!sim.ready) return;
    hvtest::WriteSettings(temp, sim.addressValue,
                          {{"Paper Size", "22"}, {"Scan Mode", "1"}, {"Resolution", "150"}, {"Left", "0"},
                           {"Top", "0"}, {"Width", "200"}, {"Right", "200"}, {"Length", "40"}, {"Bottom", "40"}});
  }
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return lib.Call(&app, dg, dat, msg, data); }
  void OpenAndEnable() {
    ASSERT_TRUE(sim.ready);
    ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
    ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  }
  TW_UINT16 ImageInfo() {
    TW_IMAGEINFO info = {};
    return Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
  }
  TW_UINT16 Transfer(Mech mech) {
    if (mech == kNative) {
      TW_UINTPTR handle = 0;
      TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
      if (handle) GlobalFree(reinterpret_cast<HGLOBAL>(uintptr_t(handle)));
      return rc;
    }
    if (mech == kFile) {
      TW_SETUPFILEXFER setup = {};
      snprintf(setup.FileName, sizeof setup.FileName, "%s", temp.Path("page.bmp").c_str());
      setup.Format = 2;  // BMP
      EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
      return Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    }
    std::vector<uint8_t> buffer(65000);
    TW_UINT16 rc = TWRC_SUCCESS;
    for (int call = 0; call < 1000 && rc == TWRC_SUCCESS; ++call) {
      TW_IMAGEMEMXFER x = {};
      x.Memory = {TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    }
    return rc;
  }
};

struct TransferCase {
  const char* name;
  Mech mech;
  std::vector<std::string> simOptions;
  bool good;
};

// The device is free again right after the transfer call returns, before the application asks
// for pending transfers.
TEST(ChannelRelease, EveryEndOfATransferFreesTheDevice) {
  const TransferCase cases[] = {
      {"native", kNative, {}, true},
      {"memory", kMemory, {}, true},
      {"file", kFile, {}, true},
      // The first read answers a status instead of data: the scan ends unfinished.
      {"native failed", kNative, {"--read-status", "2"}, false},
      {"memory failed", kMemory, {"--read-status", "2"}, false},
      {"file failed", kFile, {"--read-status", "2"}, false},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.simOptions);
    s.OpenAndEnable();
    ASSERT_EQ(s.ImageInfo(), TWRC_SUCCESS);
    EXPECT_EQ(s.sim.GreetingOfAnotherClient(), kBusy) << "the prepared job holds the device";
    TW_UINT16 rc = s.Transfer(c.mech);
    if (c.good)
      EXPECT_EQ(rc, TWRC_XFERDONE);
    else
      EXPECT_NE(rc, TWRC_XFERDONE);
    EXPECT_EQ(s.sim.GreetingOfAnotherClient(), kServed);
    TW_PENDINGXFERS pending = {};
    s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    EXPECT_EQ(hvtest::Disable(s.lib, &s.app, false), TWRC_SUCCESS);
    EXPECT_EQ(hvtest::Close(s.lib, &s.app), TWRC_SUCCESS);
  }
}

// A job prepared by DAT_IMAGEINFO holds the connection; a disable or a close in state 600
// releases it (with the close frame, which the device logs before it serves anyone else).
TEST(ChannelRelease, DisableAndCloseFreeTheDevice) {
  for (TW_UINT16 msg : {MSG_DISABLEDS, MSG_CLOSEDS}) {
    SCOPED_TRACE(msg == MSG_DISABLEDS ? "disable" : "close");
    Session s({});
    s.OpenAndEnable();
    ASSERT_EQ(s.ImageInfo(), TWRC_SUCCESS);
    EXPECT_EQ(s.sim.GreetingOfAnotherClient(), kBusy);
    if (msg == MSG_DISABLEDS)
      EXPECT_EQ(hvtest::Disable(s.lib, &s.app, false), TWRC_SUCCESS);
    else
      EXPECT_EQ(hvtest::Close(s.lib, &s.app), TWRC_SUCCESS);
    EXPECT_EQ(s.sim.GreetingOfAnotherClient(), kServed);
    std::string log = s.sim.LogText();
    EXPECT_NE(log.find("NET_CLOSE 040300"), std::string::npos) << log;
    if (msg == MSG_DISABLEDS) {
      EXPECT_EQ(hvtest::Close(s.lib, &s.app), TWRC_SUCCESS);
    }
  }
}

}  // namespace
