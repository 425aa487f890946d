// Enabling without the user interface (neutral adjustments, MSG_XFERREADY to the manager during
// the call, state 600), the enable with dialogs through the real library, disabling, and the
// notifications.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "device/transport.h"
#include "fake_dsm/fake_manager.h"
#include "message_catcher.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "source_session.h"
#include "twain/capability.h"
#include "twain/identity.h"
#include "twain/session.h"
#include "twain/user_interface.h"

using namespace hv;
using hvtest::FakeDsmCall;
using hvtest::FakeManager;
using hvtest::MessageCatcher;
using hvtest::PrivateTemp;
using hvtest::SimProcess;
using hvtest::SourceLibrary;

namespace {

// Through the real library and the manager stand-in: what the application receives.
TEST(EnableWithoutUi, SendsXferReadyToTheApplicationDuringTheCall) {
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  FakeManager manager;
  ASSERT_TRUE(manager.Ready());
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  // Opening must leave the manager's log empty, so the single call counted after the enable can
  // only come from the enable.
  EXPECT_TRUE(manager.Calls().empty()) << "the open notifies nothing";

  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  // The log is held in a local because the reference taken below points into it. The size is
  // asserted first, since indexing an empty log would be undefined.
  auto calls = manager.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const FakeDsmCall& c = calls[0];
  EXPECT_EQ(c.originId, hvtest::kAssignedSourceId);
  EXPECT_STREQ(c.originProduct, hvtest::kCaption);
  EXPECT_EQ(c.destId, hvtest::kAppId);
  EXPECT_EQ(c.dg, DG_CONTROL);
  EXPECT_EQ(c.dat, DAT_NULL);
  EXPECT_EQ(c.msg, MSG_XFERREADY);
  // The notification carries no data, and the manager records that as a flag of 1.
  EXPECT_EQ(c.dataNull, 1);
  EXPECT_TRUE(catcher.boxes.empty());

  // State 600: a second enable is out of sequence, and nothing more is sent.
  EXPECT_EQ(hvtest::Enable(lib, &app, false), TWRC_FAILURE);
  // The return code says only that the call failed. The condition code read straight afterwards
  // gives the reason.
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text,
            "General failure in response to MSG_ENABLEDS.  DG DAT MSG is out of expected "
            "sequence.");
  // The total is still 1, which shows that the refused enable was turned down before any
  // notification went out.
  EXPECT_EQ(manager.Calls().size(), 1u);

  // Disable goes back to 400, from where the next enable notifies again.
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(manager.Calls().size(), 2u);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
}

