// The network search dialog and its datagrams, on loopback only: answers come from
// simulators on 127.0.0.N and from test sockets, and the search's own datagrams go to a
// loopback target instead of the broadcast address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_driver.h"
#include "dialog_script.h"
#include "discovery/discovery_datagrams.h"
#include "discovery/network_search.h"
#include "message_catcher.h"
#include "resources/resource.h"
#include "private_temp.h"
#include "sim_process.h"
#include "resources/product.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "twain/session.h"

using hvtest::ListData;
using hvtest::ListRows;
using hvtest::ListText;
using hvtest::SendDatagram;
using hvtest::WindowText;

namespace {

constexpr uint32_t kQuietTarget = 0x7F4D0001;  // 127.77.0.1: where the tests' searches send
constexpr char kQuietTargetText[] = "127.77.0.1";

template <typename Condition>
bool PumpUntil(Condition done, int ms = 3000) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < DWORD(ms); Sleep(5)) {
    hvtest::PumpPending();
    if (done()) return true;
  }
  hvtest::PumpPending();
  return done();
}

std::string OwnAddressText() {
  uint32_t a = 0;
  if (!hv::LocalIpv4Address(&a)) return {};
  char text[hv::kIpv4TextBytes];
  hv::FormatIpv4(a, text);
  return text;
}

std::string ResultsFile() {
  char path[MAX_PATH];
  return hv::DiscoveryResultsPath(path, sizeof path) ? path : "";
}

std::string ResultKey(const char* key) {
  char text[64];
  GetPrivateProfileStringA(hv::kSettingsSection, key, "", text, sizeof text, ResultsFile().c_str());
  return text;
}

// An answer to the listener from a test socket. Wine binds a UDP socket given a local address to
// that address's interface instead, so these all come from 127.0.0.1; answers from distinct
// addresses come from simulators.
bool SendAnswer(const std::string& bytes) {
  return SendDatagram("127.0.0.1", "127.0.0.1", hv::kAnswerPort, bytes);
}

// The announcement of a search, sent to one simulator alone, which answers the listener.
bool Announce(const hvtest::SimProcess& sim) {
  return SendDatagram("127.0.0.1", sim.address.c_str(), hv::kAnnouncePort, "9015" + OwnAddressText());
}

// The answer port is fixed; another run on this machine may hold it for a moment.
bool AnswerPortFree() {
  for (int i = 0; i < 100; ++i) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(hv::kAnswerPort);
    bool free = bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
    closesocket(s);
    if (free) return true;
    Sleep(100);
  }
  return false;
}

struct SearchTest : testing::Test {
  hvtest::AnswerPortTurn turn;
  hvtest::PrivateTemp temp;
  hvtest::WinsockUser winsock;
  std::string own;
  HWND dialog = nullptr;

  void SetUp() override {
    hv::gTestSeams.search = {kQuietTarget, "::1", 0};
    hv::gSettings.useUsb = 1;  // no SNMP request
    hv::gSettings.ipNum = 7;
    own = OwnAddressText();
    ASSERT_FALSE(own.empty()) << "the host has no IPv4 address by its name";
    ASSERT_TRUE(AnswerPortFree());
  }
  void TearDown() override {
    if (dialog) DestroyWindow(dialog);
    hvtest::PumpPending();
    EXPECT_EQ(hv::ListenerSocket(), INVALID_SOCKET);
  }
  void OpenModeless() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    dialog = CreateDialogParamA(hv::TextModule(), MAKEINTRESOURCEA(IDD_SEARCH), nullptr,
                                hv::SearchDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    ASSERT_NE(hv::ListenerSocket(), INVALID_SOCKET);
  }
  bool Searching() const { return IsWindowEnabled(GetDlgItem(dialog, IDC_SEARCH_STOP)) != 0; }
};

