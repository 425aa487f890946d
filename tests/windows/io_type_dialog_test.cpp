// The I/O type dialog run modally and driven by window messages: connection tests against
// simulators on loopback (ready, busy, device states, absent), what OK saves, what Cancel
// restores after a search, and the USB / Network switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/transport.h"
#include "dialog_script.h"
#include "discovery/discovery_datagrams.h"
#include "discovery/io_type_dialog.h"
#include "discovery/network_search.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"

using hvtest::BoxIcon;
using hvtest::ClickButton;
using hvtest::WindowText;

namespace {

constexpr uint32_t kQuietTarget = 0x7F4D0001;  // 127.77.0.1: where the tests' searches send
constexpr uint32_t kAbsentDevice = 0x7F006301;  // 127.0.99.1: nothing listens there

uint32_t ShownAddress(HWND io) {
  DWORD a = 0;
  SendDlgItemMessageA(io, IDC_IO_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a));
  return a;
}

std::string IniFile() {
  char path[MAX_PATH];
  return hv::SettingsFilePath(path, sizeof path) ? path : "";
}

// The "key=value" lines of the settings section, in file order.
std::vector<std::string> SavedSettings() {
  // The section arrives as strings that each end in a null, with one more null after the last. The
  // zeroed buffer makes a missing file or section come out as an empty list.
  char buf[4096] = {};
  GetPrivateProfileSectionA(hv::kSettingsSection, buf, sizeof buf, IniFile().c_str());
  std::vector<std::string> lines;
  // Each step skips one string and its null, and the empty string at the end stops the walk:
  // "UseUSB=0\0UseAuto=7\0\0" gives two entries.
  for (const char* p = buf; *p; p += strlen(p) + 1) lines.push_back(p);
  return lines;
}

// Empty when the machine has no local IPv4 address. The text serves as the payload of the
// datagrams that the Cancel test sends.
std::string OwnAddressText() {
  uint32_t a = 0;
  if (!hv::LocalIpv4Address(&a)) return {};
  char text[hv::kIpv4TextBytes];
  hv::FormatIpv4(a, text);
  return text;
}

// Writes only the settings in memory, never the file, so whatever SavedSettings finds afterwards
// was saved by the dialog.
void SetConnection(int32_t useUsb, int32_t useAuto, int32_t ipNum, int32_t ipSel, uint32_t autoIp) {
  hv::gSettings.useUsb = useUsb;
  hv::gSettings.useAuto = useAuto;
  hv::gSettings.ipNum = ipNum;
  hv::gSettings.ipSel = ipSel;
  hv::gSettings.autoIp = autoIp;
}

// One modal run of the dialog with its script; the catcher answers every message box.
struct IoRun {
  hvtest::MessageCatcher catcher;
  hvtest::DialogScript script;
  HWND io = nullptr, search = nullptr;

  IoRun() {
    // The two windows are told apart by a control that only one of them has. The callback holds a
    // pointer to this object, so an IoRun must stay where it was built.
    catcher.onDialog = [this](HWND w) {
      if (GetDlgItem(w, IDC_SEARCH_LIST)) search = w;
      else if (GetDlgItem(w, IDC_IO_ADDRESS)) io = w;
      else return;
      script.dialogs.push_back(w);
    };
  }
  // The steps run once the dialog is up.
  void Run(std::vector<std::function<bool()>> steps) {
    // The extra first step holds the script back until the dialog exists, so the caller's steps
    // can use io without checking it. A step that returns false has not been met yet and is tried
    // again.
    script.steps = {[this] { return io != nullptr; }};
    script.steps.insert(script.steps.end(), steps.begin(), steps.end());
    // The dialog is modal, so this call returns only after a step has ended it. It must return 0
    // whether it was ended by OK, Cancel or a successful Connect.
    hvtest::RunScript(script, [] { EXPECT_EQ(hv::ShowIoTypeDialog(nullptr), 0); });
    EXPECT_FALSE(script.timedOut);
    EXPECT_TRUE(script.Done());
  }
  // A box was shown and has gone again (its owner is enabled once more).
  std::function<bool()> BoxClosed(size_t count) {
    // The count is the total since the run began, not since the previous step. Waiting for the
    // owner to be enabled keeps the next click from reaching a dialog that a box still blocks.
    return [this, count] { return catcher.boxes.size() >= count && IsWindowEnabled(io); };
  }
  // io is read when the step runs, not when the list of steps is built, because it is still null
  // at that time.
  std::function<bool()> Click(int id) {
    return [this, id] {
      ClickButton(io, id);
      return true;
    };
  }
};

