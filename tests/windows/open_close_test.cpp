// Opening and closing the source against a simulated scanner: the probe and its messages, the
// I/O type dialog when no device answers, one open per library load, close from every state,
// and the state rules of the open, close, enable, disable and transfer-setup operations.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/scan_job.h"
#include "fake_dsm/fake_manager.h"
#include "message_catcher.h"
#include "resources/string_ids.h"
#include "source_session.h"
#include "device/device_facts.h"
#include "transfer/memory_buffer.h"
#include "twain/identity.h"
#include "twain/session.h"

using namespace hv;
using hvtest::MessageCatcher;
using hvtest::PrivateTemp;
using hvtest::SimProcess;
using hvtest::SourceLibrary;

namespace {

constexpr char kSeqError[] = "DG DAT MSG is out of expected sequence.";

std::vector<std::string> Texts(const MessageCatcher& c) {
  std::vector<std::string> out;
  for (const auto& b : c.boxes) out.push_back(b.text);
  return out;
}

TEST(OpenClose, OpensAgainstAReadyDeviceAndCarriesTheAssignedId) {
  PrivateTemp tmp;
  SimProcess sim({"--duplex-unit"});
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
  EXPECT_TRUE(catcher.seen.empty()) << "no dialog when the device answers";

  TW_IDENTITY id = {};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_EQ(id.Id, hvtest::kAssignedSourceId);
  EXPECT_STREQ(id.ProductName, hvtest::kCaption);

  // The probe asks the status, the open then the condition for the duplex unit.
  auto lines = hvtest::WaitForLines(sim, "CMD_GET_CONDITION");
  EXPECT_EQ(hvtest::CountLines(lines, "CMD_GET_STATUS"), 1u);
  EXPECT_EQ(hvtest::CountLines(lines, "CMD_GET_CONDITION"), 1u);

  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
}

struct ProbeCase {
  const char* name;
  std::vector<std::string> simOptions;
  std::vector<std::string> boxes;  // texts, in order
  size_t dialogs;                  // I/O type dialogs shown
};

// Each failing probe is told, the I/O type dialog (cancelled here) follows, and the second
// probe tells it again; a device that answers the probe but not the condition query fails
// after the probe with "Machine error" alone.
TEST(OpenClose, DeviceProblemsAreToldAndTheOpenFails) {
  const ProbeCase cases[] = {
      {"jam", {"--status", "1"}, {"Document JAM on machine", "Document JAM on machine"}, 1},
      {"machine error", {"--status", "2"}, {"Machine error", "Machine error"}, 1},
      {"busy", {"--status", "3"}, {"Scanner Busy", "Scanner Busy"}, 1},
      {"network busy", {"--busy"}, {"Scanner not ready", "Scanner not ready"}, 1},
      // Greeting, acceptance and the status byte go out; the condition reply never does.
      {"condition fails", {"--drop-after", "7"}, {"Machine error"}, 0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateTemp tmp;
    SimProcess sim(c.simOptions);
    ASSERT_TRUE(sim.ready);
    hvtest::WriteSettings(tmp, sim.addressValue);
    SourceLibrary lib;
    TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
    MessageCatcher catcher;
    std::vector<std::string> captions;
    catcher.onDialog = [&](HWND w) {
      captions.push_back(hvtest::WindowText(w));
      PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    EXPECT_EQ(hvtest::Open(lib, &app), TWRC_FAILURE);
    EXPECT_EQ(Texts(catcher), c.boxes);
    for (const auto& b : catcher.boxes) {
      EXPECT_EQ(b.caption, hvtest::kCaption);
      EXPECT_EQ(b.icon, hvtest::BoxIcon::Error);
    }
    ASSERT_EQ(captions.size(), c.dialogs);
    if (c.dialogs) {
      EXPECT_EQ(captions[0], "LAN/USB");
    }
    EXPECT_EQ(lib.Status(&app), TWCC_OPERATIONERROR) << "the user was told why the open failed";
    // The failed open holds nothing: another application is served, and the state is 300.
    TW_IDENTITY other = hvtest::TestApplication(hvtest::kAppId + 1);
    EXPECT_EQ(lib.Status(&other), TWCC_OPERATIONERROR);
    catcher.boxes.clear();
    EXPECT_EQ(hvtest::Close(lib, &other), TWRC_FAILURE);
    EXPECT_EQ(lib.Status(&other), TWCC_SEQERROR);
  }
}

TEST(OpenClose, NoDeviceAndTheIoTypeDialogCancelledFailsSilently) {
  PrivateTemp tmp;
  hvtest::WriteSettings(tmp, 0);
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  int dialogs = 0;
  catcher.onDialog = [&](HWND w) {
    ++dialogs;
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  };
  EXPECT_EQ(hvtest::Open(lib, &app), TWRC_FAILURE);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(catcher.boxes.empty());
  // Nothing told the user, so the code says why.
  EXPECT_EQ(lib.Status(&app), TWCC_CHECKDEVICEONLINE);
  // The state stayed 300.
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_FAILURE);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text,
            std::string("General failure in response to MSG_CLOSEDS.  ") + kSeqError);
}

// A device whose connects never complete (its listen queue is full): each of the two probes
// gives up after the time-out of the settings file, not after the system's SYN retries (about
// 127 s each); the bound is far from both.
TEST(OpenClose, ConnectThatNeverCompletesFailsWithinTheTimeout) {
  PrivateTemp tmp;
  SimProcess sim({"--backlog-full"});
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue, {{"SocketTimeoutMs", "1000"}});
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  int dialogs = 0;
  catcher.onDialog = [&](HWND w) {
    ++dialogs;
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  };
  DWORD start = GetTickCount();
  EXPECT_EQ(hvtest::Open(lib, &app), TWRC_FAILURE);
  EXPECT_LT(GetTickCount() - start, 60000u);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(catcher.boxes.empty());
}