// One page without the source's dialogs, through the real library: the titles of the dialogs
// that came up while it was scanned. indicators < 0 leaves CAP_INDICATORS as the load has it.
std::vector<std::string> DialogsDuringAPage(int indicators) {
  std::vector<std::string> titles;
  PrivateTemp tmp;
  SimProcess sim;
  // EXPECT is used throughout this helper because gtest's ASSERT macros return without a value,
  // which does not compile in a function that returns a vector.
  EXPECT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  FakeManager manager;
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  // The lambda appends to titles by reference. That vector is declared before the catcher, so it
  // outlives the callback stored there.
  catcher.onDialog = [&](HWND w) { titles.push_back(hvtest::WindowText(w)); };
  EXPECT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  // Wraps one value in a global-memory container, sends it with MSG_SET and frees the block itself
  // afterwards. The block is unlocked before the call, so the source can lock the handle on its
  // own.
  auto setOne = [&](TW_UINT16 capId, TW_UINT16 type, TW_UINT32 item) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    one->Item = item;
    GlobalUnlock(h);
    TW_CAPABILITY c = {capId, TWON_ONEVALUE, h};
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c), TWRC_SUCCESS) << std::hex << capId;
    GlobalFree(h);
  };
  // Capabilities are negotiated while the source is open but not yet enabled, so these settings
  // all come before the enable. A negative argument skips the set and leaves the loaded value in
  // force.
  if (indicators >= 0) setOne(CAP_INDICATORS, TWTY_BOOL, TW_UINT32(indicators));
  setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY);
  // The plain integer works as a TW_FIX32 because the whole part occupies the low 16 bits on
  // little-endian Windows: 150 is 0x00000096, read as whole 150 and fraction 0.
  setOne(ICAP_XRESOLUTION, TWTY_FIX32, 150);
  TW_IMAGELAYOUT layout = {};
  // The order is left, top, right, bottom, so the frame runs from 1 to 3 across and from 1 to 2
  // down. At 150 samples per unit that makes a small page of 300 by 150.
  layout.Frame = {{1, 0}, {1, 0}, {3, 0}, {2, 0}};
  EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  TW_MEMREF dib = nullptr;
  EXPECT_EQ(lib.Call(&app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
  // A native transfer hands the memory block over to the application, so the test has to free it.
  if (dib) GlobalFree(static_cast<HGLOBAL>(dib));
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  // The streamed text is evaluated only when the expectation fails, so boxes[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  return titles;
}

// Runs the same page three times: with the loaded setting, with indicators off and with them on.
// Off has to mean no dialog of any title, while the last run asks only that some dialog appeared.
TEST(EnableWithoutUi, ProgressDialogsFollowCapIndicators) {
  const std::vector<std::string> shown = DialogsDuringAPage(-1);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Transferring Image..."), shown.end())
      << "the indicators are on at load: the page is scanned under its progress dialog";
  EXPECT_EQ(DialogsDuringAPage(0), std::vector<std::string>{});
  EXPECT_NE(DialogsDuringAPage(1), std::vector<std::string>{});
}

// The window of this thread that holds the Scan button (681).
BOOL CALLBACK FindScanDialog(HWND w, LPARAM out) {
  // Returning TRUE continues the enumeration and FALSE ends it at the first match. Without a match
  // the output is never written, so callers start it at null and test for that.
  if (!GetDlgItem(w, 681)) return TRUE;
  *reinterpret_cast<HWND*>(out) = w;
  return FALSE;
}

// Through the real library: the dialogs come up from the library's own templates, the
// application hears nothing until the user acts, and a second enable is out of sequence.
TEST(EnableWithUi, ShowsTheDialogsAndWaitsForTheUser) {
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  FakeManager manager;
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Enable(lib, &app, true, GetDesktopWindow()), TWRC_SUCCESS);
  HWND scan = nullptr;
  // This finds the dialog only because the enable creates it on the calling thread. Enumerating by
  // thread also keeps windows of other programs out of the search.
  EnumThreadWindows(GetCurrentThreadId(), FindScanDialog, reinterpret_cast<LPARAM>(&scan));
  ASSERT_NE(scan, nullptr);
  // The scan dialog is owned by the preview window, so the second handle is reached from the first
  // without another search.
  HWND preview = GetWindow(scan, GW_OWNER);
  EXPECT_EQ(hvtest::WindowText(preview), hvtest::kCaption);
  EXPECT_TRUE(IsWindowVisible(scan));
  EXPECT_TRUE(manager.Calls().empty()) << "nothing is ready before the user presses Scan";
  EXPECT_EQ(hvtest::Enable(lib, &app, true), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  EXPECT_EQ(hvtest::Disable(lib, &app, true), TWRC_SUCCESS);
  // Both handles were taken while the dialogs were up, so these checks show that the disable
  // destroys the windows and does not merely hide them.
  EXPECT_FALSE(IsWindow(preview));
  EXPECT_FALSE(IsWindow(scan));
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  // The one box belongs to the refused second enable. Showing and closing the dialogs must add
  // none.
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text,
            "General failure in response to MSG_ENABLEDS.  DG DAT MSG is out of expected "
            "sequence.");
}

