// DS_Entry through a fresh load of the real library: identity, dispatch of unknown operations,
// the condition code kept for DAT_STATUS, event screening, careless null pointers, the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ds_loader.h"
#include "message_catcher.h"

using namespace hv;
using hvtest::MessageCatcher;
using hvtest::SourceLibrary;

namespace {

// The source's lines of debug output while it lives. OutputDebugStringA raises
// DBG_PRINTEXCEPTION_C with the text; a vectored handler sees it first and lets it go on to the
// system's own handler, so the production path is what is tested.
struct DebugOutput {
  // Kept in the order raised; the trace tests compare the whole list, so one extra, missing or
  // reordered line fails them.
  std::vector<std::string> lines;
  // The registration token, which RemoveVectoredExceptionHandler needs to take Catch out again.
  PVOID handler;
  // A vectored handler gets no user argument, so Catch finds the live object through this pointer.
  // It holds one object at a time: a second would take over the lines, and its destructor would
  // stop collection for the first.
  static inline DebugOutput* current = nullptr;

  DebugOutput() {
    // Set before the handler is registered, so Catch has a target from its first call; the
    // destructor undoes the two steps in reverse order.
    current = this;
    handler = AddVectoredExceptionHandler(1, Catch);
  }
  ~DebugOutput() {
    RemoveVectoredExceptionHandler(handler);
    current = nullptr;
  }
  // Runs inside the OutputDebugStringA call, on the thread that made it, for every exception in
  // the process, so it has to filter before it touches the parameters.
  static LONG CALLBACK Catch(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    // For this exception, parameter 0 is the text's length and parameter 1 its address; the count
    // is checked before the address is read.
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2 && current) {
      std::string text(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
      // rfind with position 0 can match only at the start, so this is a prefix test that drops
      // debug output from other modules.
      if (text.rfind("HVSCANDS: ", 0) == 0) current->lines.push_back(text);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
};

TEST(DsEntry, ExportsUndecoratedNames) {
  SourceLibrary lib;
  for (const char* name : {"DS_Entry", "AbortBox", "AbortCancel"})
    EXPECT_NE(GetProcAddress(lib.module, name), nullptr) << name;
  // The name a 32-bit stdcall export would have by default: five arguments of four bytes each make
  // @20.
  EXPECT_EQ(GetProcAddress(lib.module, "DS_Entry@20"), nullptr);
}

TEST(DsEntry, IdentityBeforeAnyOpen) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  TW_IDENTITY id;
  // A non-zero fill shows up any field the source leaves unwritten: the zero Id and the empty
  // strings below pass only if they were really stored.
  memset(&id, 0x55, sizeof id);
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_STREQ(id.ProductName, "HALDEN VIRKOSA Q72 PCL TWAIN");
  EXPECT_EQ(id.Id, 0u);
  // TWAIN 2.4; a 1.x manager ignores DF_DS2.
  EXPECT_EQ(id.ProtocolMajor, 2);
  EXPECT_EQ(id.ProtocolMinor, 4);
  EXPECT_EQ(id.Version.MajorNum, 1);
  EXPECT_EQ(id.Version.MinorNum, 6);
  EXPECT_EQ(id.Version.Language, TWLG_USA);
  EXPECT_EQ(id.Version.Country, TWCY_USA);
  // 3 is DG_CONTROL (1) and DG_IMAGE (2) together.
  EXPECT_EQ(id.SupportedGroups, 3u | DF_DS2);
  EXPECT_STREQ(id.Manufacturer, "");
  EXPECT_STREQ(id.ProductFamily, "");
  EXPECT_STREQ(id.Version.Info, "");
  EXPECT_EQ(lib.Status(&app), TWCC_SUCCESS);
}

struct UnknownCase {
  TW_UINT32 dg;
  TW_UINT16 dat, msg;
  const char* box;  // null: no message box
};

TEST(DsEntry, UnknownOperationsFailWithBadProtocol) {
  // Only the last two rows, DG_CONTROL with DAT_IDENTITY or DAT_STATUS and an unsupported message,
  // expect a box. DAT_IDENTITY under group 8 or DG_IMAGE fails silently, so the group counts as
  // well as the type.
  const UnknownCase cases[] = {
      {DG_AUDIO, 0x201, MSG_GET, nullptr},
      {8, DAT_IDENTITY, MSG_GET, nullptr},
      {DG_CONTROL, DAT_NULL, MSG_GET, nullptr},
      {DG_CONTROL, DAT_EVENT, MSG_GET, nullptr},
      {DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr},
      {DG_IMAGE, DAT_PALETTE8, MSG_GET, nullptr},
      {DG_IMAGE, DAT_IDENTITY, MSG_GET, nullptr},
      {DG_CONTROL, DAT_IDENTITY, 0x999,
       "General failure in response to DAT_IDENTITY.  Bad protocol error."},
      {DG_CONTROL, DAT_STATUS, MSG_SET,
       "General failure in response to DAT_STATUS.  Bad protocol error."},
  };
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  for (const UnknownCase& c : cases) {
    // A new catcher for each case, so the count of one below can't include a box from an earlier
    // row.
    MessageCatcher catcher;
    // A real buffer, because a null one can fail with TWCC_BADVALUE instead and hide the protocol
    // check.
    TW_UINT8 data[512] = {};
    EXPECT_EQ(lib.Call(&app, c.dg, c.dat, c.msg, data), TWRC_FAILURE) << c.dg << "/" << c.dat;
    if (c.box) {
      ASSERT_EQ(catcher.boxes.size(), 1u) << c.dat;
      EXPECT_EQ(catcher.boxes[0].text, c.box);
      EXPECT_EQ(catcher.boxes[0].caption, "HALDEN VIRKOSA Q72 PCL TWAIN");
    } else {
      EXPECT_TRUE(catcher.boxes.empty()) << c.dg << "/" << c.dat;
    }
    EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL) << c.dg << "/" << c.dat;
  }
}

// The second status read shows that reading does not clear the code; the successful identity call
// then replaces it with TWCC_SUCCESS.
TEST(DsEntry, StatusKeepsTheCodeUntilTheNextOperation) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  TW_UINT8 data[64] = {};
  ASSERT_EQ(lib.Call(&app, DG_AUDIO, 1, MSG_GET, data), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL);
  EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL);
  TW_IDENTITY id;
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_EQ(lib.Status(&app), TWCC_SUCCESS);
}