TEST(OpenClose, NoDeviceAndTheIoTypeDialogChoosingTheSimulatorOpens) {
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  // USB, which has no device under Wine.
  hvtest::WriteSettings(tmp, 0, {{"UseUSB", "1"}});
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  int dialogs = 0;
  catcher.onDialog = [&](HWND w) {
    ++dialogs;
    HWND address = GetDlgItem(w, ids::kCtlIoAddress);
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(ids::kCtlIoNetwork, BN_CLICKED),
                 LPARAM(GetDlgItem(w, ids::kCtlIoNetwork)));
    PostMessageA(address, IPM_SETADDRESS, 0, LPARAM(sim.addressValue));
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(ids::kCtlIoAddress, EN_CHANGE), LPARAM(address));
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(w, IDOK)));
  };
  EXPECT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(catcher.boxes.empty());
  EXPECT_EQ(hvtest::ReadSetting(tmp, "UseUSB"), "0");
  EXPECT_EQ(hvtest::ReadSetting(tmp, "AutoIP"), std::to_string(sim.addressValue));
  EXPECT_EQ(hvtest::CountLines(hvtest::WaitForLines(sim, "CMD_GET_CONDITION"), "CMD_GET_STATUS"),
            1u)
      << "the second probe reached the simulator";
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
}

TEST(OpenClose, SecondOpenInTheSameLoadFailsSilentlyAndANewLoadOpensAgain) {
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  MessageCatcher catcher;
  {
    SourceLibrary lib;
    ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
    ASSERT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
    ASSERT_TRUE(sim.WaitForText("disconnect #1: "));
    EXPECT_EQ(hvtest::Open(lib, &app), TWRC_FAILURE);
    EXPECT_EQ(lib.Status(&app), TWCC_SUCCESS);
    // Still closed: a close is out of sequence.
    EXPECT_EQ(hvtest::Close(lib, &app), TWRC_FAILURE);
    EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
  }
  const std::vector<std::string> once = sim.LogLines();
  ASSERT_EQ(catcher.boxes.size(), 1u) << "only the close in state 300 is told";
  SourceLibrary fresh;
  EXPECT_EQ(hvtest::Open(fresh, &app), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(fresh, &app), TWRC_SUCCESS);
  // The new load's open and close are the barrier: the device sees the same session again, as
  // its second connection, with nothing of the refused open before it.
  ASSERT_TRUE(sim.WaitForText("disconnect #2: ")) << sim.LogText();
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(sim.LogLines(), twice) << "the refused open does not reach the device";
  EXPECT_EQ(sim.LogText().find("# connect #3"), std::string::npos);
}