TEST_F(SearchTest, ListsOnlyAnswersCarryingTheOwnAddressText) {
  hvtest::SimProcess first({"--discovery"}), second({"--discovery"});
  ASSERT_TRUE(first.ready && second.ready);
  WritePrivateProfileStringA(hv::kSettingsSection, "ip5", "10.9.9.9", ResultsFile().c_str());
  OpenModeless();
  // The search starts from nothing: no results file, no count, no rows.
  EXPECT_FALSE(hvtest::FileExists(ResultsFile()));
  EXPECT_EQ(hv::gSettings.ipNum, 0);
  EXPECT_EQ(WindowText(dialog), "Searching Machine ...");
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_SEARCH_START)), "&Search");
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_SEARCH_STOP)), "S&top");
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDOK)), "&OK");
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDCANCEL)), "&Cancel");
  EXPECT_TRUE(Searching());
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SEARCH_START)));
  HWND list = GetDlgItem(dialog, IDC_SEARCH_LIST);
  char header[32] = {};
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT;
  column.pszText = header;
  column.cchTextMax = sizeof header;
  SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  EXPECT_STREQ(header, "Ip Address");
  SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
  EXPECT_STREQ(header, "Device Name");
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 100);
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 250);

  // The devices answer the announcement from their own addresses. Between their answers come
  // datagrams that are all dropped without ending the search; the oversized one fails the
  // receive with WSAEMSGSIZE.
  ASSERT_TRUE(Announce(first));
  ASSERT_TRUE(PumpUntil([&] { return ListRows(dialog) == 1; }));
  const std::string ignored[] = {
      "10.1.2.3" == own ? "10.1.2.4" : "10.1.2.3",  // another host's address text
      own + std::string(1, '\0'),
      own + "1",
      own.substr(0, own.size() - 1),
      "9015" + own,                                 // an announcement, not an answer
      "",
      own + std::string(300 - own.size(), ' '),     // longer than any answer
      own + std::string(256 - own.size(), ' '),     // one byte over the limit, fits the buffer
  };
  for (const std::string& d : ignored) ASSERT_TRUE(SendAnswer(d));
  ASSERT_TRUE(Announce(second));
  ASSERT_TRUE(PumpUntil([&] { return ListRows(dialog) >= 2; }));
  hvtest::PumpPending();

  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_NE(hv::ListenerSocket(), INVALID_SOCKET);
  ASSERT_EQ(ListRows(dialog), 2);
  EXPECT_EQ(ListText(dialog, 0, 0), first.address);
  EXPECT_EQ(ListText(dialog, 1, 0), second.address);
  EXPECT_EQ(ListText(dialog, 0, 1), hv::kProductName);
  EXPECT_EQ(ListText(dialog, 1, 1), hv::kProductName);
  EXPECT_EQ(ListData(dialog, 0), 1);
  EXPECT_EQ(ListData(dialog, 1), 2);
  EXPECT_EQ(hv::gSettings.ipNum, 2);
  EXPECT_EQ(ResultKey("ip0"), first.address);
  EXPECT_EQ(ResultKey("ip1"), second.address);
  EXPECT_EQ(ResultKey("ip2"), "");
  EXPECT_EQ(ResultKey("ip5"), "");
}