struct IoTypeTest : testing::Test {
  hvtest::AnswerPortTurn turn;
  hvtest::PrivateTemp temp;
  hvtest::WinsockUser winsock;
  void SetUp() override {
    // Searches are aimed at loopback, so a test that presses Search does not address devices on
    // the real network.
    hv::gTestSeams.search = {kQuietTarget, "::1", 0};
    hv::gEnvironment.socketTimeoutMs = 5000;
    SetConnection(0, 1, 0, 0, 0);
  }
};

struct ConnectCase {
  std::vector<std::string> options;
  const char* text;
  BoxIcon icon;
  bool ends;  // Connect OK carries out OK: the dialog ends and saves
};

// Each case gets its own simulator and no settings file. A ready device ends the dialog by itself,
// so that script has no Cancel step; after an error the dialog stays up, and the script must wait
// for the box to go before it cancels.
TEST_F(IoTypeTest, ConnectReportsWhatTheDeviceSays) {
  const ConnectCase cases[] = {
      {{}, "Connect OK", BoxIcon::Information, true},
      {{"--busy"}, "Scanner Busy", BoxIcon::Error, false},
      {{"--status", "1"}, "Document JAM on machine", BoxIcon::Error, false},
      {{"--status", "2"}, "Machine error", BoxIcon::Error, false},
      {{"--status", "3"}, "Scanner Busy", BoxIcon::Error, false},
  };
  for (const ConnectCase& c : cases) {
    SCOPED_TRACE(c.text + std::string(c.options.empty() ? "" : " " + c.options[0]));
    DeleteFileA(IniFile().c_str());
    hvtest::SimProcess sim(c.options);
    ASSERT_TRUE(sim.ready);
    SetConnection(0, 1, 0, 0, sim.addressValue);
    IoRun run;
    if (c.ends)
      run.Run({run.Click(IDC_IO_CONNECT)});
    else
      run.Run({run.Click(IDC_IO_CONNECT), run.BoxClosed(1), run.Click(IDCANCEL)});
    ASSERT_EQ(run.catcher.boxes.size(), 1u);
    EXPECT_EQ(run.catcher.boxes[0].text, c.text);
    EXPECT_EQ(run.catcher.boxes[0].caption, "HALDEN VIRKOSA Q72 PCL TWAIN");
    EXPECT_EQ(run.catcher.boxes[0].icon, c.icon);
    // The connection test must not leave the channel open, whatever the device answered.
    EXPECT_EQ(hv::ScannerChannelOpen(), 0);
    std::vector<std::string> saved = SavedSettings();
    if (c.ends) {
      EXPECT_EQ(saved.size(), 5u);
      EXPECT_NE(std::find(saved.begin(), saved.end(),
                          "AutoIP=" + std::to_string(sim.addressValue)),
                saved.end());
      std::vector<std::string> log = sim.LogLines();
      // The space after the command name is part of the match, so a longer name with the same
      // beginning does not count.
      EXPECT_NE(std::find_if(log.begin(), log.end(),
                             [](const std::string& l) { return l.rfind("CMD_GET_STATUS ", 0) == 0; }),
                log.end());
    } else {
      EXPECT_TRUE(saved.empty());
    }
  }
}