TEST(DsEntry, ProcessEventWithoutDialogsIsNotOurs) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  MSG msg = {};
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_TAB;
  // 0x1234 is a marker: the source must leave TWMessage alone when it declines an event. The same
  // record serves all three groups, so a change in any pass is noticed.
  TW_EVENT event = {&msg, 0x1234};
  // The message alone selects the event path, whatever the group and type.
  for (TW_UINT32 dg : {DG_CONTROL, DG_IMAGE, DG_AUDIO}) {
    EXPECT_EQ(lib.Call(&app, dg, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, 0x1234);
  }
}

TEST(DsEntry, NullPointersFailWithBadValueAndNoBox) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  // One catcher spans all the calls, so the single check at the end covers each of them.
  MessageCatcher catcher;
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(lib.Status(&app), TWCC_BADVALUE);
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, nullptr), TWRC_FAILURE);
  // A record without a message is no event of ours, as any other message that is not.
  TW_EVENT empty = {nullptr, 0};
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &empty), TWRC_NOTDSEVENT);
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_STATUS, MSG_GET, nullptr), TWRC_FAILURE);
  // A null origin while no application is connected reaches the handlers like any other.
  TW_IDENTITY id;
  EXPECT_EQ(lib.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_TRUE(catcher.boxes.empty());
}

TEST(DsEntry, TracesEveryOperationWithItsResultAndCondition) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  MessageCatcher catcher;
  // Created after the library is loaded, so nothing traced during the load can enter the list.
  DebugOutput out;
  TW_IDENTITY id;
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  TW_UINT8 data[64] = {};
  ASSERT_EQ(lib.Call(&app, DG_AUDIO, 0x0201, MSG_GET, data), TWRC_FAILURE);
  // This status read is an operation too and gets its own trace line, the third expected: it
  // succeeds, yet shows the TWCC_BADPROTOCOL it reports.
  ASSERT_EQ(lib.Status(&app), TWCC_BADPROTOCOL);
  TW_CAPABILITY pixelType = {0x0101, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &pixelType), TWRC_SUCCESS);
  // The application owns the container a successful MSG_GET returns and has to free it.
  GlobalFree(pixelType.hContainer);
  TW_CAPABILITY unknown = {0x7FFF, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &unknown), TWRC_FAILURE);
  // The application's name is traced at the open; with no identity to fill the open fails at once.
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
  // One line per call above, in order. A type without a known name appears as four hex digits
  // (0x0201), and capability calls add the capability's number.
  const std::vector<std::string> expected = {
      "HVSCANDS: DG_CONTROL/DAT_IDENTITY/MSG_GET -> TWRC_SUCCESS TWCC_SUCCESS\n",
      "HVSCANDS: DG_AUDIO/0x0201/MSG_GET -> TWRC_FAILURE TWCC_BADPROTOCOL\n",
      "HVSCANDS: DG_CONTROL/DAT_STATUS/MSG_GET -> TWRC_SUCCESS TWCC_BADPROTOCOL\n",
      "HVSCANDS: DG_CONTROL/DAT_CAPABILITY/MSG_GET cap=0x0101 -> TWRC_SUCCESS TWCC_SUCCESS\n",
      "HVSCANDS: DG_CONTROL/DAT_CAPABILITY/MSG_GET cap=0x7FFF -> TWRC_FAILURE TWCC_BADCAP\n",
      "HVSCANDS: DG_CONTROL/DAT_IDENTITY/MSG_OPENDS app=\"hv test app\" -> TWRC_FAILURE "
      "TWCC_BADVALUE\n",
  };
  EXPECT_EQ(out.lines, expected);
}

TEST(DsEntry, TracesARunOfEventsByItsFirstCall) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  DebugOutput out;
  MSG msg = {};
  msg.message = WM_MOUSEMOVE;
  TW_EVENT event = {&msg, 0};
  TW_IDENTITY id;
  // Three events, one identity call and two events make six calls but three lines: repeats within
  // a run are dropped, and another operation ends the run, so the next event is traced again.
  for (int i = 0; i < 3; ++i) lib.Call(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  lib.Call(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id);
  for (int i = 0; i < 2; ++i) lib.Call(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  const std::string eventLine =
      "HVSCANDS: DG_CONTROL/DAT_EVENT/MSG_PROCESSEVENT -> TWRC_NOTDSEVENT TWCC_SUCCESS\n";
  const std::vector<std::string> expected = {
      eventLine, "HVSCANDS: DG_CONTROL/DAT_IDENTITY/MSG_GET -> TWRC_SUCCESS TWCC_SUCCESS\n",
      eventLine};
  EXPECT_EQ(out.lines, expected);
}

}  // namespace