// After the close the source serves anyone again: another application is no longer screened.
TEST(OpenClose, CloseFromEveryState) {
  enum Reach { kClosed, kOpen, kXferReady };
  for (Reach reach : {kClosed, kOpen, kXferReady}) {
    SCOPED_TRACE(reach);
    PrivateTemp tmp;
    SimProcess sim;
    ASSERT_TRUE(sim.ready);
    hvtest::WriteSettings(tmp, sim.addressValue);
    hvtest::FakeManager manager;
    SourceLibrary lib;
    TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
    TW_IDENTITY other = hvtest::TestApplication(hvtest::kAppId + 1);
    MessageCatcher catcher;
    if (reach != kClosed) {
      ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
      TW_STATUS status = {};
      EXPECT_EQ(lib.Call(&other, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_NOTDSEVENT);
    }
    if (reach == kXferReady) {
      ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
    }
    TW_UINT16 rc = hvtest::Close(lib, &app);
    if (reach == kClosed) {
      EXPECT_EQ(rc, TWRC_FAILURE);
      EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);
      EXPECT_EQ(catcher.boxes.size(), 1u);
    } else {
      EXPECT_EQ(rc, TWRC_SUCCESS);
      EXPECT_TRUE(catcher.boxes.empty());
      TW_STATUS status = {};
      EXPECT_EQ(lib.Call(&other, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
      // Back in 300: a second close is out of sequence.
      EXPECT_EQ(hvtest::Close(lib, &app), TWRC_FAILURE);
    }
  }
}

// The one-open flag is alone in a writable data section called Shared, not shared between
// processes.
TEST(OpenClose, OpenFlagLivesInAnUnsharedSharedSection) {
  SourceLibrary lib;
  ASSERT_NE(lib.module, nullptr);
  auto* base = reinterpret_cast<const uint8_t*>(lib.module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  const IMAGE_SECTION_HEADER* shared = nullptr;
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i)
    if (memcmp(section[i].Name, "Shared\0\0", 8) == 0) shared = &section[i];
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->Characteristics & IMAGE_SCN_MEM_WRITE);
  EXPECT_FALSE(shared->Characteristics & IMAGE_SCN_MEM_SHARED);
  EXPECT_EQ(shared->Misc.VirtualSize, 4u);
}

// ---- In-process: the test's own copy of the source code, whose state the test can see. ----

// Prepares the in-process copy for another open in the same process.
void ResetForOpen() {
  gLibraryLoad.openAttempted = 0;
  gSession.state = kStateClosed;
  gSession.app.Id = 0;
}

TEST(OpenCloseInProcess, DuplexUnitBitOfTheCondition) {
  for (bool fitted : {false, true}) {
    SCOPED_TRACE(fitted);
    PrivateTemp tmp;
    SimProcess sim(fitted ? std::vector<std::string>{"--duplex-unit"}
                          : std::vector<std::string>{});
    ASSERT_TRUE(sim.ready);
    hvtest::WriteSettings(tmp, sim.addressValue);
    ResetForOpen();
    gDevice.duplexUnitFitted = fitted ? 0 : 1;
    hvtest::InProcess src;
    TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
    ASSERT_EQ(hvtest::Open(src, &app), TWRC_SUCCESS);
    EXPECT_EQ(gDevice.duplexUnitFitted, fitted ? 1 : 0);
    EXPECT_EQ(gDevice.opticalResolution, 600);
    EXPECT_STREQ(gDevice.name, hvtest::kCaption);
    EXPECT_EQ(hvtest::Close(src, &app), TWRC_SUCCESS);
  }
}

TEST(OpenCloseInProcess, OwnApplicationMeansTheExactProductName) {
  struct NameCase {
    const char* name;
    bool own;
  };
  const NameCase names[] = {
      {"HALDEN VIRKOSA Q72 PCL TWAIN", true},
      {"halden virkosa q72 pcl twain", false},
      {"HALDEN VIRKOSA Q72 PCL TWAIN ", false},
      {"HALDEN VIRKOSA Q72 PCL", false},
      {"", false},
  };
  for (const NameCase& n : names) {
    TW_IDENTITY app = hvtest::TestApplication(1, n.name);
    EXPECT_EQ(IsOwnProductName(app), n.own) << n.name;
  }
  // A name that fills the field with no terminator is not read beyond it.
  TW_IDENTITY unterminated = hvtest::TestApplication(1);
  memset(unterminated.ProductName, 'H', sizeof unterminated.ProductName);
  EXPECT_FALSE(IsOwnProductName(unterminated));

  // The open records it for the connected application.
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  hvtest::InProcess src;
  for (const NameCase& n : {names[0], names[1]}) {
    ResetForOpen();
    gSession.ownApplication = n.own ? 0 : 1;
    TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId, n.name);
    ASSERT_EQ(hvtest::Open(src, &app), TWRC_SUCCESS);
    EXPECT_EQ(gSession.ownApplication, n.own ? 1 : 0) << n.name;
    EXPECT_EQ(hvtest::Close(src, &app), TWRC_SUCCESS);
  }
}