TEST_F(IoTypeTest, ConnectWithoutADeviceSaysNotReady) {
  // The two cases are an address where nobody answers and 0, no address at all; the user sees the
  // same message for both.
  for (uint32_t address : {kAbsentDevice, 0u}) {
    SCOPED_TRACE(address);
    SetConnection(0, 1, 0, 0, address);
    IoRun run;
    run.Run({run.Click(IDC_IO_CONNECT), run.BoxClosed(1), run.Click(IDCANCEL)});
    ASSERT_EQ(run.catcher.boxes.size(), 1u);
    EXPECT_EQ(run.catcher.boxes[0].text, "Scanner not ready");
    EXPECT_EQ(run.catcher.boxes[0].icon, BoxIcon::Error);
  }
}

struct OkCase {
  std::vector<std::string> simOptions;  // no simulator when empty and absent is set
  bool absent;
  const char* box;  // nullptr: none
};

// OK ends the dialog even when the device is missing or busy, so the script needs no Cancel. The
// box only informs, and the values are saved all the same.
TEST_F(IoTypeTest, OkSavesTheFiveConnectionKeysWhateverTheDevice) {
  const OkCase cases[] = {
      {{}, true, "Scanner not ready"},
      {{"--busy"}, false, "Scanner Busy"},
      {{}, false, nullptr},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.box ? c.box : "ready");
    DeleteFileA(IniFile().c_str());
    std::unique_ptr<hvtest::SimProcess> sim;
    uint32_t address = kAbsentDevice;
    // The absent flag alone decides whether a simulator starts; empty options with absent false
    // run one with its defaults.
    if (!c.absent) {
      sim = std::make_unique<hvtest::SimProcess>(c.simOptions);
      ASSERT_TRUE(sim->ready);
      address = sim->addressValue;
    }
    // 7, 3 and 2 differ from the fixture's values, so finding them in the file shows that they
    // were written as they stood in memory.
    SetConnection(0, 7, 3, 2, address);
    IoRun run;
    run.Run({run.Click(IDOK)});
    if (c.box) {
      ASSERT_EQ(run.catcher.boxes.size(), 1u);
      EXPECT_EQ(run.catcher.boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(run.catcher.boxes.empty());
    }
    // Comparing the whole list also checks the order of the keys and that no sixth key is written.
    EXPECT_EQ(SavedSettings(), (std::vector<std::string>{
                                   "UseUSB=0", "UseAuto=7", "IPNum=3", "IPSel=2",
                                   "AutoIP=" + std::to_string(address)}));
  }
}

TEST_F(IoTypeTest, CancelAfterSearchRestoresTheConnectionValues) {
  std::string own = OwnAddressText();
  ASSERT_FALSE(own.empty());
  hvtest::SimProcess sim({"--discovery"});
  ASSERT_TRUE(sim.ready);
  SetConnection(0, 1, 4, 3, 0x0A000005);
  IoRun run;
  // These starting values equal none of the expected ones, so a step that never ran fails the
  // checks below.
  uint32_t shownAfterSearch = 1, autoIpAfterSearch = 1;
  int32_t ipNumAfterSearch = -1, ipSelAfterSearch = -1;
  run.Run({
      [&] { return ShownAddress(run.io) == 0x0A000005; },
      run.Click(IDC_IO_SEARCH),
      [&] {
        // An enabled Stop button shows that the search is running; the answer is sent only after
        // that.
        if (!run.search || !IsWindowEnabled(GetDlgItem(run.search, IDC_SEARCH_STOP))) return false;
        // Row 0 from a test socket, row 1 from the simulator: the choice of row 1 must take
        // the simulator's address from the results file.
        hvtest::SendDatagram("127.0.0.1", "127.0.0.1", hv::kAnswerPort, own);
        return true;
      },
      [&] {
        // Row 0 must be listed before the simulator is prompted, or the two rows could arrive in
        // the other order.
        if (hvtest::ListRows(run.search) < 1) return false;
        hvtest::SendDatagram("127.0.0.1", sim.address.c_str(), hv::kAnnouncePort, "9015" + own);
        return true;
      },
      [&] {
        if (hvtest::ListRows(run.search) < 2) return false;
        hvtest::SelectRow(run.search, 1);
        ClickButton(run.search, IDOK);
        return true;
      },
      [&] {
        if (IsWindow(run.search) || !IsWindowEnabled(run.io)) return false;
        // The values are copied here because Cancel, the last step, puts the old ones back before
        // the checks run.
        shownAfterSearch = ShownAddress(run.io);
        autoIpAfterSearch = hv::gSettings.autoIp;
        ipNumAfterSearch = hv::gSettings.ipNum;
        ipSelAfterSearch = hv::gSettings.ipSel;
        return true;
      },
      run.Click(IDCANCEL),
  });
  EXPECT_EQ(shownAfterSearch, sim.addressValue);
  EXPECT_EQ(autoIpAfterSearch, sim.addressValue);
  // ipNum is the number of rows found and ipSel the zero-based row chosen.
  EXPECT_EQ(ipNumAfterSearch, 2);
  EXPECT_EQ(ipSelAfterSearch, 1);
  EXPECT_EQ(hv::gSettings.autoIp, 0x0A000005u);
  EXPECT_EQ(hv::gSettings.ipNum, 4);
  EXPECT_EQ(hv::gSettings.ipSel, 3);
  EXPECT_EQ(hv::gSettings.useUsb, 0);
  EXPECT_TRUE(SavedSettings().empty());
}