// An event record whose message pointer is null or points into the first 64 KiB (never mapped on
// Windows) is no message of the dialogs': it is answered as not ours, while they are up, and the
// record is left as it came.
TEST(EnableWithUi, EventsWithAnUnusableMessagePointerAreNotOurs) {
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  FakeManager manager;
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Enable(lib, &app, true, GetDesktopWindow()), TWRC_SUCCESS);
  // The values cover null, two small offsets and 0xFFFF, the last address of the first 64 KiB.
  for (uintptr_t address : {uintptr_t(0), uintptr_t(0x18), uintptr_t(0x1000), uintptr_t(0xFFFF)}) {
    // 0x1234 is a marker: if the source wrote to TWMessage for an event it does not own, the check
    // below would see it change.
    TW_EVENT event = {reinterpret_cast<TW_MEMREF>(address), 0x1234};
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT)
        << std::hex << address;
    EXPECT_EQ(event.TWMessage, 0x1234) << std::hex << address;
  }
  // A real message still reaches the dialogs.
  HWND scan = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindScanDialog, reinterpret_cast<LPARAM>(&scan));
  ASSERT_NE(scan, nullptr);
  // The key message is built by hand and never posted. The dialogs can see it only through the
  // event call, which is the path under test.
  MSG tab = {scan, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  TW_EVENT event = {&tab, 0x1234};
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
  // A consumed event has its marker replaced by MSG_NULL, telling the application that there is
  // nothing further to act on.
  EXPECT_EQ(event.TWMessage, MSG_NULL);
  EXPECT_EQ(hvtest::Disable(lib, &app, true), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
}

TEST(UserInterface, RefusedMessagesAndStates) {
  PrivateTemp tmp;
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  MessageCatcher catcher;
  TW_USERINTERFACE ui = {0, 0, nullptr};
  // An unsupported message is answered as a protocol error even though no source is open, and its
  // box names the data type, not the message.
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_GET, &ui), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL);
  // Before an open: all three are out of sequence.
  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  EXPECT_EQ(hvtest::Enable(lib, &app, false), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  // Each of the four refusals shows exactly one box, in call order, so the indexes below match the
  // calls above.
  ASSERT_EQ(catcher.boxes.size(), 4u);
  EXPECT_EQ(catcher.boxes[0].text,
            "General failure in response to DAT_USERINTERFACE.  Bad protocol error.");
  EXPECT_EQ(catcher.boxes[1].text,
            "General failure in response to MSG_DISABLEDS.  DG DAT MSG is out of expected "
            "sequence.");
  EXPECT_EQ(catcher.boxes[2].text,
            "General failure in response to MSG_ENABLEDS.  DG DAT MSG is out of expected "
            "sequence.");
  // MSG_ENABLEDSUIONLY is reported under the same text as MSG_ENABLEDS.
  EXPECT_EQ(catcher.boxes[3].text, catcher.boxes[2].text);
}

// ---- In-process: the adjustment state the enable leaves, and the state at notification. ----