TEST_F(SearchTest, StopEndsListeningAndSearchStartsAfresh) {
  OpenModeless();
  ASSERT_TRUE(SendAnswer(own));
  ASSERT_TRUE(PumpUntil([&] { return ListRows(dialog) == 1; }));
  // The dialog's own timer may have ticked while the answer was pumped in: one more tick adds
  // one to whatever it shows.
  const int before = atoi(WindowText(GetDlgItem(dialog, IDC_SEARCH_TIME)).c_str());
  SendMessageA(dialog, WM_TIMER, hv::kSearchTimerId, 0);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_SEARCH_TIME)), std::to_string(before + 1) + " %");

  // An answer whose notice is still queued when Stop closes the listener is neither taken nor
  // read from the closed socket (which would fail and end the dialog).
  ASSERT_TRUE(SendAnswer(own));
  Sleep(200);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_STOP, BN_CLICKED), 0);
  EXPECT_EQ(hv::ListenerSocket(), INVALID_SOCKET);
  EXPECT_FALSE(Searching());
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_SEARCH_START)));
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_SEARCH_TIME)), "");
  ASSERT_TRUE(SendAnswer(own));
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(ListRows(dialog), 1);
  EXPECT_EQ(hv::gSettings.ipNum, 1);

  // Search: a new search from an empty list, results file and count.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_START, BN_CLICKED), 0);
  EXPECT_TRUE(Searching());
  EXPECT_NE(hv::ListenerSocket(), INVALID_SOCKET);
  EXPECT_EQ(ListRows(dialog), 0);
  EXPECT_EQ(hv::gSettings.ipNum, 0);
  EXPECT_FALSE(hvtest::FileExists(ResultsFile()));
  ASSERT_TRUE(SendAnswer(own));
  ASSERT_TRUE(PumpUntil([&] { return ListRows(dialog) == 1; }));
  EXPECT_EQ(ResultKey("ip0"), ListText(dialog, 0, 0));
}

TEST_F(SearchTest, TimerCountsToOneHundredThenStopsListening) {
  OpenModeless();
  for (int i = 1; i <= 100; ++i) SendMessageA(dialog, WM_TIMER, hv::kSearchTimerId, 0);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_SEARCH_TIME)), "100 %");
  EXPECT_TRUE(Searching());
  EXPECT_NE(hv::ListenerSocket(), INVALID_SOCKET);
  SendMessageA(dialog, WM_TIMER, hv::kSearchTimerId, 0);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_SEARCH_TIME)), "100 %");
  EXPECT_FALSE(Searching());
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_SEARCH_START)));
  EXPECT_EQ(hv::ListenerSocket(), INVALID_SOCKET);
}