TEST(OpenCloseInProcess, WithoutTheLanguageModuleTextsComeFromTheSource) {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  ASSERT_FALSE(hvtest::FileExists(std::string(windows) + kLanguageModulePath));
  PrivateTemp tmp;
  SimProcess sim({"--status", "3"});
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  ResetForOpen();
  MessageCatcher catcher;
  catcher.onDialog = [](HWND w) { PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); };
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  EXPECT_EQ(hvtest::Open(src, &app), TWRC_FAILURE);
  EXPECT_LT(reinterpret_cast<uintptr_t>(gEnvironment.resourceModule), 32u);
  EXPECT_EQ(TextModule(), GetModuleHandleA(nullptr));
  // The probe's texts came from our own string table.
  ASSERT_FALSE(catcher.boxes.empty());
  EXPECT_EQ(catcher.boxes[0].text, "Scanner Busy");
  EXPECT_STREQ(gDevice.name, "Unknown");
}

// Close releases a push scan the device waits for and the source-owned transfer buffer, in
// every state, also when the close itself is out of sequence.
TEST(OpenCloseInProcess, CloseReleasesPushScanAndSourceBuffer) {
  for (bool open : {true, false}) {
    SCOPED_TRACE(open);
    PrivateTemp tmp;
    SimProcess sim;
    ASSERT_TRUE(sim.ready);
    hvtest::WriteSettings(tmp, sim.addressValue);
    hvtest::UseSimulator(sim);
    ResetForOpen();
    MessageCatcher catcher;
    hvtest::InProcess src;
    TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
    if (open) {
      ASSERT_EQ(hvtest::Open(src, &app), TWRC_SUCCESS);
    }
    gScanJob.pushWaiting = 1;
    gSourceBuffer.handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1000);
    ASSERT_NE(gSourceBuffer.handle, nullptr);
    ASSERT_NE(GlobalLock(gSourceBuffer.handle), nullptr);
    gSourceBuffer.locked = 1;
    EXPECT_EQ(hvtest::Close(src, &app), open ? TWRC_SUCCESS : TWRC_FAILURE);
    EXPECT_EQ(gScanJob.pushWaiting, 0);
    EXPECT_EQ(gSourceBuffer.handle, nullptr);
    EXPECT_EQ(gSourceBuffer.locked, 0);
    EXPECT_EQ(hvtest::CountLines(hvtest::WaitForLines(sim, "CMD_PUSH_RELEASE"), "CMD_PUSH_RELEASE"),
              1u);
    EXPECT_EQ(catcher.boxes.size(), open ? 0u : 1u);
  }
}