TEST_F(IoTypeTest, SearchFindingNothingClearsTheAddress) {
  SetConnection(0, 1, 4, 3, 0x0A000005);
  IoRun run;
  uint32_t shown = 1;
  run.Run({
      run.Click(IDC_IO_SEARCH),
      [&] {
        if (!run.search) return false;
        ClickButton(run.search, IDOK);
        return true;
      },
      [&] {
        if (IsWindow(run.search) || !IsWindowEnabled(run.io)) return false;
        shown = ShownAddress(run.io);
        return true;
      },
      run.Click(IDCANCEL),
  });
  EXPECT_EQ(shown, 0u);
}

TEST_F(IoTypeTest, SearchFindsTheSimulatorAndConnectUsesIt) {
  hvtest::SimProcess sim({"--discovery"});
  ASSERT_TRUE(sim.ready);
  hv::gTestSeams.search.ipv4 = sim.addressValue;  // the announcement goes to it alone
  SetConnection(0, 1, 0, 0, kAbsentDevice);
  IoRun run;
  run.Run({
      run.Click(IDC_IO_SEARCH),
      [&] { return run.search && hvtest::ListRows(run.search) >= 1; },
      [&] {
        // No row is selected by the script, so OK takes the first one, which is saved as IPSel=0.
        ClickButton(run.search, IDOK);
        return true;
      },
      [&] { return !IsWindow(run.search) && IsWindowEnabled(run.io); },
      run.Click(IDC_IO_CONNECT),
  });
  ASSERT_EQ(run.catcher.boxes.size(), 1u);
  EXPECT_EQ(run.catcher.boxes[0].text, "Connect OK");
  EXPECT_EQ(hv::gSettings.autoIp, sim.addressValue);
  EXPECT_EQ(SavedSettings(), (std::vector<std::string>{
                                 "UseUSB=0", "UseAuto=1", "IPNum=1", "IPSel=0",
                                 "AutoIP=" + std::to_string(sim.addressValue)}));
}

