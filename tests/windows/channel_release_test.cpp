// The device's connection through the library: a device that serves one connection at a time
// must serve another client once a batch has ended, a transfer has failed, the source is
// disabled or closed, and within the idle bound after the application's last call. What the
// simulator answers a second client shows who holds the device; its log's times show when the
// source let go.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/transport.h"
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
  bool heldUntilEnd;  // the channel waits for the page's MSG_ENDXFER
};

// Seconds (on the log's clock) of a "# ..." note line.
double NoteTime(const std::string& line) {
  const size_t at = line.rfind(" @");
  return at == std::string::npos ? -1 : strtod(line.c_str() + at + 2, nullptr);
}

// How long the source's connection stayed after the last timed note before its end (its
// connect, or the scan's last byte): the first "disconnect" after the last such note. -1 when
// the log holds no such pair.
double HeldAfterLastNote(const std::string& log) {
  std::vector<std::string> notes;
  for (size_t p = 0; p < log.size();) {
    size_t eol = log.find('\n', p);
    if (eol == std::string::npos) eol = log.size();
    if (log.compare(p, 2, "# ") == 0) notes.push_back(log.substr(p, eol - p));
    p = eol + 1;
  }
  double last = -1;
  for (const std::string& n : notes) {
    const bool busy = n.find("busy greeting") != std::string::npos;
    if ((n.find("# connect #") == 0 && !busy) || n.find("# scan data sent") == 0) last = NoteTime(n);
    if (n.find("# disconnect #") == 0 && last >= 0) return NoteTime(n) - last;
  }
  return -1;
}

// The device is free again right after a failed transfer returns, and after the MSG_ENDXFER
// that ends the batch (a glass page: nothing is pending); between the transfer and its end the
// channel waits for the end's question.
TEST(ChannelRelease, EveryEndOfATransferFreesTheDevice) {
  const TransferCase cases[] = {
      {"native", kNative, {}, true, true},
      // A memory image lets go of the device at its last strip.
      {"memory", kMemory, {}, true, false},
      {"file", kFile, {}, true, true},
      // The first read answers a status instead of data: the scan ends unfinished.
      {"native failed", kNative, {"--read-status", "2"}, false, false},
      {"memory failed", kMemory, {"--read-status", "2"}, false, false},
      {"file failed", kFile, {"--read-status", "2"}, false, false},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.simOptions);
    s.OpenAndEnable();
    ASSERT_EQ(s.ImageInfo(), TWRC_SUCCESS);
    EXPECT_EQ(s.sim.GreetingOfAnotherClient(), kBusy) << "the prepared job holds the device";
    const size_t opens = hvtest::CountLines(s.sim.LogLines(), "NET_OPEN");
    TW_UINT16 rc = s.Transfer(c.mech);
    if (c.good)
      EXPECT_EQ(rc, TWRC_XFERDONE);
    else
      EXPECT_NE(rc, TWRC_XFERDONE);
    EXPECT_EQ(s.sim.GreetingOfAnotherClient(), c.heldUntilEnd ? kBusy : kServed);
    TW_PENDINGXFERS pending = {};
    s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(s.sim.GreetingOfAnotherClient(), kServed);
    // One connection carried the page from the image info to its end.
    if (c.heldUntilEnd) EXPECT_EQ(hvtest::CountLines(s.sim.LogLines(), "NET_OPEN"), opens) << s.sim.LogText();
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

// Whatever the application does next, a channel it left open lets the device go within the
// idle bound of its last exchange, with no further call: after the open's probe, after a
// prepared job and after a transfer whose end was never asked for. The log shows the source
// held the connection at least the idle time (it did not just close) and let it go well within
// a few times that.
TEST(ChannelRelease, AnIdleChannelFreesTheDeviceWithinTheBound) {
  enum Step { kAfterOpen, kAfterImageInfo, kAfterTransfer };
  const struct {
    const char* name;
    Step step;
  } cases[] = {{"open", kAfterOpen}, {"image info", kAfterImageInfo}, {"transfer", kAfterTransfer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s({"--log-times"});
    ASSERT_TRUE(s.sim.ready);
    if (c.step == kAfterOpen) {
      ASSERT_EQ(hvtest::Open(s.lib, &s.app), TWRC_SUCCESS);
    } else {
      s.OpenAndEnable();
      ASSERT_EQ(s.ImageInfo(), TWRC_SUCCESS);
      if (c.step == kAfterTransfer) ASSERT_EQ(s.Transfer(kNative), TWRC_XFERDONE);
    }
    int answer = kBusy;
    for (int i = 0; i < 200 && answer != kServed; ++i) {
      answer = s.sim.GreetingOfAnotherClient();
      if (answer != kServed) Sleep(50);
    }
    EXPECT_EQ(answer, kServed);
    const std::string log = s.sim.LogText();
    const double held = HeldAfterLastNote(log);
    EXPECT_GE(held, kChannelIdleMs / 1000.0 - 0.05) << log;
    EXPECT_LT(held, 4 * kChannelIdleMs / 1000.0) << log;
    EXPECT_NE(log.find("NET_CLOSE 040300"), std::string::npos) << log;
    if (c.step != kAfterOpen) {
      TW_PENDINGXFERS pending = {};
      s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
      EXPECT_EQ(hvtest::Disable(s.lib, &s.app, false), TWRC_SUCCESS);
    }
    EXPECT_EQ(hvtest::Close(s.lib, &s.app), TWRC_SUCCESS);
  }
}

}  // namespace