// Which state each operation is accepted in. A refusal is TWCC_SEQERROR with the operation's
// text; an accepted operation may still fail for another reason (no device here), but never so.
TEST(SessionStates, OperationsAreAcceptedOnlyInTheirStates) {
  struct OpCase {
    const char* name;
    TW_UINT16 dat, msg;
    const char* text;          // the operation's failure text
    std::vector<int32_t> accepted;
  };
  const std::vector<int32_t> open = {kStateOpen, kStateEnabled, kStateXferReady};
  const std::vector<int32_t> any = {kStateClosed, kStateOpen, kStateEnabled, kStateXferReady};
  const OpCase ops[] = {
      {"OPENDS", DAT_IDENTITY, MSG_OPENDS, "General failure in response to MSG_OPENDS.  ",
       {kStateClosed}},
      {"CLOSEDS", DAT_IDENTITY, MSG_CLOSEDS, "General failure in response to MSG_CLOSEDS.  ", open},
      {"ENABLEDS", DAT_USERINTERFACE, MSG_ENABLEDS,
       "General failure in response to MSG_ENABLEDS.  ", {kStateOpen}},
      {"DISABLEDS", DAT_USERINTERFACE, MSG_DISABLEDS,
       "General failure in response to MSG_DISABLEDS.  ", open},
      {"PENDING GET", DAT_PENDINGXFERS, MSG_GET,
       "General failure in response to DAT_PENDINGXFER.  ", open},
      // Only a transfer that is ready (or under way) can be ended.
      {"PENDING ENDXFER", DAT_PENDINGXFERS, MSG_ENDXFER,
       "General failure in response to DAT_PENDINGXFER.  ", {kStateXferReady}},
      {"PENDING RESET", DAT_PENDINGXFERS, MSG_RESET,
       "General failure in response to DAT_PENDINGXFER.  ", {kStateXferReady}},
      {"SETUPMEMXFER", DAT_SETUPMEMXFER, MSG_GET,
       "General failure in response to DAT_SETUPMEMXFER, not supported.  ", open},
      {"SETUPFILEXFER", DAT_SETUPFILEXFER, MSG_GETDEFAULT,
       "General failure in response to DAT_SETUPFILEXFER, not supported.  ", open},
      {"XFERGROUP", DAT_XFERGROUP, MSG_GET,
       "General failure in response to DAT_XFERGROUP, not supported.  ", open},
      {"IDENTITY GET", DAT_IDENTITY, MSG_GET, "", any},
  };
  PrivateTemp tmp;
  hvtest::FakeManager manager;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  for (const OpCase& op : ops) {
    for (int32_t state : any) {
      // A real open in 300 needs a device; it is covered above.
      if (op.msg == MSG_OPENDS && state == kStateClosed) continue;
      SCOPED_TRACE(std::string(op.name) + " in " + std::to_string(state));
      gLibraryLoad.openAttempted = 0;
      gSession.state = state;
      gSession.app.Id = 0;
      MessageCatcher catcher;
      alignas(8) uint8_t data[512] = {};
      TW_UINT16 rc = src.Call(&app, DG_CONTROL, op.dat, op.msg, data);
      bool accepted = std::find(op.accepted.begin(), op.accepted.end(), state) !=
                      op.accepted.end();
      TW_UINT16 code = src.Status(&app);
      std::string seqBox = std::string(op.text) + kSeqError;
      bool seqShown = false;
      for (const auto& b : catcher.boxes) seqShown = seqShown || b.text == seqBox;
      if (accepted) {
        EXPECT_NE(code, TWCC_SEQERROR);
        EXPECT_FALSE(seqShown);
      } else {
        EXPECT_EQ(rc, TWRC_FAILURE);
        EXPECT_EQ(code, TWCC_SEQERROR);
        EXPECT_TRUE(seqShown);
      }
    }
  }
  gSession.state = kStateClosed;
}

}  // namespace