TEST_F(SearchTest, AClickInTheListKeepsARowChosen) {
  hvtest::SimProcess second({"--discovery"}), third({"--discovery"});
  ASSERT_TRUE(second.ready && third.ready);
  OpenModeless();
  HWND list = GetDlgItem(dialog, IDC_SEARCH_LIST);
  NMHDR click{list, IDC_SEARCH_LIST, UINT(NM_CLICK)};
  SendMessageA(dialog, WM_NOTIFY, IDC_SEARCH_LIST, reinterpret_cast<LPARAM>(&click));  // empty: nothing
  ASSERT_TRUE(SendAnswer(own));
  ASSERT_TRUE(PumpUntil([&] { return ListRows(dialog) == 1; }));
  ASSERT_TRUE(Announce(second));
  ASSERT_TRUE(PumpUntil([&] { return ListRows(dialog) == 2; }));
  ASSERT_TRUE(Announce(third));
  ASSERT_TRUE(PumpUntil([&] { return ListRows(dialog) == 3; }));
  auto selected = [&] {
    return int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), MAKELPARAM(LVNI_SELECTED, 0)));
  };
  EXPECT_EQ(selected(), -1);
  SendMessageA(dialog, WM_NOTIFY, IDC_SEARCH_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(GetFocus(), list);
  // Only focused, not selected: that row becomes the chosen one.
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
  state.state = LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
  SendMessageA(dialog, WM_NOTIFY, IDC_SEARCH_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(selected(), 2);
}

// How the modal dialog ends: its result and the row it hands to the I/O type dialog.
struct EndCase {
  const char* name;
  int selectRow;  // -1: none
  int action;     // IDOK, IDCANCEL, or 0 for a double click in the list
  INT_PTR result;
  int row;
};

TEST_F(SearchTest, EndsWithTheChosenRow) {
  hvtest::SimProcess second({"--discovery"});
  ASSERT_TRUE(second.ready);
  const EndCase cases[] = {
      {"OK without a selection", -1, IDOK, IDOK, 0},
      {"OK on the second row", 1, IDOK, IDOK, 1},
      {"double click on the second row", 1, 0, IDOK, 1},
      {"Cancel", 1, IDCANCEL, IDCANCEL, 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    hv::gNetworkSearch.selectedRow = 5;
    HWND search = nullptr;
    hvtest::MessageCatcher catcher;
    catcher.onDialog = [&](HWND w) {
      if (GetDlgItem(w, IDC_SEARCH_LIST)) search = w;
    };
    hvtest::DialogScript script;
    script.steps = {
        [&] {
          if (!search) return false;
          script.dialogs.push_back(search);
          SendAnswer(own);
          return true;
        },
        [&] {
          if (ListRows(search) < 1) return false;
          Announce(second);
          return true;
        },
        [&] {
          if (ListRows(search) < 2) return false;
          if (c.selectRow >= 0) hvtest::SelectRow(search, c.selectRow);
          if (c.action) {
            hvtest::ClickButton(search, c.action);
          } else {
            NMHDR dbl{GetDlgItem(search, IDC_SEARCH_LIST), IDC_SEARCH_LIST, UINT(NM_DBLCLK)};
            SendMessageA(search, WM_NOTIFY, IDC_SEARCH_LIST, reinterpret_cast<LPARAM>(&dbl));
          }
          return true;
        },
    };
    INT_PTR result = -1;
    hvtest::RunScript(script, [&] { result = hv::RunSearchDialog(nullptr); });
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(result, c.result);
    if (c.result == IDOK) {
      EXPECT_EQ(hv::gNetworkSearch.selectedRow, c.row);
    }
    EXPECT_EQ(hv::gSettings.ipNum, 2);
    EXPECT_EQ(hv::ListenerSocket(), INVALID_SOCKET);
  }
}

// A device that answers over and over, or a flood of copies of one answer, keeps one row and one
// key of the results file: the list holds one row per device address.
TEST_F(SearchTest, RepeatedAnswersKeepOneRowPerDevice) {
  hvtest::SimProcess device({"--discovery"});
  ASSERT_TRUE(device.ready);
  OpenModeless();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = inet_addr("127.0.0.1");
  to.sin_port = htons(hv::kAnswerPort);
  // Sent in bursts the dialog takes in between, so that the copies are received rather than
  // dropped by a full socket queue; each costs the shared wine server a few messages.
  int sent = 0;
  for (int burst = 0; burst < 10; ++burst) {
    for (int i = 0; i < 20; ++i)
      sent += sendto(s, own.data(), int(own.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
              int(own.size());
    hvtest::PumpPending();
  }
  closesocket(s);
  EXPECT_EQ(sent, 200);
  ASSERT_TRUE(Announce(device));  // answered twice: the repeat gets no row either
  ASSERT_TRUE(Announce(device));
  // The other device's row is the barrier: every copy before it has had its turn. Its answer can
  // itself be lost in a full queue, so it is asked again until it shows.
  for (int i = 0; i < 10 && ListRows(dialog) < 2; ++i) {
    if (i) Announce(device);
    PumpUntil([&] { return ListRows(dialog) >= 2; }, 2000);
  }
  hvtest::PumpPending();
  ASSERT_EQ(ListRows(dialog), 2);
  EXPECT_EQ(ListText(dialog, 0, 0), "127.0.0.1");
  EXPECT_EQ(ListText(dialog, 1, 0), device.address);
  EXPECT_EQ(ListData(dialog, 1), 2);
  EXPECT_EQ(hv::gSettings.ipNum, 2);
  char section[4096] = {};
  DWORD n = GetPrivateProfileSectionA(hv::kSettingsSection, section, sizeof section, ResultsFile().c_str());
  std::string keys;
  for (const char* k = section; k < section + n && *k; k += strlen(k) + 1) keys += std::string(k) + ";";
  EXPECT_EQ(keys, "ip0=127.0.0.1;ip1=" + device.address + ";");
}

TEST_F(SearchTest, ListenerCannotOpenOnATakenPort) {
  SOCKET holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(hv::kAnswerPort);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                nullptr);
  EXPECT_EQ(hv::OpenListener(window), 0);
  EXPECT_EQ(hv::ListenerSocket(), INVALID_SOCKET);
  closesocket(holder);
  EXPECT_EQ(hv::OpenListener(window), 1);
  hv::CloseListener();
  DestroyWindow(window);
}

// A UDP socket of the test on a loopback address, for what the search sends.
struct Receiver {
  SOCKET s = INVALID_SOCKET;
  Receiver(int family, const char* address, unsigned short port) {
    s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_storage a{};
    INT length = sizeof a;
    char text[64];
    lstrcpynA(text, address, sizeof text);
    if (s == INVALID_SOCKET ||
        WSAStringToAddressA(text, family, nullptr, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      Close();
      return;
    }
    if (family == AF_INET) reinterpret_cast<sockaddr_in*>(&a)->sin_port = htons(port);
    else reinterpret_cast<sockaddr_in6*>(&a)->sin6_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), length) != 0) Close();
  }
  ~Receiver() { Close(); }
  void Close() {
    if (s != INVALID_SOCKET) closesocket(s);
    s = INVALID_SOCKET;
  }
  // The next datagram, or nullopt-like "<none>" when nothing came within ms.
  std::string Next(int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval t{ms / 1000, (ms % 1000) * 1000};
    if (select(0, &set, nullptr, nullptr, &t) != 1) return "<none>";
    char buf[512];
    int n = recv(s, buf, sizeof buf, 0);
    return n < 0 ? "<error>" : std::string(buf, size_t(n));
  }
};

struct DiscoveryCase {
  int useUsb;
  const char* community;  // nullptr: the setting is absent
  bool snmp4, snmp6;
};

TEST_F(SearchTest, SendsTheRequestByChannelThenTheAnnouncement) {
  const DiscoveryCase cases[] = {
      {0, nullptr, true, false},
      {0, "public", true, false},
      {0, "a-much-longer-community-than-the-default", true, false},
      {1, "public", false, false},
      {2, "public", false, true},
  };
  char ini[MAX_PATH];
  ASSERT_TRUE(hv::SettingsFilePath(ini, sizeof ini));
  for (const DiscoveryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "useUsb " << c.useUsb << " community "
                                    << (c.community ? c.community : "(default)"));
    WritePrivateProfileStringA(hv::kSettingsSection, hv::KeyNameText(hv::kKeySnmpCommunity),
                               c.community, ini);
    hv::gSettings.useUsb = c.useUsb;
    Receiver snmp(AF_INET, kQuietTargetText, hv::kSnmpPort);
    Receiver snmp6(AF_INET6, "::1", hv::kSnmpPort);
    Receiver announce(AF_INET, kQuietTargetText, hv::kAnnouncePort);
    ASSERT_NE(snmp.s, INVALID_SOCKET);
    ASSERT_NE(announce.s, INVALID_SOCKET);
    if (c.snmp6 && snmp6.s == INVALID_SOCKET) {
      ADD_FAILURE() << "no IPv6 loopback socket here";
      continue;
    }

    EXPECT_EQ(hv::SendDiscovery(), 0);
    EXPECT_EQ(announce.Next(2000), "9015" + own);

    std::string community = c.community ? c.community : "mirkal";
    uint8_t expected[hv::kSnmpRequestMaxBytes];
    size_t n = hv::BuildSnmpGetNext(community, expected);
    std::string request(reinterpret_cast<char*>(expected), n);
    ASSERT_GT(n, 7 + community.size());
    EXPECT_EQ(request.substr(7, community.size()), community);
    EXPECT_EQ(snmp.Next(0), c.snmp4 ? request : "<none>");
    if (snmp6.s != INVALID_SOCKET) {
      EXPECT_EQ(snmp6.Next(0), c.snmp6 ? request : "<none>");
    }
  }
}

}  // namespace