TW_UINT16 SetFix32Cap(TW_UINT16 cap, int16_t whole) {
  // Sets a fixed-point capability through the DS_Entry linked into the test, so the in-process
  // globals change. GMEM_MOVEABLE memory is not zeroed, but both fields of the container are
  // written before use.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(TW_ONEVALUE));
  auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
  one->ItemType = TWTY_FIX32;
  TW_FIX32 value = {whole, 0};
  // Copying the structure's bytes keeps the sign of a negative whole part and places both 16-bit
  // halves where the source reads them.
  memcpy(&one->Item, &value, sizeof value);
  GlobalUnlock(h);
  TW_CAPABILITY c = {cap, TWON_ONEVALUE, h};
  TW_IDENTITY app = hvtest::TestApplication(0);
  TW_UINT16 rc = DS_Entry(&app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
  GlobalFree(h);
  return rc;
}

// Puts every adjustment that the enable should reset at a non-neutral value. Without this, a test
// could pass on state that was neutral already.
void ScrambleAdjustments() {
  for (ToneLut& bank : gAdjust.banks) memset(&bank, 0x5A, sizeof bank);
  memset(gAdjust.hueSatBlock, 0x11, sizeof gAdjust.hueSatBlock);
  for (HueSatSet& s : gAdjust.hueSat) s = {30, -20, 10};
  gSettings.sharp = 2;
  gSettings.rotation = 1;
}

// An identity bank maps each input to itself: entry i holds i in all four tables. One differing
// entry in any bank is enough for false.
bool BanksAreIdentity() {
  for (const ToneLut& bank : gAdjust.banks)
    for (int t = 0; t < 4; ++t)
      for (int i = 0; i < 256; ++i)
        if (bank.table[t][i] != i) return false;
  return true;
}

// The hook is a plain function with no context argument, so what it sees is kept at namespace
// scope.
int32_t seenState = 0;
int notified = 0;
void __stdcall RecordState(const FakeDsmCall*) {
  // The state is sampled inside the notification. Reading it after the enable returns could not
  // tell whether it was set before or after the manager was called.
  seenState = gSession.state;
  ++notified;
}

TEST(EnableWithoutUiInProcess, NeutralAdjustmentsAndStateSixHundredAtTheNotification) {
  PrivateTemp tmp;
  FakeManager manager;
  ASSERT_TRUE(manager.Ready());
  manager.setHook(RecordState);
  // The open state is set directly, so the enable is accepted without a real open.
  gSession.state = kStateOpen;
  ScrambleAdjustments();
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  HWND parent = GetDesktopWindow();
  ASSERT_EQ(hvtest::Enable(src, &app, false, parent), TWRC_SUCCESS);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(seenState, kStateXferReady) << "600 before the application hears of it";
  EXPECT_EQ(gSession.state, kStateXferReady);
  EXPECT_EQ(gSession.parentWindow, parent);
  EXPECT_TRUE(BanksAreIdentity());
  for (uint8_t b : gAdjust.hueSatBlock) EXPECT_EQ(b, 0);
  for (const HueSatSet& s : gAdjust.hueSat) {
    EXPECT_EQ(s.hue, 0);
    EXPECT_EQ(s.saturation, 0);
    EXPECT_EQ(s.lightness, 0);
  }
  EXPECT_EQ(gSettings.sharp, 0);
  EXPECT_EQ(gSettings.rotation, 0);
  EXPECT_EQ(gDialogs.preview, nullptr);
  EXPECT_EQ(gDialogs.autoScan, nullptr);
  EXPECT_EQ(gDialogs.manualScan, nullptr);
}

// A brightness the application negotiated survives the neutral reset: the scan it asked for
// is brighter, not silently neutral.
TEST(EnableWithoutUiInProcess, KeepsANegotiatedBrightness) {
  PrivateTemp tmp;
  FakeManager manager;
  MessageCatcher catcher;
  gSession.state = kStateOpen;
  // The brightness is negotiated before the scramble, which then overwrites the banks. The values
  // checked below must therefore be rebuilt by the enable and cannot be left over from this call.
  ASSERT_EQ(SetFix32Cap(ICAP_BRIGHTNESS, 100), TWRC_SUCCESS);
  ScrambleAdjustments();
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  ASSERT_EQ(hvtest::Enable(src, &app, false), TWRC_SUCCESS);
  // out = i + 0.192 x 100, truncated and clamped.
  for (const ToneLut& bank : gAdjust.banks) {
    // The offset is 19.2: input 0 gives 19, input 100 gives 119, and input 250 would give 269 and
    // is clamped to 255.
    EXPECT_EQ(bank.table[0][0], 19);
    EXPECT_EQ(bank.table[0][100], 119);
    EXPECT_EQ(bank.table[2][250], 255);
  }
  for (uint8_t b : gAdjust.hueSatBlock) EXPECT_EQ(b, 0);
  EXPECT_TRUE(catcher.boxes.empty());
}

TEST(NotifyApplicationInProcess, CloseRequestReachesTheManagerAndClosesTheChannel) {
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  FakeManager manager;
  gSession.source.Id = hvtest::kAssignedSourceId;
  gSession.app.Id = hvtest::kAppId;
  gSession.state = kStateEnabled;
  // The channel has to be open first, otherwise finding it closed after the notification would
  // prove nothing.
  ASSERT_EQ(OpenScanner(), kScannerOpen);
  NotifyApplication(MSG_CLOSEDSREQ);
  EXPECT_EQ(ScannerChannelOpen(), 0);
  EXPECT_EQ(gSession.state, kStateEnabled) << "the close request moves no state";
  auto calls = manager.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].msg, MSG_CLOSEDSREQ);
  EXPECT_EQ(calls[0].originId, hvtest::kAssignedSourceId);
  EXPECT_EQ(calls[0].destId, hvtest::kAppId);
  // The session is global to the test process, so the application id is cleared for the tests that
  // follow.
  gSession.app.Id = 0;
}

// Null data gives a bad value for both messages, leaves the state alone and shows no box, unlike
// the sequence and protocol refusals above.
TEST(UserInterfaceInProcess, NullDataIsRefusedWithoutAMessage) {
  MessageCatcher catcher;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  for (TW_UINT16 msg : {MSG_ENABLEDS, MSG_DISABLEDS}) {
    gSession.state = kStateOpen;
    EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_USERINTERFACE, msg, nullptr), TWRC_FAILURE);
    EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
    EXPECT_EQ(gSession.state, kStateOpen);
  }
  EXPECT_TRUE(catcher.boxes.empty());
}

}  // namespace
