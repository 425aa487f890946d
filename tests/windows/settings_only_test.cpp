// Settings only (DG_CONTROL / DAT_USERINTERFACE / MSG_ENABLEDSUIONLY): the scan dialogs as a user
// knows them with the Scan button reading "OK"; OK saves the settings and sends MSG_CLOSEDSOK
// without a word to the device, Close sends MSG_CLOSEDSREQ; after the disable the next enable
// scans again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dialog_driver.h"
#include "dialog_fixture.h"
#include "resources/resource.h"
#include "settings/scan_settings.h"
#include "ui/dialog_windows.h"

using namespace hv;

namespace {

// Each test enables the source for settings only, acts on the real scan dialog or on the session,
// and then reads the outcome from the source's own globals, the notifications, the INI file and
// the simulator's log. The helpers give the tests one way to enable, to find the dialog and to
// read a saved key. Messages must be pumped after a button press, before the notifications are
// counted.
struct SettingsOnlyTest : hvtest::DialogSessionTest {
  void SetUp() override {
    DialogSessionTest::SetUp();
    StartSim();
    // With false, the scan keys are written and connection keys such as UseUSB and AutoIP stay as
    // they are in the INI file.
    hv::SaveSettings(false);
  }
  TW_UINT16 EnableSettingsOnly() {
    TW_USERINTERFACE ui = {1, 0, GetDesktopWindow()};
    const TW_UINT16 rc = src.Call(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui);
    // Kept in step with the result here, as this enable does not go through the fixture's
    // Enable().
    enabled = rc == TWRC_SUCCESS;
    return rc;
  }
  // The manual dialog wins if both exist; null when neither is open.
  HWND ScanDialog() const { return gDialogs.manualScan ? gDialogs.manualScan : gDialogs.autoScan; }
  std::string ButtonText(int id) const {
    char text[64] = {};
    GetDlgItemTextA(ScanDialog(), id, text, sizeof text);
    return text;
  }
  std::string Saved(const char* key) const {
    char value[32] = {};
    // Read from the file, not from gSettings, so a value that was only changed in memory does not
    // pass; a missing key gives "".
    GetPrivateProfileStringA(kSettingsSection, key, "", value, sizeof value, temp.Path("HVSCANDS.INI").c_str());
    return value;
  }
};

TEST_F(SettingsOnlyTest, OkSavesTheSettingsAndSendsCloseDsOkWithoutScanning) {
  // Counted before the enable, so the comparison below covers opening the dialogs as well as
  // pressing OK.
  const size_t blocksBefore = sim->LogLines().size();
  ASSERT_EQ(EnableSettingsOnly(), TWRC_SUCCESS);
  EXPECT_EQ(gSession.state, kStateEnabled);
  ASSERT_NE(ScanDialog(), nullptr);
  ASSERT_NE(gDialogs.preview, nullptr);
  EXPECT_EQ(ButtonText(IDC_SCAN_SCAN), "OK");
  EXPECT_EQ(ButtonText(IDCANCEL), "&Close");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ScanDialog(), IDC_SCAN_SCAN)));

  // The user's choice, as the resolution list would make it, then OK.
  gSettings.resolution = 150;
  hvtest::Press(ScanDialog(), IDC_SCAN_SCAN);
  hvtest::PumpPending();
  EXPECT_EQ(Notified(MSG_CLOSEDSOK), 1u);
  EXPECT_EQ(Notified(MSG_XFERREADY), 0u);
  EXPECT_EQ(Saved("Resolution"), "150");
  EXPECT_EQ(gSession.state, kStateEnabled) << "the application disables when it hears of it";
  EXPECT_EQ(sim->LogLines().size(), blocksBefore) << "OK says nothing to the device";
  EXPECT_TRUE(catcher.boxes.empty());
  Disable();
  EXPECT_EQ(gSession.settingsOnly, 0);
}

TEST_F(SettingsOnlyTest, CloseSendsCloseDsReq) {
  ASSERT_EQ(EnableSettingsOnly(), TWRC_SUCCESS);
  hvtest::Press(ScanDialog(), IDCANCEL);
  hvtest::PumpPending();
  EXPECT_EQ(Notified(MSG_CLOSEDSREQ), 1u);
  EXPECT_EQ(Notified(MSG_CLOSEDSOK), 0u);
}

TEST_F(SettingsOnlyTest, TheNextEnableScansAgain) {
  ASSERT_EQ(EnableSettingsOnly(), TWRC_SUCCESS);
  Disable();
  Enable();
  EXPECT_EQ(ButtonText(IDC_SCAN_SCAN), "&Scan");
  EXPECT_EQ(gSession.settingsOnly, 0);
}

TEST_F(SettingsOnlyTest, RefusedOutsideStateFourAndWithoutData) {
  // Leaves the source enabled, so the second call, with valid data, can fail only for its state.
  ASSERT_EQ(EnableSettingsOnly(), TWRC_SUCCESS);
  TW_USERINTERFACE ui = {1, 0, GetDesktopWindow()};
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_SEQERROR);
  Disable();
  // Back in state 4 the null data is the only fault, hence TWCC_BADVALUE and not TWCC_SEQERROR.
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, nullptr), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
  EXPECT_EQ(gSession.state, kStateOpen);
}

}  // namespace