TEST_F(IoTypeTest, UsbAndNetworkSwitchTheAddressControls) {
  SetConnection(1, 1, 0, 0, 0xC0A80114);
  IoRun run;
  // The flags start out opposite to what is expected at opening, so a look that never ran cannot
  // pass.
  struct Seen {
    std::string caption, usb, network, search, connect, ok, cancel;
    bool usbChecked = false, addressEnabled = true, searchEnabled = true;
    uint32_t shown = 0;
  } atOpen, afterNetwork, afterUsb;
  auto look = [&](Seen& s) {
    return [&] {
      HWND io = run.io;
      // The values are assigned by position and must follow the order in which Seen declares its
      // members.
      s = {WindowText(io),
           WindowText(GetDlgItem(io, IDC_IO_USB)),
           WindowText(GetDlgItem(io, IDC_IO_NETWORK)),
           WindowText(GetDlgItem(io, IDC_IO_SEARCH)),
           WindowText(GetDlgItem(io, IDC_IO_CONNECT)),
           WindowText(GetDlgItem(io, IDOK)),
           WindowText(GetDlgItem(io, IDCANCEL)),
           IsDlgButtonChecked(io, IDC_IO_USB) == BST_CHECKED,
           IsWindowEnabled(GetDlgItem(io, IDC_IO_ADDRESS)) != 0,
           IsWindowEnabled(GetDlgItem(io, IDC_IO_SEARCH)) != 0,
           ShownAddress(io)};
      return true;
    };
  };
  int32_t useUsbAfterNetwork = -1, useUsbAfterUsb = -1;
  uint32_t typed = 0;
  run.Run({
      look(atOpen),
      run.Click(IDC_IO_NETWORK),
      [&] { return IsWindowEnabled(GetDlgItem(run.io, IDC_IO_ADDRESS)) != 0; },
      look(afterNetwork),
      [&] {
        useUsbAfterNetwork = hv::gSettings.useUsb;
        // What the user types reaches the settings through the control's notifications.
        SendDlgItemMessageA(run.io, IDC_IO_ADDRESS, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 20, 30, 40));
        typed = hv::gSettings.autoIp;
        return true;
      },
      run.Click(IDC_IO_USB),
      [&] { return !IsWindowEnabled(GetDlgItem(run.io, IDC_IO_ADDRESS)); },
      look(afterUsb),
      [&] {
        useUsbAfterUsb = hv::gSettings.useUsb;
        return true;
      },
      run.Click(IDCANCEL),
  });
  EXPECT_EQ(atOpen.caption, "LAN/USB");
  EXPECT_EQ(atOpen.usb, "&USB");
  EXPECT_EQ(atOpen.network, "Net&work");
  EXPECT_EQ(atOpen.search, "&Search");
  EXPECT_EQ(atOpen.connect, "Co&nnect");
  EXPECT_EQ(atOpen.ok, "&OK");
  EXPECT_EQ(atOpen.cancel, "&Cancel");
  EXPECT_TRUE(atOpen.usbChecked);
  EXPECT_FALSE(atOpen.addressEnabled);
  EXPECT_FALSE(atOpen.searchEnabled);
  EXPECT_EQ(atOpen.shown, 0xC0A80114u);

  EXPECT_FALSE(afterNetwork.usbChecked);
  EXPECT_TRUE(afterNetwork.searchEnabled);
  EXPECT_EQ(useUsbAfterNetwork, 0);
  EXPECT_EQ(typed, 0x0A141E28u);

  EXPECT_TRUE(afterUsb.usbChecked);
  EXPECT_FALSE(afterUsb.searchEnabled);
  EXPECT_EQ(afterUsb.shown, 0x0A141E28u);  // switching to USB keeps the address
  EXPECT_EQ(useUsbAfterUsb, 1);

  // Cancel goes back to the values from the opening of the dialog, past both switches and the
  // typed address.
  EXPECT_EQ(hv::gSettings.useUsb, 1);  // Cancel
  EXPECT_EQ(hv::gSettings.autoIp, 0xC0A80114u);
}

TEST(ParseAddressText, ReadsUpToFourPiecesWithoutRangeCheck) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"192.168.1.20", 0xC0A80114}, {"127.0.0.1", 0x7F000001}, {"", 0},
      {"10.0.0", 0x000A0000},        {"1.2.3.4.5", 0x01020304}, {"256.0.0.1", 0x00000001},
      {"1.2.3.999", 0x010206E7},     {"12x.3", 0x0C03},
  };
  for (const auto& c : cases) EXPECT_EQ(hv::ParseAddressText(c.text), c.value) << c.text;
}

}  // namespace
