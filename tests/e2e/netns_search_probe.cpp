// Runs the I/O type dialog's network search for real (broadcast) and prints what it found, for
// network_search_netns.sh, which runs it inside a network namespace of its own with two
// simulated devices. It refuses to run anywhere else, since it broadcasts.
//   netns_search_probe.exe USE_USB   (0: SNMP over IPv4, 2: over IPv6)
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../windows/dialog_script.h"
#include "device/transport.h"
#include "discovery/discovery_datagrams.h"
#include "discovery/io_type_dialog.h"
#include "discovery/network_search.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "twain/identity.h"

namespace {

// The text is passed as arguments, not as the format, so a percent sign in a row or a saved value
// prints as it stands. The flush after each line lets a reader on a pipe follow the run while it
// is still going.
void Say(const char* format, const std::string& a = {}, const std::string& b = {}) {
  printf(format, a.c_str(), b.c_str());
  printf("\n");
  fflush(stdout);
}

std::string AddressText(uint32_t a) {
  char text[hv::kIpv4TextBytes];
  hv::FormatIpv4(a, text);
  return text;
}

std::string Number(long v) { return std::to_string(v); }

}  // namespace

// Exit codes: 2 when the guard or the library set-up stops it, 1 when the script timed out, 0
// otherwise. What was found is told only by the printed lines.
int main(int argc, char** argv) {
  char flag[8] = {};
  if (GetEnvironmentVariableA("HV_NETNS_SEARCH", flag, sizeof flag) == 0 || strcmp(flag, "1") != 0) {
    fprintf(stderr, "netns_search_probe: broadcasts; run it through network_search_netns.sh\n");
    return 2;
  }
  if (!hv::AttachLibrary(GetModuleHandleA(nullptr))) return 2;
  hvtest::PrivateTemp temp;
  hvtest::WinsockUser winsock;
  hv::gEnvironment.socketTimeoutMs = 5000;
  hv::gSettings.useUsb = argc > 1 ? atoi(argv[1]) : 0;
  hv::gSettings.useAuto = 1;
  // Count, selection and address start at zero, so the values printed after the search are not
  // leftovers.
  hv::gSettings.ipNum = hv::gSettings.ipSel = 0;
  hv::gSettings.autoIp = 0;
  uint32_t own = 0;
  if (hv::LocalIpv4Address(&own)) Say("local %s", AddressText(own));

  hvtest::MessageCatcher catcher;
  hvtest::DialogScript script;
  script.maxTicks = 2500;  // 50 s: the search listens for 30
  HWND io = nullptr, search = nullptr;
  // Tells the two dialogs apart by a control each holds; a window with neither is left out of the
  // script.
  catcher.onDialog = [&](HWND w) {
    if (GetDlgItem(w, IDC_SEARCH_LIST)) search = w;
    else if (GetDlgItem(w, IDC_IO_ADDRESS)) io = w;
    else return;
    script.dialogs.push_back(w);
  };
  int settle = 0;
  // A step that returns false is tried again on a later tick, so each one first checks that the
  // dialog has reached the state it needs.
  script.steps = {
      [&] {
        if (!io) return false;
        hvtest::ClickButton(io, IDC_IO_SEARCH);
        return true;
      },
      [&] {
        if (!search || !IsWindowEnabled(GetDlgItem(search, IDC_SEARCH_STOP))) return false;
        Say("searching");
        return true;
      },
      [&] {
        if (hvtest::ListRows(search) < 1) return false;
        Say("first answer %s", hvtest::ListText(search, 0, 0));
        return true;
      },
      // Two answers, then a second more for any that should not come.
      [&] { return hvtest::ListRows(search) >= 2 && ++settle > 50; },
      [&] {
        int rows = hvtest::ListRows(search);
        for (int i = 0; i < rows; ++i)
          Say("row %s", Number(i) + " " + hvtest::ListText(search, i, 0) + " | " +
                            hvtest::ListText(search, i, 1) + " | " +
                            Number(long(hvtest::ListData(search, i))));
        hvtest::SelectRow(search, rows - 1);
        hvtest::ClickButton(search, IDOK);
        return true;
      },
      [&] {
        // The search window must be gone and its owner enabled again before the chosen address is
        // read.
        if (IsWindow(search) || !IsWindowEnabled(io)) return false;
        DWORD shown = 0;
        SendDlgItemMessageA(io, IDC_IO_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown));
        Say("chosen %s", AddressText(shown));
        Say("ipNum %s ipSel %s", Number(hv::gSettings.ipNum), Number(hv::gSettings.ipSel));
        hvtest::ClickButton(io, IDC_IO_CONNECT);
        return true;
      },
  };
  hvtest::RunScript(script, [] { hv::ShowIoTypeDialog(nullptr); });
  if (script.timedOut) Say("timed out");

  char path[MAX_PATH];
  if (hv::DiscoveryResultsPath(path, sizeof path)) {
    char section[2048] = {};
    GetPrivateProfileSectionA(hv::kSettingsSection, section, sizeof section, path);
    // The section arrives as strings ended by an empty one: from "A=1" the pointer moves 3 + 1
    // bytes to the next pair. A missing section prints nothing.
    for (const char* p = section; *p; p += strlen(p) + 1) Say("results %s", p);
  }
  for (const hvtest::CaughtBox& b : catcher.boxes) Say("box %s", b.text);
  if (hv::SettingsFilePath(path, sizeof path)) {
    char section[2048] = {};
    GetPrivateProfileSectionA(hv::kSettingsSection, section, sizeof section, path);
    for (const char* p = section; *p; p += strlen(p) + 1) Say("saved %s", p);
  }
  return script.timedOut ? 1 : 0;
}
