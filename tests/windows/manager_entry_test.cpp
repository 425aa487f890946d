// The TWAIN 2 entry: the identity says DF_DS2 and protocol 2.4; DAT_ENTRYPOINT MSG_SET keeps a
// manager's entry points, after which notifications go through its DSM_Entry (not through
// "TWAIN_32.DLL", here our recording stand-in) and what the application frees comes from its
// memory functions; a bad set is refused and changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "fake_dsm/fake_manager.h"
#include "message_catcher.h"
#include "source_session.h"
#include "twain/capability_tables.h"
#include "twain/identity.h"
#include "twain/manager_entry.h"
#include "twain/session.h"
#include "twain/user_interface.h"

using namespace hv;
using hvtest::FakeManager;
using hvtest::MessageCatcher;
using hvtest::PrivateTemp;
using hvtest::SimProcess;
using hvtest::SourceLibrary;

namespace {

// What the test's own "manager" saw.
struct Seen {
  TW_UINT32 originId, destId;
  TW_UINT32 dg;
  TW_UINT16 dat, msg;
};
std::vector<Seen> entryCalls;
std::vector<HGLOBAL> allocated;
int locks = 0, unlocks = 0, frees = 0;

TW_UINT16 HV_TWAIN_CALL TestEntry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                  TW_UINT16 msg, TW_MEMREF) {
  entryCalls.push_back({origin ? origin->Id : 0xFFFFFFFFu, dest ? dest->Id : 0xFFFFFFFFu, dg, dat, msg});
  return TWRC_SUCCESS;
}
TW_HANDLE HV_TWAIN_CALL TestAllocate(TW_UINT32 size) {
  // Not zero-filled, as a manager may hand it: the source must clear it itself.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (void* p = GlobalLock(h)) {
    memset(p, 0xA5, size);
    GlobalUnlock(h);
  }
  allocated.push_back(h);
  return h;
}
void HV_TWAIN_CALL TestFree(TW_HANDLE h) {
  ++frees;
  GlobalFree(h);
}
TW_MEMREF HV_TWAIN_CALL TestLock(TW_HANDLE h) {
  ++locks;
  return GlobalLock(h);
}
void HV_TWAIN_CALL TestUnlock(TW_HANDLE h) {
  ++unlocks;
  GlobalUnlock(h);
}

TW_ENTRYPOINT TestEntryPoints() {
  entryCalls.clear();
  allocated.clear();
  locks = unlocks = frees = 0;
  return TW_ENTRYPOINT{sizeof(TW_ENTRYPOINT), TestEntry, TestAllocate, TestFree, TestLock, TestUnlock};
}

TEST(Twain2Identity, SaysDs2AndProtocolTwoFour) {
  SourceLibrary lib;
  ASSERT_NE(lib.entry, nullptr);
  TW_IDENTITY id{};
  ASSERT_EQ(lib.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_EQ(id.ProtocolMajor, 2);
  EXPECT_EQ(id.ProtocolMinor, 4);
  EXPECT_EQ(id.SupportedGroups & DF_DS2, DF_DS2);
  EXPECT_EQ(id.SupportedGroups & (DG_CONTROL | DG_IMAGE), DG_CONTROL | DG_IMAGE);
}

// Through the real library: the manager's entry points before the open, as TWAINDSM sends them;
// the notification and a capability's container go through them, nothing through TWAIN_32.DLL.
TEST(ManagerEntry, NotificationsAndContainersGoThroughTheGivenEntryPoints) {
  PrivateTemp tmp;
  SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::WriteSettings(tmp, sim.addressValue);
  FakeManager twain32;
  ASSERT_TRUE(twain32.Ready());
  SourceLibrary lib;
  MessageCatcher catcher;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  TW_ENTRYPOINT entry = TestEntryPoints();
  // The manager passes its own copy of the application's identity: only the Id is the same.
  TW_IDENTITY managerCopy = app;
  ASSERT_EQ(lib.Call(&managerCopy, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Open(lib, &managerCopy), TWRC_SUCCESS);

  TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
  ASSERT_EQ(allocated.size(), 1u);
  EXPECT_EQ(cap.hContainer, allocated[0]);
  EXPECT_EQ(cap.ConType, TWON_ONEVALUE);
  {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(cap.hContainer));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] | p[1] << 8, TWTY_UINT16);
    // The Item's high half is zero, not what the manager's block held.
    EXPECT_EQ(p[4] | p[5] << 8, 0);
    GlobalUnlock(cap.hContainer);
  }
  EXPECT_EQ(locks, unlocks) << "the container is handed over unlocked";
  GlobalFree(cap.hContainer);

  ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
  ASSERT_EQ(entryCalls.size(), 1u);
  EXPECT_EQ(entryCalls[0].originId, hvtest::kAssignedSourceId);
  EXPECT_EQ(entryCalls[0].destId, hvtest::kAppId);
  EXPECT_EQ(entryCalls[0].dg, DG_CONTROL);
  EXPECT_EQ(entryCalls[0].dat, DAT_NULL);
  EXPECT_EQ(entryCalls[0].msg, MSG_XFERREADY);
  EXPECT_TRUE(twain32.Calls().empty()) << "TWAIN_32.DLL is not the manager of this session";

  TW_ENTRYPOINT back{sizeof(TW_ENTRYPOINT)};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &back), TWRC_SUCCESS);
  EXPECT_EQ(back.DSM_Entry, entry.DSM_Entry);
  EXPECT_EQ(back.DSM_MemUnlock, entry.DSM_MemUnlock);
  // Once open, a manager does not hand its entry points again.
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_SEQERROR);

  EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
}

// Without DAT_ENTRYPOINT (a TWAIN 1.x manager) the notification goes through TWAIN_32.DLL and
// containers come from GlobalAlloc, as before.
TEST(ManagerEntryInProcess, WithoutEntryPointsTheOneManagerIsTwain32) {
  PrivateTemp tmp;
  FakeManager twain32;
  ASSERT_TRUE(twain32.Ready());
  ForgetManagerEntry();
  EXPECT_EQ(ApplicationMemory(), nullptr);
  entryCalls.clear();
  gSession.source.Id = hvtest::kAssignedSourceId;
  gSession.app.Id = hvtest::kAppId;
  gSession.state = kStateEnabled;
  NotifyApplication(MSG_CLOSEDSREQ);
  EXPECT_TRUE(entryCalls.empty());
  auto calls = twain32.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].msg, MSG_CLOSEDSREQ);
  EXPECT_EQ(calls[0].destId, hvtest::kAppId);
  gSession.app.Id = 0;
  gSession.state = kStateClosed;
}

// DAT_STATUSUTF8: the text of the code the application passes, in a block it frees; asking
// keeps the source's own condition code.
TEST(StatusUtf8InProcess, TextOfTheGivenCodeAndTheCodeKept) {
  ForgetManagerEntry();
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  gSession.app.Id = 0;
  ConditionCode() = TWCC_SEQERROR;
  const struct {
    TW_UINT16 code;
    bool empty;
  } cases[] = {{TWCC_BADVALUE, false}, {TWCC_SEQERROR, false}, {TWCC_SUCCESS, true}};
  for (const auto& c : cases) {
    TW_STATUSUTF8 s{{c.code, 0}, 0, nullptr};
    ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_STATUSUTF8, MSG_GET, &s), TWRC_SUCCESS) << c.code;
    ASSERT_NE(s.UTF8string, nullptr);
    const char* text = static_cast<const char*>(GlobalLock(s.UTF8string));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(s.Size, strlen(text) + 1);
    EXPECT_EQ(s.Size == 1, c.empty) << text;
    GlobalUnlock(s.UTF8string);
    GlobalFree(s.UTF8string);
  }
  EXPECT_EQ(src.Status(&app), TWCC_SEQERROR);
  TW_STATUSUTF8 s{};
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_STATUSUTF8, MSG_SET, &s), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADPROTOCOL);
}

struct BadEntry {
  const char* name;
  void (*spoil)(TW_ENTRYPOINT*);
};
void PrintTo(const BadEntry& c, std::ostream* os) { *os << c.name; }

class ManagerEntryRefused : public testing::TestWithParam<BadEntry> {};

// A short record or a missing function is refused with TWCC_BADVALUE and nothing is kept: the
// next notification still goes through TWAIN_32.DLL.
TEST_P(ManagerEntryRefused, BadValueAndNothingKept) {
  PrivateTemp tmp;
  FakeManager twain32;
  ForgetManagerEntry();
  gSession.state = kStateClosed;
  gSession.app.Id = 0;
  TW_ENTRYPOINT entry = TestEntryPoints();
  GetParam().spoil(&entry);
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
  EXPECT_EQ(gManagerEntry.given, 0);
  EXPECT_EQ(ApplicationMemory(), nullptr);
  TW_ENTRYPOINT back{sizeof(TW_ENTRYPOINT)};
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &back), TWRC_FAILURE);
  EXPECT_EQ(src.Call(&app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
}

constexpr BadEntry kBadEntries[] = {
    {"ShortSize", [](TW_ENTRYPOINT* e) { e->Size = sizeof(TW_ENTRYPOINT) - 1; }},
    {"ZeroSize", [](TW_ENTRYPOINT* e) { e->Size = 0; }},
    {"NoEntry", [](TW_ENTRYPOINT* e) { e->DSM_Entry = nullptr; }},
    {"NoAllocate", [](TW_ENTRYPOINT* e) { e->DSM_MemAllocate = nullptr; }},
    {"NoFree", [](TW_ENTRYPOINT* e) { e->DSM_MemFree = nullptr; }},
    {"NoLock", [](TW_ENTRYPOINT* e) { e->DSM_MemLock = nullptr; }},
    {"NoUnlock", [](TW_ENTRYPOINT* e) { e->DSM_MemUnlock = nullptr; }},
};
INSTANTIATE_TEST_SUITE_P(Cases, ManagerEntryRefused, testing::ValuesIn(kBadEntries),
                         [](const testing::TestParamInfo<BadEntry>& i) { return std::string(i.param.name); });

}  // namespace
