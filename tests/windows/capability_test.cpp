// Capability negotiation: every message of every capability with the containers read back as
// an application reads them, the effects on the settings and tone tables, the document sizes
// the next scan takes, and application containers that are wrong.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adjust/adjustment_state.h"
#include "common/bytes.h"
#include "device/scan_params.h"
#include "device/transport.h"
#include "ds_loader.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/paper_table.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "twain/cap_math.h"
#include "twain/capability.h"
#include "twain/handlers.h"
#include "twain/session.h"

using namespace hv;
using hvtest::MessageCatcher;
using hvtest::SourceLibrary;

namespace {

// Packs a whole part and a fraction counted in 1/65536 into the 32-bit form a TW_FIX32 item has in
// a container, so F(600, 0x8000) stands for 600.5 and F(11, 45875) for 11.7. The whole part is
// narrowed to 16 signed bits, so it has to lie within -32768 to 32767.
TW_UINT32 F(int32_t whole, uint16_t frac = 0) { return Fix32Item({TW_INT16(whole), frac}); }

// A container as the application reads it from the handle it was given; the handle is freed
// as the application would free it.
struct Got {
  TW_UINT16 conType = 0, itemType = 0;
  std::vector<TW_UINT32> items;  // ONE: the item; RANGE: min, max, step, default, current
  // Set for enumerations only, and then they are indexes into items, not values. A range carries
  // its default and current as values in items[3] and items[4].
  TW_UINT32 current = 0, deflt = 0;
  // blockSize is what GlobalSize reports; expectedSize is worked out from the container type, the
  // count in the header and the item width. The tests compare the two to prove that a container is
  // neither short nor oversized.
  size_t blockSize = 0, expectedSize = 0;
};

// Width of one list item. Whatever is not one of the three 32-bit types counts as two bytes, which
// fits the INT16, UINT16 and BOOL items the source answers with; strings, frames and 8-bit types
// would be misread here.
size_t ItemBytes(TW_UINT16 type) {
  return type == TWTY_FIX32 || type == TWTY_INT32 || type == TWTY_UINT32 ? 4 : 2;
}

// Consumes the container: locks it, reads the fields at their packed offsets (type at 0, then a
// value or a count at 2), unlocks, frees and clears the handle. A TW_CAPABILITY can therefore be
// taken once; the caller needs a new query for a second look.
Got Take(TW_CAPABILITY& cap) {
  Got g;
  g.conType = cap.ConType;
  HGLOBAL h = static_cast<HGLOBAL>(cap.hContainer);
  EXPECT_NE(h, nullptr);
  // EXPECT_NE records the failure but lets the function run on, so the null handle has to be
  // turned away here before GlobalSize and GlobalLock see it.
  if (!h) return g;
  g.blockSize = GlobalSize(h);
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(h));
  EXPECT_NE(p, nullptr);
  if (p) {
    g.itemType = LoadLe16(p);
    size_t size = ItemBytes(g.itemType);
    // Reads n items at their own width and widens them without sign extension, so that lists of
    // 16-bit and 32-bit items compare against the same vector type.
    auto listAt = [&](size_t offset, uint32_t n) {
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* q = p + offset + k * size;
        g.items.push_back(size == 4 ? LoadLe32(q) : LoadLe16(q));
      }
    };
    switch (g.conType) {
      case TWON_ONEVALUE:
        // The item field is read as 32 bits whatever the item type. A 16-bit value must therefore
        // arrive with its upper half zero: a transfer count of -1 is expected as 0xFFFF, not
        // 0xFFFFFFFF.
        g.items.push_back(LoadLe32(p + 2));
        g.expectedSize = 6;
        break;
      case TWON_RANGE:
        // Five 32-bit values follow the two-byte type, whatever that type is: 2 + 5 * 4 = 22
        // bytes.
        for (int k = 0; k < 5; ++k) g.items.push_back(LoadLe32(p + 2 + 4 * k));
        g.expectedSize = 22;
        break;
      case TWON_ENUMERATION: {
        uint32_t n = LoadLe32(p + 2);
        g.current = LoadLe32(p + 6);
        g.deflt = LoadLe32(p + 10);
        // The 14-byte header, the items and one byte more. Three UINT16 items give 3 * 2 + 15 =
        // 21, three FIX32 items 3 * 4 + 15 = 27.
        g.expectedSize = n * size + 15;
        // With a count larger than the block holds, the items are left unread rather than read
        // past its end. The list then stays empty and the caller's comparison of items or sizes
        // fails.
        if (g.expectedSize <= g.blockSize) listAt(14, n);
        break;
      }
      case TWON_ARRAY: {
        uint32_t n = LoadLe32(p + 2);
        // As for the enumeration, but the array header is only type and count, 6 bytes, so the
        // items start at offset 6 and the constant is 7.
        g.expectedSize = n * size + 7;
        if (g.expectedSize <= g.blockSize) listAt(6, n);
        break;
      }
      default: ADD_FAILURE() << "container type " << g.conType;
    }
    GlobalUnlock(h);
  }
  // GlobalFree returns null when it succeeds, so this also proves that the source handed out a
  // global memory handle the application is able to free.
  EXPECT_EQ(GlobalFree(h), nullptr);
  cap.hContainer = nullptr;
  return g;
}

// Calls the handler directly in this process, not through the library's entry point. Settings,
// session and capability state can thus be prepared and inspected as globals, and the reason for a
// refusal is read afterwards with ConditionCode().
TW_UINT16 CallCap(TW_UINT16 msg, TW_CAPABILITY* cap) {
  OperationRecord op = {nullptr, DG_CONTROL, DAT_CAPABILITY, msg, cap};
  return HandleCapability(op);
}

// msg on capId in process; the container it returns, read back.
Got Ask(TW_UINT16 capId, TW_UINT16 msg) {
  // TWON_DONTCARE16 leaves the choice of container to the source, and Take then reads whichever
  // type was filled in. The same call serves MSG_RESET, which also answers with a container when
  // it succeeds.
  TW_CAPABILITY cap = {capId, TWON_DONTCARE16, nullptr};
  TW_UINT16 rc = CallCap(msg, &cap);
  EXPECT_EQ(rc, TWRC_SUCCESS) << std::hex << capId << " msg " << msg << " cc " << ConditionCode();
  // Anything but plain success, TWRC_CHECKSTATUS included, is reported above and yields an empty
  // Got, so the handle is not touched. Tests that expect a refusal use CallCap instead.
  if (rc != TWRC_SUCCESS) return {};
  return Take(cap);
}

// An application's container block, freed when the test is done with it.
struct AppBlock {
  // Owned by this object from allocation to destruction; the tests lend it to the source through a
  // TW_CAPABILITY.
  HGLOBAL h = nullptr;
  explicit AppBlock(const std::vector<uint8_t>& bytes) {
    // GHND asks for movable, zeroed memory, so the block has to be locked before the bytes can be
    // copied in. For an empty vector there is nothing to copy and the lock is skipped.
    h = GlobalAlloc(GHND, bytes.size());
    if (h && !bytes.empty()) {
      memcpy(GlobalLock(h), bytes.data(), bytes.size());
      GlobalUnlock(h);
    }
  }
  ~AppBlock() {
    if (h) GlobalFree(h);
  }
  // A copy would hold the same handle and free it a second time, so copying is ruled out.
  AppBlock(const AppBlock&) = delete;
  AppBlock& operator=(const AppBlock&) = delete;
};

// Builds the 6-byte TW_ONEVALUE: the type at offset 0 and a full 32-bit item at offset 2, even for
// 16-bit types. The item is raw bits, so a FIX32 goes through F and an INT16 of -1 is written as
// 0xFFFF.
std::vector<uint8_t> OneValueBytes(TW_UINT16 type, TW_UINT32 item) {
  std::vector<uint8_t> b(6);
  StoreLe16(&b[0], type);
  StoreLe32(&b[2], item);
  return b;
}

// A TW_ENUMERATION of UINT16 items; claimed is the NumItems written (the real count if 0).
std::vector<uint8_t> EnumBytes(const std::vector<uint16_t>& items, uint32_t claimed = 0,
                               TW_UINT16 type = TWTY_UINT16) {
  // The vector starts zeroed, so CurrentIndex at offset 6 and DefaultIndex at offset 10 are 0
  // unless a test overwrites them. The items stay two bytes apart whatever type is named; a
  // foreign type changes the label alone.
  std::vector<uint8_t> b(14 + 2 * items.size());
  StoreLe16(&b[0], type);
  // A claimed count lets the header disagree with the block. With two items and 1000 claimed, the
  // block is 18 bytes long while its header promises 14 + 2000.
  StoreLe32(&b[2], claimed ? claimed : uint32_t(items.size()));
  for (size_t k = 0; k < items.size(); ++k) StoreLe16(&b[14 + 2 * k], items[k]);
  return b;
}

// The block lives for this one call and is freed on return, so the source has to copy what it
// needs during MSG_SET. The handle check makes sure the source did not replace or clear a
// container that belongs to the application.
TW_UINT16 SetWith(TW_UINT16 capId, TW_UINT16 conType, const std::vector<uint8_t>& bytes) {
  AppBlock block(bytes);
  TW_CAPABILITY cap = {capId, conType, block.h};
  TW_UINT16 rc = CallCap(MSG_SET, &cap);
  EXPECT_EQ(cap.hContainer, block.h) << "MSG_SET must leave the application's container alone";
  return rc;
}

// Shorthand for the common one-value set. The item type may differ from the capability's own type,
// which several tests use on purpose, for example a UINT16 150 for a resolution.
TW_UINT16 SetOne(TW_UINT16 capId, TW_UINT16 type, TW_UINT32 item) {
  return SetWith(capId, TWON_ONEVALUE, OneValueBytes(type, item));
}

// Settings as an open with a settings file leaves them.
void UseOpenSettings(int32_t scanMode, uint16_t resolution, int32_t unit) {
  // The settings are cleared whole so that nothing from an earlier test shows through. gCapability
  // is not cleared here; it changes only as far as the alignment call at the end changes it, so a
  // test that depends on the allowed list sets or resets it itself.
  gSettings = {};
  gSettings.scanMode = scanMode;
  gSettings.resolution = resolution;
  gSettings.unit = unit;
  gSettings.paperSize = kPaperA4Sef;
  // The area is in 1/100 inch: A4 as 8.27 by 11.70 inches.
  gSettings.areaRight = 827;
  gSettings.areaBottom = 1170;
  // The order matters: the derived fields follow from the raw ones filled in above, and the
  // capabilities are aligned with the finished settings last.
  DeriveSettings(gSettings);
  gSession.state = kStateOpen;
  AlignCapabilitiesWithSettings();
}

// Taking the curve as a reference to an array of exactly 256 keeps its length in the type. The
// ASSERT stops at the first differing entry and leaves this helper only, so the calling test goes
// on after a mismatch.
void ExpectAllToneTables(const uint8_t (&curve)[256], const char* what) {
  for (int b = 0; b < kToneBankCount; ++b)
    for (int t = 0; t < 4; ++t)
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gAdjust.banks[b].table[t][i], curve[i])
            << what << ": bank " << b << " table " << t << " input " << i;
}

// --- Queries --------------------------------------------------------------------------------

struct QueryCase {
  TW_UINT16 cap, msg, conType, itemType;
  // In the form Take produces: the single value, the five range values, or the list, widened to 32
  // bits.
  std::vector<TW_UINT32> items;
  // Indexes into items, compared for enumerations alone; rows for other containers leave them at
  // 0.
  TW_UINT32 current = 0, deflt = 0;
};

// Widens the 16-bit capability ids so that the list can be compared directly with Got::items.
std::vector<TW_UINT32> SupportedCapsList() {
  return std::vector<TW_UINT32>(kSupportedCaps.begin(), kSupportedCaps.end());
}

// The same answer to MSG_GET, MSG_GETCURRENT and MSG_GETDEFAULT.
void AddSame(std::vector<QueryCase>& v, TW_UINT16 cap, TW_UINT16 conType, TW_UINT16 itemType,
             std::vector<TW_UINT32> items) {
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT})
    v.push_back({cap, msg, conType, itemType, items});
}

// The table is built first, then checked for completeness against kSupportedCaps, and only then
// run. A capability added to the source without rows here fails the count rather than going
// untested.
TEST(Capability, QueriesOfEveryCapability) {
  // Grey, 600 dpi, centimetres: values that differ from every default.
  UseOpenSettings(1, 600, 1);
  const TW_UINT16 O = TWON_ONEVALUE, E = TWON_ENUMERATION, R = TWON_RANGE;
  // The last two numbers of an enumeration row are indexes. Grey is index 1 of {0, 1, 2}, and the
  // depth list runs in step, so index 1 there is 8 bits. No fixed size is not part of the size
  // list: MSG_GET then reports index 0 although MSG_GETCURRENT answers TWSS_NONE.
  std::vector<QueryCase> cases = {
      {ICAP_PIXELTYPE, MSG_GET, E, TWTY_UINT16, {0, 1, 2}, 1, 0},
      {ICAP_PIXELTYPE, MSG_GETCURRENT, O, TWTY_UINT16, {TWPT_GRAY}},
      {ICAP_PIXELTYPE, MSG_GETDEFAULT, O, TWTY_UINT16, {TWPT_BW}},
      {ICAP_BITDEPTH, MSG_GET, E, TWTY_UINT16, {1, 8, 24}, 1, 0},
      {ICAP_BITDEPTH, MSG_GETCURRENT, O, TWTY_UINT16, {8}},
      {ICAP_BITDEPTH, MSG_GETDEFAULT, O, TWTY_UINT16, {1}},
      {ICAP_UNITS, MSG_GET, E, TWTY_UINT16, {0, 1, 5}, 1, 0},
      {ICAP_UNITS, MSG_GETCURRENT, O, TWTY_UINT16, {TWUN_CENTIMETERS}},
      {ICAP_UNITS, MSG_GETDEFAULT, O, TWTY_UINT16, {TWUN_INCHES}},
      {ICAP_XFERMECH, MSG_GET, E, TWTY_UINT16, {0, 1, 2}, 0, 0},
      {ICAP_XFERMECH, MSG_GETCURRENT, O, TWTY_UINT16, {0}},
      {ICAP_XFERMECH, MSG_GETDEFAULT, O, TWTY_UINT16, {0}},
      {ICAP_IMAGEFILEFORMAT, MSG_GET, E, TWTY_UINT16, {TWFF_BMP, TWFF_TIFF}, 0, 0},
      {ICAP_IMAGEFILEFORMAT, MSG_GETCURRENT, O, TWTY_UINT16, {TWFF_BMP}},
      {ICAP_IMAGEFILEFORMAT, MSG_GETDEFAULT, O, TWTY_UINT16, {TWFF_BMP}},
      {ICAP_PIXELFLAVOR, MSG_GET, E, TWTY_UINT16, {0, 1}, 0, 0},
      {ICAP_PIXELFLAVOR, MSG_GETCURRENT, O, TWTY_UINT16, {0}},
      {ICAP_PIXELFLAVOR, MSG_GETDEFAULT, O, TWTY_UINT16, {0}},
      {ICAP_SUPPORTEDSIZES, MSG_GET, E, TWTY_UINT16, {11, 6, 1, 2, 5, 9, 4, 3}, 0, 0},
      {ICAP_SUPPORTEDSIZES, MSG_GETCURRENT, O, TWTY_UINT16, {TWSS_NONE}},
      {ICAP_SUPPORTEDSIZES, MSG_GETDEFAULT, O, TWTY_UINT16, {TWSS_A3}},
      {CAP_XFERCOUNT, MSG_GET, O, TWTY_INT16, {0xFFFF}},
      {CAP_XFERCOUNT, MSG_GETCURRENT, O, TWTY_INT16, {0xFFFF}},
      {CAP_XFERCOUNT, MSG_GETDEFAULT, O, TWTY_INT16, {0xFFFF}},
  };
  // The range order is minimum, maximum, step, default, current, with both tone values neutral
  // after the open.
  for (TW_UINT16 c : {ICAP_BRIGHTNESS, ICAP_CONTRAST}) {
    cases.push_back({c, MSG_GET, R, TWTY_FIX32, {F(-1000), F(1000), F(1), F(0), F(0)}});
    cases.push_back({c, MSG_GETCURRENT, O, TWTY_FIX32, {F(0)}});
    cases.push_back({c, MSG_GETDEFAULT, O, TWTY_FIX32, {F(0)}});
  }
  // 600 dpi was opened, so the current index is 2 while the default index stays at 1, which is
  // 300.
  for (TW_UINT16 c : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
    cases.push_back({c, MSG_GET, E, TWTY_FIX32, {F(150), F(300), F(600)}, 2, 1});
    cases.push_back({c, MSG_GETCURRENT, O, TWTY_FIX32, {F(600)}});
    cases.push_back({c, MSG_GETDEFAULT, O, TWTY_FIX32, {F(300)}});
  }
  AddSame(cases, ICAP_COMPRESSION, O, TWTY_UINT16, {TWCP_NONE});
  AddSame(cases, CAP_FEEDERENABLED, O, TWTY_BOOL, {1});
  AddSame(cases, CAP_FEEDERLOADED, O, TWTY_BOOL, {0});
  AddSame(cases, CAP_SUPPORTEDCAPS, TWON_ARRAY, TWTY_UINT16, SupportedCapsList());
  AddSame(cases, CAP_AUTOFEED, O, TWTY_BOOL, {0});
  AddSame(cases, CAP_CLEARPAGE, O, TWTY_BOOL, {0});
  AddSame(cases, CAP_INDICATORS, O, TWTY_BOOL, {1});
  AddSame(cases, CAP_UICONTROLLABLE, O, TWTY_BOOL, {1});
  AddSame(cases, CAP_ENABLEDSUIONLY, O, TWTY_BOOL, {1});
  AddSame(cases, CAP_CUSTOMDSDATA, O, TWTY_BOOL, {1});
  // Every DG << 16 | DAT that DS_Entry's tables answer.
  AddSame(cases, CAP_SUPPORTEDDATS, TWON_ARRAY, TWTY_UINT32,
          {0x10001, 0x10002, 0x10003, 0x10005, 0x10006, 0x10007, 0x10008, 0x10011, 0x10009, 0x1000A,
           0x1000C, 0x10403, 0x20101, 0x20102, 0x20103, 0x20104, 0x20105});
  AddSame(cases, ICAP_LIGHTSOURCE, O, TWTY_UINT16, {TWLS_WHITE});
  // Centimetres, with the fraction cut off rather than rounded: 11.7 inches * 2.54 = 29.718, and
  // 0.718 * 65536 = 47054.8 becomes 47054. In the same way 17 * 2.54 = 43.18 gives a fraction of
  // 11796.
  AddSame(cases, ICAP_PHYSICALWIDTH, O, TWTY_FIX32, {F(29, 47054)});
  AddSame(cases, ICAP_PHYSICALHEIGHT, O, TWTY_FIX32, {F(43, 11796)});
  AddSame(cases, ICAP_BITORDER, O, TWTY_UINT16, {TWBO_MSBFIRST});
  AddSame(cases, ICAP_LIGHTPATH, O, TWTY_UINT16, {0});
  AddSame(cases, ICAP_PLANARCHUNKY, O, TWTY_UINT16, {TWPC_CHUNKY});
  AddSame(cases, ICAP_XSCALING, O, TWTY_FIX32, {F(1)});
  AddSame(cases, ICAP_YSCALING, O, TWTY_FIX32, {F(1)});

  // Every capability but CAP_DEVICEONLINE (which talks to the channel, below) is covered.
  for (TW_UINT16 c : kSupportedCaps) {
    if (c == CAP_DEVICEONLINE) continue;
    size_t n = 0;
    for (const QueryCase& q : cases) n += q.cap == c;
    // One row for each of MSG_GET, MSG_GETCURRENT and MSG_GETDEFAULT; a missing or doubled row
    // shows up as a count other than 3.
    EXPECT_EQ(n, 3u) << std::hex << c;
  }
  for (const QueryCase& q : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "cap 0x" << q.cap << " msg " << q.msg);
    Got g = Ask(q.cap, q.msg);
    EXPECT_EQ(g.conType, q.conType);
    EXPECT_EQ(g.itemType, q.itemType);
    EXPECT_EQ(g.items, q.items);
    EXPECT_EQ(g.blockSize, g.expectedSize);
    if (q.conType == TWON_ENUMERATION) {
      EXPECT_EQ(g.current, q.current);
      EXPECT_EQ(g.deflt, q.deflt);
    }
    EXPECT_EQ(ConditionCode(), TWCC_SUCCESS);
  }
}

// The same physical size in the three stored units: 11.7 by 17 inches, its value in centimetres,
// and 0 for unit 2, pixels, where no length is given.
TEST(Capability, PhysicalSizeFollowsTheUnit) {
  const struct {
    int32_t unit;
    TW_UINT32 width, height;
  } cases[] = {{0, F(11, 45875), F(17, 0)}, {1, F(29, 47054), F(43, 11796)}, {2, F(0), F(0)}};
  for (const auto& c : cases) {
    UseOpenSettings(5, 300, c.unit);
    EXPECT_EQ(Ask(ICAP_PHYSICALWIDTH, MSG_GET).items, std::vector<TW_UINT32>{c.width}) << c.unit;
    EXPECT_EQ(Ask(ICAP_PHYSICALHEIGHT, MSG_GETCURRENT).items, std::vector<TW_UINT32>{c.height});
  }
}

// What an application sets is what it reads back, whatever dialogs exist; the progress dialog
// of a scan without the source's dialogs follows it (user_interface_test).
TEST(Capability, IndicatorsReportTheNegotiatedValue) {
  UseOpenSettings(1, 300, 0);
  // A real window handle stands for an existing dialog. It has no visible style, so nothing
  // appears on the screen.
  HWND window =
      CreateWindowA("STATIC", "auto", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // Runs the whole sequence without and with a dialog handle in gDialogs; the answers must be the
  // same both times.
  for (HWND autoDialog : {HWND(nullptr), window}) {
    gDialogs.autoScan = autoDialog;
    ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
    EXPECT_EQ(Ask(CAP_INDICATORS, MSG_GET).items, std::vector<TW_UINT32>{0});
    EXPECT_EQ(Ask(CAP_INDICATORS, MSG_GETCURRENT).items, std::vector<TW_UINT32>{0});
    // The default is a constant of the source and must not follow the value just set to 0.
    EXPECT_EQ(Ask(CAP_INDICATORS, MSG_GETDEFAULT).items, std::vector<TW_UINT32>{1});
    ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 1), TWRC_SUCCESS);
    EXPECT_EQ(Ask(CAP_INDICATORS, MSG_GETCURRENT).items, std::vector<TW_UINT32>{1});
    // Back to 0 first, so that the reset below has a value to change; after the set to 1 above it
    // would prove nothing.
    ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
    EXPECT_EQ(Ask(CAP_INDICATORS, MSG_RESET).items, std::vector<TW_UINT32>{1});
    EXPECT_EQ(Ask(CAP_INDICATORS, MSG_GET).items, std::vector<TW_UINT32>{1});
  }
  // The global is cleared before the window goes away, so that later tests do not find a handle to
  // a destroyed window in it.
  gDialogs.autoScan = nullptr;
  DestroyWindow(window);
}

TEST(Capability, DeviceOnlineAsksTheChannel) {
  hvtest::PrivateTemp temp;
  UseOpenSettings(5, 300, 0);
  gSettings.useUsb = 1;  // no still-image driver here: nothing answers
  // No answering device is a valid answer, 0, and not a failure: Ask would report anything but
  // TWRC_SUCCESS.
  EXPECT_EQ(Ask(CAP_DEVICEONLINE, MSG_GET).items, std::vector<TW_UINT32>{0});
  CloseScanner();

  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  hvtest::UseSimulator(sim);
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
    Got g = Ask(CAP_DEVICEONLINE, msg);
    EXPECT_EQ(g.itemType, TWTY_BOOL);
    EXPECT_EQ(g.items, std::vector<TW_UINT32>{1}) << msg;
    // Closed after each query so that the next message does not lean on a connection its
    // predecessor left behind.
    CloseScanner();
  }
}

// Sets and resets are taken in every state until a transfer is ready; from then on the image is
// fixed (DAT_IMAGEINFO may have described it) and they are out of sequence, while asking goes on.
TEST(Capability, SetInEveryStateUntilATransferIsReady) {
  MessageCatcher catcher;
  UseOpenSettings(1, 300, 0);
  // The state is written directly, without going through open or enable, so the loop tests the
  // state check alone. Each pass ends with a reset to 300 dpi, index 1, and checks that
  // negotiating did not move the state.
  for (int32_t state : {kStateClosed, kStateOpen, kStateEnabled}) {
    gSession.state = state;
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, F(150)), TWRC_SUCCESS) << state;
    EXPECT_EQ(Ask(ICAP_XRESOLUTION, MSG_GETCURRENT).items, std::vector<TW_UINT32>{F(150)});
    EXPECT_EQ(Ask(ICAP_XRESOLUTION, MSG_RESET).current, 1u) << state;
    EXPECT_EQ(gSession.state, state);
  }
  // The loop left 300 dpi behind. Starting from 150 makes both refusals below provable: a set that
  // slipped through would show 600, a reset that slipped through 300.
  ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, F(150)), TWRC_SUCCESS);
  gSession.state = kStateXferReady;
  EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, F(600)), TWRC_FAILURE);
  EXPECT_EQ(ConditionCode(), TWCC_SEQERROR);
  EXPECT_EQ(gSettings.xResolution, 150);
  // Sent through CallCap because Ask treats a refusal as a test failure. The handle starts as null
  // and has to stay so, since a refused reset returns no container.
  TW_CAPABILITY reset = {ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(CallCap(MSG_RESET, &reset), TWRC_FAILURE);
  EXPECT_EQ(ConditionCode(), TWCC_SEQERROR);
  EXPECT_EQ(reset.hContainer, nullptr);
  EXPECT_EQ(gSettings.xResolution, 150);
  EXPECT_EQ(Ask(ICAP_XRESOLUTION, MSG_GETCURRENT).items, std::vector<TW_UINT32>{F(150)});
  // The session state is a global shared with the other tests, so it is put back to open.
  gSession.state = kStateOpen;
  EXPECT_TRUE(catcher.boxes.empty());
}

// --- Through the library ------------------------------------------------------------------

TEST(Capability, LibraryAnswersEveryCapabilityBeforeAnyOpen) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  MessageCatcher catcher;
  // Before any change the resolution enumeration stands at 300 of 150, 300, 600.
  TW_CAPABILITY cap = {ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
  // Nothing has been opened or set through this library yet, so the answer shows its starting
  // values: index 1, 300 dpi, as both current and default.
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
  Got res = Take(cap);
  EXPECT_EQ(res.conType, TWON_ENUMERATION);
  EXPECT_EQ(res.itemType, TWTY_FIX32);
  EXPECT_EQ(res.items, (std::vector<TW_UINT32>{F(150), F(300), F(600)}));
  EXPECT_EQ(res.current, 1u);
  EXPECT_EQ(res.deflt, 1u);

  // The list the library reports is the list it serves.
  cap = {CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
  std::vector<TW_UINT32> served = Take(cap).items;
  // An ASSERT, because the loop below takes its ids from this list; a wrong list would make the
  // rest meaningless.
  ASSERT_EQ(served, SupportedCapsList());
  for (TW_UINT32 c : served) {
    // Left out because its answer depends on a device; DeviceOnlineAsksTheChannel covers it in
    // process.
    if (c == CAP_DEVICEONLINE) continue;
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
      // The ids were widened to 32 bits when the array was read back, so they are narrowed again
      // for the request.
      cap = {TW_UINT16(c), TWON_DONTCARE16, nullptr};
      EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, msg, &cap), TWRC_SUCCESS)
          << std::hex << c << " msg " << msg;
      Got g = Take(cap);
      EXPECT_EQ(g.blockSize, g.expectedSize) << std::hex << c;
    }
  }
  EXPECT_TRUE(catcher.boxes.empty());
}

// Two kinds of refusal are told apart: known messages with a wrong target or a missing pointer
// fail silently, while messages the capability handler does not serve also raise a message box.
TEST(Capability, LibraryRefusalsAndTheirBoxes) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  const TW_UINT16 readOnly[] = {CAP_FEEDERENABLED, CAP_FEEDERLOADED,   CAP_SUPPORTEDCAPS,
                                CAP_AUTOFEED,      CAP_CLEARPAGE,      CAP_UICONTROLLABLE,
                                CAP_DEVICEONLINE,  ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT};
  // A well-formed container shared by the refused calls, so that the refusal can only come from
  // the capability or the message and not from the data.
  AppBlock one(OneValueBytes(TWTY_UINT16, 0));
  {
    // Lives in its own block so that the count of boxes for the silent refusals is settled before
    // the messages that do raise one are sent.
    MessageCatcher catcher;
    for (TW_UINT16 c : readOnly) {
      for (TW_UINT16 msg : {MSG_SET, MSG_RESET}) {
        TW_CAPABILITY cap = {c, TWON_ONEVALUE, one.h};
        EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, msg, &cap), TWRC_FAILURE);
        EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL) << std::hex << c << " msg " << msg;
        // The handle must come back unchanged for MSG_RESET too, although a successful reset would
        // put a container of the source's own in its place.
        EXPECT_EQ(cap.hContainer, one.h);
      }
    }
    // A capability the source does not have, whatever is asked.
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET}) {
      // BADCAP has to win over the message: the same code is expected for a query, a set and a
      // reset.
      TW_CAPABILITY cap = {0x1234, TWON_ONEVALUE, one.h};
      EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, msg, &cap), TWRC_FAILURE);
      EXPECT_EQ(lib.Status(&app), TWCC_BADCAP) << msg;
    }
    // The application's own pointer missing.
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(lib.Status(&app), TWCC_BADVALUE);
    EXPECT_TRUE(catcher.boxes.empty());
  }
  for (TW_UINT16 msg : {MSG_QUERYSUPPORT, MSG_GETFIRST, MSG_GETNEXT}) {
    // A fresh catcher for each message, so that exactly one box is counted per refused call.
    MessageCatcher catcher;
    TW_CAPABILITY cap = {ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, msg, &cap), TWRC_FAILURE);
    EXPECT_EQ(lib.Status(&app), TWCC_BADPROTOCOL) << msg;
    ASSERT_EQ(catcher.boxes.size(), 1u) << msg;
    EXPECT_EQ(catcher.boxes[0].text,
              "General failure in response to DAT_CAPS.  Bad protocol error.");
    EXPECT_EQ(cap.hContainer, nullptr);
  }
}

TEST(Capability, LibraryRefusesBadContainersWithoutCrashing) {
  SourceLibrary lib;
  TW_IDENTITY app = hvtest::TestApplication(0);
  MessageCatcher catcher;
  struct Case {
    const char* what;
    TW_UINT16 cap, conType;
    std::vector<uint8_t> bytes;  // empty: a null handle
    TW_UINT16 code;
  };
  // Room for the two-byte type and a 34-byte TW_STR32, so the block is long enough and the item
  // type alone is the reason for the refusal.
  std::vector<uint8_t> str32(36, 0);
  StoreLe16(&str32[0], TWTY_STR32);
  str32[2] = 'A';
  // Two bytes of type and the four FIX32 edges of a TW_FRAME, 18 bytes: complete again, but not a
  // number.
  std::vector<uint8_t> frame(18, 0);
  StoreLe16(&frame[0], TWTY_FRAME);
  const TW_UINT16 P = ICAP_PIXELTYPE, EN = TWON_ENUMERATION, BV = TWCC_BADVALUE;
  // The codes follow a rule: content that cannot be read or used is BADVALUE, a readable container
  // of a kind the capability does not take is BADPROTOCOL. The wrapping count is chosen because
  // 0x80000000 * 2 is 0 in 32 bits, so a size check done in 32-bit arithmetic would pass it. The
  // cut header holds 6 of its 14 bytes, the short block 3 of 6.
  const Case cases[] = {
      {"null handle", ICAP_BRIGHTNESS, TWON_ONEVALUE, {}, TWCC_BADVALUE},
      {"STR32 item", ICAP_BRIGHTNESS, TWON_ONEVALUE, str32, TWCC_BADVALUE},
      {"STR255 item", ICAP_UNITS, TWON_ONEVALUE, OneValueBytes(TWTY_STR255, 0), TWCC_BADVALUE},
      {"FRAME item", ICAP_XRESOLUTION, TWON_ONEVALUE, frame, TWCC_BADVALUE},
      {"short block", ICAP_XRESOLUTION, TWON_ONEVALUE, {7, 0, 0x58}, TWCC_BADVALUE},
      {"count beyond block", P, EN, EnumBytes({1, 2}, 1000), BV},
      {"wrapping count", P, EN, EnumBytes({1, 2}, 0x80000000u), BV},
      {"string enumeration", P, EN, EnumBytes({1, 2}, 0, TWTY_STR32), BV},
      {"enum header cut", P, EN, {4, 0, 2, 0, 0, 0}, BV},
      {"null enumeration", P, EN, {}, BV},
      {"range for a one-value", ICAP_BRIGHTNESS, TWON_RANGE, std::vector<uint8_t>(22, 0),
       TWCC_BADPROTOCOL},
      {"array for pixel type", P, TWON_ARRAY, {4, 0, 1, 0, 0, 0, 2, 0}, TWCC_BADPROTOCOL},
      {"enumeration for units", ICAP_UNITS, TWON_ENUMERATION, EnumBytes({0}), TWCC_BADPROTOCOL},
  };
  for (const Case& c : cases) {
    AppBlock block(c.bytes);
    // An empty byte list means a null handle, not the handle of a zero-length allocation.
    TW_CAPABILITY cap = {c.cap, c.conType, c.bytes.empty() ? nullptr : block.h};
    EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE) << c.what;
    EXPECT_EQ(lib.Status(&app), c.code) << c.what;
  }
  EXPECT_TRUE(catcher.boxes.empty());
  // The library still negotiates afterwards.
  AppBlock good(OneValueBytes(TWTY_FIX32, F(-5)));
  TW_CAPABILITY cap = {ICAP_BRIGHTNESS, TWON_ONEVALUE, good.h};
  EXPECT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
  cap = {ICAP_BRIGHTNESS, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(lib.Call(&app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
  // Min Whole -1000, current Whole -5, both Frac 0.
  Got g = Take(cap);
  // One value read back through the range shows that the refused containers left brightness usable
  // and its limits untouched.
  EXPECT_EQ(g.items, (std::vector<TW_UINT32>{F(-1000), F(1000), F(1), F(0), F(-5)}));
}

// --- MSG_SET ------------------------------------------------------------------------------

struct SetCase {
  TW_UINT16 cap, itemType;
  // The raw 32 bits of the item field; itemType decides whether they are signed, unsigned or a
  // fraction.
  TW_UINT32 item;
  TW_UINT16 code;  // TWCC_SUCCESS, the refusal, or kAdjusted
};
// Taken as the nearest value the source can honour: TWRC_CHECKSTATUS, so that the application
// reads back what it got.
constexpr TW_UINT16 kAdjusted = 0xFFFF;

TEST(Capability, SetAcceptsOnlyTheListedValues) {
  // Code 10 is TWCC_BADVALUE. The type decides how the same bits are read: 0xFFFFFFFF as INT32 is
  // -1 and taken as a transfer count, as UINT32 it is 4294967295 and refused. 0x10001 is 65537,
  // although its low 16 bits would be an acceptable 1. 0xFFFE as INT16 is -2, which is not a
  // count.
  const SetCase cases[] = {
      {CAP_XFERCOUNT, TWTY_INT16, 0xFFFF, 0},       {CAP_XFERCOUNT, TWTY_INT16, 1, 0},
      {CAP_XFERCOUNT, TWTY_INT16, 0, kAdjusted},    {CAP_XFERCOUNT, TWTY_INT16, 5, 0},
      {CAP_XFERCOUNT, TWTY_INT16, 32767, 0},
      // A 32-bit item is a value of its own type: one outside the capability's 16-bit range is
      // refused, never taken by its low 16 bits.
      {CAP_XFERCOUNT, TWTY_INT32, 1, 0},            {CAP_XFERCOUNT, TWTY_INT32, 0xFFFFFFFF, 0},
      {CAP_XFERCOUNT, TWTY_INT32, 0x10001, 10},     {CAP_XFERCOUNT, TWTY_INT32, 32768, 10},
      {CAP_XFERCOUNT, TWTY_UINT32, 0xFFFFFFFF, 10}, {ICAP_PIXELTYPE, TWTY_UINT32, 2, 0},
      {ICAP_PIXELTYPE, TWTY_UINT32, 0x10002, 10},   {ICAP_PIXELTYPE, TWTY_INT32, 0xFFFF0001, 10},
      {ICAP_UNITS, TWTY_INT32, 0x10000, 10},        {ICAP_XFERMECH, TWTY_UINT32, 0x10001, 10},
      {CAP_INDICATORS, TWTY_INT32, 0x10001, 10},    {ICAP_BRIGHTNESS, TWTY_INT32, 0x10005, 10},
      {ICAP_CONTRAST, TWTY_INT32, 0xFFFFFFFB, 0},   {ICAP_XRESOLUTION, TWTY_INT32, 0x10000 + 300, 10},
      {ICAP_YRESOLUTION, TWTY_UINT32, 600, 0},      {ICAP_BITDEPTH, TWTY_UINT32, 0x10008, 10},
      {ICAP_SUPPORTEDSIZES, TWTY_INT32, 0x10001, 10}, {ICAP_IMAGEFILEFORMAT, TWTY_UINT32, 0x10000, 10},
      {ICAP_COMPRESSION, TWTY_UINT32, 0x10000, 10}, {ICAP_PIXELFLAVOR, TWTY_INT32, 0x10001, 10},
      {CAP_XFERCOUNT, TWTY_INT16, 0xFFFE, 10},      {CAP_XFERCOUNT, TWTY_INT32, 0xFFFF8000, 10},
      {ICAP_PIXELTYPE, TWTY_UINT16, 7, 10},         {ICAP_PIXELTYPE, TWTY_UINT16, 100, 10},
      {ICAP_PIXELTYPE, TWTY_UINT16, 65535, 10},     {CAP_INDICATORS, TWTY_BOOL, 0, 0},
      {ICAP_COMPRESSION, TWTY_UINT16, 0, 0},        {ICAP_COMPRESSION, TWTY_UINT16, 1, 10},
      {ICAP_PIXELTYPE, TWTY_UINT16, 3, 10},         {ICAP_UNITS, TWTY_UINT16, 2, 10},
      {ICAP_UNITS, TWTY_UINT16, 4, 10},             {ICAP_XFERMECH, TWTY_UINT16, 3, 10},
      {CAP_INDICATORS, TWTY_BOOL, 1, 0},            {CAP_INDICATORS, TWTY_BOOL, 2, 10},
      {ICAP_BRIGHTNESS, TWTY_FIX32, F(1001), 10},   {ICAP_BRIGHTNESS, TWTY_FIX32, F(-1001), 10},
      {ICAP_CONTRAST, TWTY_INT32, 5000, 10},        {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, 1, 10},
      {ICAP_LIGHTSOURCE, TWTY_UINT16, 4, 0},        {ICAP_LIGHTSOURCE, TWTY_UINT16, 0, 10},
      {ICAP_XRESOLUTION, TWTY_FIX32, F(200), 10},   {ICAP_YRESOLUTION, TWTY_UINT16, 75, 10},
      {ICAP_BITORDER, TWTY_UINT16, 1, 0},           {ICAP_BITORDER, TWTY_UINT16, 0, 10},
      {ICAP_LIGHTPATH, TWTY_UINT16, 0, 0},          {ICAP_LIGHTPATH, TWTY_UINT16, 1, 10},
      {ICAP_PIXELFLAVOR, TWTY_UINT16, 2, 10},       {ICAP_PLANARCHUNKY, TWTY_UINT16, 0, 0},
      {ICAP_PLANARCHUNKY, TWTY_UINT16, 1, 10},      {ICAP_XSCALING, TWTY_FIX32, F(1), 0},
      {ICAP_YSCALING, TWTY_FIX32, F(1, 0x8000), 10}, {ICAP_XSCALING, TWTY_FIX32, F(2), 10},
      {ICAP_BITDEPTH, TWTY_UINT16, 8, 0},           {ICAP_BITDEPTH, TWTY_UINT16, 24, 0},
      {ICAP_BITDEPTH, TWTY_UINT16, 16, 10},         {ICAP_BITDEPTH, TWTY_UINT8, 1, 0},
  };
  // Opened once for the whole table: accepted rows change the state that later rows start from,
  // which is why the comparison copies are taken anew for each row.
  UseOpenSettings(5, 300, 0);
  for (const SetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "cap 0x" << c.cap << " item 0x" << c.item);
    ScanSettings settingsBefore;
    CapabilityState stateBefore;
    // Copied byte by byte, padding included, because the comparison below is a memcmp over the raw
    // structures.
    memcpy(&settingsBefore, &gSettings, sizeof gSettings);
    memcpy(&stateBefore, &gCapability, sizeof gCapability);
    const TW_UINT16 rc = c.code == kAdjusted ? TWRC_CHECKSTATUS : c.code ? TWRC_FAILURE : TWRC_SUCCESS;
    EXPECT_EQ(SetOne(c.cap, c.itemType, c.item), rc);
    EXPECT_EQ(ConditionCode(), c.code == kAdjusted ? TWCC_SUCCESS : c.code);
    if (c.code == kAdjusted) {
      // The expected 0xFFFF belongs to the one adjusted row, a transfer count of 0. Another
      // adjusted row would need an expected value of its own.
      EXPECT_EQ(Ask(c.cap, MSG_GETCURRENT).items, std::vector<TW_UINT32>{0xFFFF}) << "all pages";
    } else if (c.code) {
      // A refused value changes nothing.
      EXPECT_EQ(memcmp(&settingsBefore, &gSettings, sizeof gSettings), 0);
      // The ICAP_SUPPORTEDSIZES row can pass this only while no size is fixed. With a size in
      // force a refusal clears sizeCode, as SizeFallsBackToNoFixedSize expects, so such a set must
      // not be placed before it in this table.
      EXPECT_EQ(memcmp(&stateBefore, &gCapability, sizeof gCapability), 0);
    }
  }
}

TEST(Capability, ResolutionIsOneForBothDirections) {
  UseOpenSettings(5, 300, 0);
  ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, F(600, 0x8000)), TWRC_SUCCESS);  // 600.5
  // The half dpi is dropped before the value is looked up among 150, 300 and 600. One set through
  // X has to move the general, X and Y resolutions and the index together, or the two directions
  // would disagree.
  EXPECT_EQ(gSettings.resolution, 600);
  EXPECT_EQ(gSettings.xResolution, 600);
  EXPECT_EQ(gSettings.yResolution, 600);
  EXPECT_EQ(gSettings.resolutionIndex, 2);
  EXPECT_EQ(Ask(ICAP_YRESOLUTION, MSG_GETCURRENT).items, std::vector<TW_UINT32>{F(600)});
  EXPECT_EQ(Ask(ICAP_XRESOLUTION, MSG_GET).current, 2u);
  ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_UINT16, 150), TWRC_SUCCESS);
  EXPECT_EQ(gSettings.xResolution, 150);
  EXPECT_EQ(Ask(ICAP_XRESOLUTION, MSG_GETCURRENT).items, std::vector<TW_UINT32>{F(150)});

  // Reset through Y although X was set as well: either capability restores both directions to 300.
  Got reset = Ask(ICAP_YRESOLUTION, MSG_RESET);
  EXPECT_EQ(reset.conType, TWON_ENUMERATION);
  EXPECT_EQ(reset.current, 1u);
  EXPECT_EQ(gSettings.resolution, 300);
  EXPECT_EQ(gSettings.xResolution, 300);
  EXPECT_EQ(gSettings.yResolution, 300);
  EXPECT_EQ(gSettings.resolutionIndex, 1);
}

TEST(Capability, PixelTypeSetsTheScanModeAndDepth) {
  struct Case {
    TW_UINT16 pixelType;
    int32_t scanMode, scanModeIndex;
    TW_UINT32 depth;
  };
  // The scan modes are numbered differently from the TWAIN pixel types: RGB is type 2 but mode 0,
  // bi-level is type 0 but mode 5. scanModeIndex is a third numbering, where mode 5 has index 3.
  const Case cases[] = {{TWPT_RGB, 0, 0, 24}, {TWPT_GRAY, 1, 1, 8}, {TWPT_BW, 5, 3, 1}};
  for (const Case& c : cases) {
    UseOpenSettings(1, 300, 0);
    // Takes the type out of the allowed list, whose slot number equals the type in the default
    // order {0, 1, 2}. The set must put it back into that free slot.
    gCapability.allowedPixelTypes[c.pixelType] = -1;
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType), TWRC_SUCCESS);
    EXPECT_EQ(gSettings.scanMode, c.scanMode);
    EXPECT_EQ(gSettings.scanModeIndex, c.scanModeIndex);
    EXPECT_EQ(gCapability.allowedPixelTypes[c.pixelType], c.pixelType);
    EXPECT_EQ(Ask(ICAP_BITDEPTH, MSG_GETCURRENT).items, std::vector<TW_UINT32>{c.depth});
    // The index equals the pixel type only because the full default list {0, 1, 2} is allowed
    // here. The depth enumeration has to stand at the same index.
    EXPECT_EQ(Ask(ICAP_BITDEPTH, MSG_GET).current, c.pixelType);
    EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GET).current, c.pixelType);
    EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GETCURRENT).items, std::vector<TW_UINT32>{c.pixelType});
  }
  // The scan dialog changed the mode while the source was open: the enumerations follow.
  gSettings.scanMode = 0;
  // The loop ended on bi-level, index 0. An answer of 2 therefore shows that the query takes the
  // current type from gSettings and not from the last value set.
  EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GET).current, 2u);
  EXPECT_EQ(Ask(ICAP_BITDEPTH, MSG_GET).current, 2u);
}

// ICAP_BITDEPTH lists the depths of the allowed pixel types only, and takes no other.
TEST(Capability, BitDepthFollowsTheAllowedPixelTypes) {
  UseOpenSettings(0, 300, 0);
  ASSERT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, EnumBytes({TWPT_RGB, TWPT_GRAY})), TWRC_SUCCESS);
  Got depths = Ask(ICAP_BITDEPTH, MSG_GET);
  EXPECT_EQ(depths.conType, TWON_ENUMERATION);
  // The depths keep the order of the application's type list, RGB then grey, rather than being
  // sorted. The current mode is RGB, so the current index is 0.
  EXPECT_EQ(depths.items, (std::vector<TW_UINT32>{24, 8}));
  EXPECT_EQ(depths.current, 0u);
  EXPECT_EQ(depths.blockSize, depths.expectedSize);
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 8), TWRC_SUCCESS);
  // One bit belongs to bi-level, which the list above leaves out. The same value is taken again at
  // the end, once ResetAllowedPixelTypes has restored the full list.
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 1), TWRC_FAILURE);
  EXPECT_EQ(ConditionCode(), TWCC_BADVALUE);
  ResetAllowedPixelTypes();
  EXPECT_EQ(Ask(ICAP_BITDEPTH, MSG_GET).items, (std::vector<TW_UINT32>{1, 8, 24}));
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 1), TWRC_SUCCESS);
}

// The TWAIN 2 capabilities are read only.
TEST(Capability, Twain2CapabilitiesAreReadOnly) {
  UseOpenSettings(0, 300, 0);
  for (TW_UINT16 c : {CAP_ENABLEDSUIONLY, CAP_CUSTOMDSDATA, CAP_SUPPORTEDDATS}) {
    EXPECT_EQ(SetOne(c, TWTY_BOOL, 0), TWRC_FAILURE) << std::hex << c;
    EXPECT_EQ(ConditionCode(), TWCC_BADPROTOCOL);
    // CallCap again, because a refusal is expected; no container may be handed out with it.
    TW_CAPABILITY cap = {c, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(CallCap(MSG_RESET, &cap), TWRC_FAILURE) << std::hex << c;
    EXPECT_EQ(ConditionCode(), TWCC_BADPROTOCOL);
    EXPECT_EQ(cap.hContainer, nullptr);
  }
}

TEST(Capability, PixelTypeEnumerationSetsTheAllowedTypes) {
  UseOpenSettings(0, 300, 0);
  ASSERT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, EnumBytes({TWPT_GRAY, TWPT_RGB})),
            TWRC_SUCCESS);
  // The list is stored in the application's order and the unused slots are filled with -1, which
  // ends it.
  EXPECT_EQ(std::vector<int16_t>(gCapability.allowedPixelTypes, gCapability.allowedPixelTypes + 8),
            (std::vector<int16_t>{1, 2, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(gSettings.scanMode, 0);  // the mode stays
  // MSG_GET lists what is allowed, its current index at the current type.
  Got allowed = Ask(ICAP_PIXELTYPE, MSG_GET);
  EXPECT_EQ(allowed.items, (std::vector<TW_UINT32>{1, 2}));
  // Scan mode 0 is RGB, type 2, which stands second in the list.
  EXPECT_EQ(allowed.current, 1u);
  EXPECT_EQ(allowed.blockSize, allowed.expectedSize);
  // A one-value set of a type outside the list adds it and keeps the others.
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
  allowed = Ask(ICAP_PIXELTYPE, MSG_GET);
  EXPECT_EQ(allowed.items, (std::vector<TW_UINT32>{1, 2, 0}));
  EXPECT_EQ(allowed.current, 2u);
  EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GETCURRENT).items, std::vector<TW_UINT32>{TWPT_BW});

  // At most eight, and an item of another size is taken by its low 16 bits.
  ASSERT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, EnumBytes({2, 1, 0, 2, 1, 0, 2, 1, 0})),
            TWRC_SUCCESS);
  // Nine items were sent; the ninth is dropped and the repeats are stored as they came.
  EXPECT_EQ(std::vector<int16_t>(gCapability.allowedPixelTypes, gCapability.allowedPixelTypes + 8),
            (std::vector<int16_t>{2, 1, 0, 2, 1, 0, 2, 1}));
  // The stored list holds repeats, but the answer names each type once, in order of first
  // appearance.
  EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GET).items, (std::vector<TW_UINT32>{2, 1, 0}));

  // A refused enumeration leaves the list as it was.
  EXPECT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, EnumBytes({1}, 9)), TWRC_FAILURE);
  EXPECT_EQ(gCapability.allowedPixelTypes[0], 2);

  // Resetting the pixel type does two things at once: it restores the full allowed list and
  // returns the scan mode to bi-level, mode 5 with index 3.
  Got reset = Ask(ICAP_PIXELTYPE, MSG_RESET);
  EXPECT_EQ(reset.conType, TWON_ENUMERATION);
  EXPECT_EQ(reset.current, 0u);
  EXPECT_EQ(std::vector<int16_t>(gCapability.allowedPixelTypes, gCapability.allowedPixelTypes + 8),
            (std::vector<int16_t>{0, 1, 2, -1, -1, -1, -1, -1}));
  EXPECT_EQ(gSettings.scanMode, 5);
  EXPECT_EQ(gSettings.scanModeIndex, 3);

  // Resetting the bit depth takes the mode back to bi-level as well.
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
  Got depth = Ask(ICAP_BITDEPTH, MSG_RESET);
  EXPECT_EQ(depth.items, (std::vector<TW_UINT32>{1, 8, 24}));
  EXPECT_EQ(depth.current, 0u);
  EXPECT_EQ(gSettings.scanMode, 5);
  EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GET).current, 0u);
}

// An enumeration that names a type the source has not is refused whole and changes nothing.
// A TW_ENUMERATION of 32-bit items (TWTY_UINT32 or TWTY_INT32).
std::vector<uint8_t> Enum32Bytes(const std::vector<uint32_t>& items, TW_UINT16 type) {
  // The same 14-byte header as in EnumBytes, with both indexes left at 0, but with the items four
  // bytes apart.
  std::vector<uint8_t> b(14 + 4 * items.size());
  StoreLe16(&b[0], type);
  StoreLe32(&b[2], uint32_t(items.size()));
  for (size_t k = 0; k < items.size(); ++k) StoreLe32(&b[14 + 4 * k], items[k]);
  return b;
}

TEST(Capability, PixelTypeEnumerationsOfUnknownTypesAreRefused) {
  // Some lists begin with valid types, so a source that stored items while still checking would
  // leave a partial change. In the nine-item list the unknown 100 comes after the eight that can
  // be kept and must still spoil the whole. The empty list is refused too.
  const std::vector<std::vector<uint16_t>> lists = {
      {7}, {100}, {65535}, {TWPT_GRAY, 7}, {0, 1, 2, 65535}, {0, 1, 2, 0, 1, 2, 0, 1, 100}, {}};
  // 32-bit items whose low 16 bits would name a type: out of the capability's range.
  const std::vector<std::vector<uint8_t>> wide = {
      Enum32Bytes({0x10000}, TWTY_UINT32), Enum32Bytes({TWPT_GRAY, 0x10002}, TWTY_UINT32),
      Enum32Bytes({0xFFFF0001}, TWTY_INT32)};
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto& list : lists) blocks.push_back(EnumBytes(list));
  blocks.insert(blocks.end(), wide.begin(), wide.end());
  for (const auto& block : blocks) {
    // Each block meets the same start: grey mode with the allowed list {1, 2}, so that any
    // leftover from the block before it cannot hide a change.
    UseOpenSettings(1, 300, 0);
    ResetAllowedPixelTypes();
    ASSERT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, EnumBytes({TWPT_GRAY, TWPT_RGB})), TWRC_SUCCESS);
    EXPECT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, block), TWRC_FAILURE) << block.size();
    EXPECT_EQ(ConditionCode(), TWCC_BADVALUE);
    EXPECT_EQ(std::vector<int16_t>(gCapability.allowedPixelTypes, gCapability.allowedPixelTypes + 8),
              (std::vector<int16_t>{1, 2, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(gSettings.scanMode, 1);
    EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GET).items, (std::vector<TW_UINT32>{1, 2}));
  }
}

// The current type must be one the application allows: when it is not, it becomes the item the
// enumeration's CurrentIndex names.
TEST(Capability, PixelTypeEnumerationMovesTheCurrentTypeIntoTheList) {
  // Grey is the current type and is missing from the list sent next, which forces the move; in the
  // tests above the current type was in the list and the index had no effect.
  UseOpenSettings(1, 300, 0);
  ResetAllowedPixelTypes();
  std::vector<uint8_t> rgbOrBw = EnumBytes({TWPT_RGB, TWPT_BW});
  StoreLe32(&rgbOrBw[6], 1);  // CurrentIndex: TWPT_BW
  ASSERT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, rgbOrBw), TWRC_SUCCESS);
  // Index 1 of {RGB, BW} is bi-level, so the mode becomes 5. Taking the first item instead would
  // have given mode 0.
  EXPECT_EQ(gSettings.scanMode, 5);
  EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GETCURRENT).items, std::vector<TW_UINT32>{TWPT_BW});
  EXPECT_EQ(Ask(ICAP_BITDEPTH, MSG_GETCURRENT).items, std::vector<TW_UINT32>{1});
  Got got = Ask(ICAP_PIXELTYPE, MSG_GET);
  EXPECT_EQ(got.items, (std::vector<TW_UINT32>{2, 0}));
  EXPECT_EQ(got.current, 1u);
  // A CurrentIndex beyond the items names the first.
  std::vector<uint8_t> greyOnly = EnumBytes({TWPT_GRAY});
  // Index 9 in a list of one item: the first and only item, grey, is used, which brings the mode
  // back to 1.
  StoreLe32(&greyOnly[6], 9);
  ASSERT_EQ(SetWith(ICAP_PIXELTYPE, TWON_ENUMERATION, greyOnly), TWRC_SUCCESS);
  EXPECT_EQ(gSettings.scanMode, 1);
  EXPECT_EQ(Ask(ICAP_PIXELTYPE, MSG_GET).items, std::vector<TW_UINT32>{1});
}

TEST(Capability, StoredValuesSetAndReset) {
  UseOpenSettings(5, 300, 0);
  // Units.
  ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS), TWRC_SUCCESS);
  // The setting holds the position in the unit list, 2, not the TWAIN value of TWUN_PIXELS, which
  // the one-value answer returns.
  EXPECT_EQ(gSettings.unit, 2);
  EXPECT_EQ(Ask(ICAP_UNITS, MSG_GET).current, 2u);
  EXPECT_EQ(Ask(ICAP_UNITS, MSG_GETCURRENT).items, std::vector<TW_UINT32>{TWUN_PIXELS});
  EXPECT_EQ(Ask(ICAP_PHYSICALWIDTH, MSG_GET).items, std::vector<TW_UINT32>{0});
  Got units = Ask(ICAP_UNITS, MSG_RESET);
  EXPECT_EQ(units.current, 0u);
  EXPECT_EQ(gSettings.unit, 0);
  // Transfer count: any count of pages is kept as it is; 0 pages becomes every page, and the
  // application is told to read it back.
  ASSERT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 5), TWRC_SUCCESS);
  // Kept as a signed number, where -1 stands for every page; the container shows that -1 as
  // 0xFFFF.
  EXPECT_EQ(gCapability.xferCount, 5);
  EXPECT_EQ(Ask(CAP_XFERCOUNT, MSG_GETCURRENT).items, std::vector<TW_UINT32>{5});
  ASSERT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 0), TWRC_CHECKSTATUS);
  EXPECT_EQ(gCapability.xferCount, -1);
  ASSERT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 1), TWRC_SUCCESS);
  EXPECT_EQ(Ask(CAP_XFERCOUNT, MSG_GETCURRENT).items, std::vector<TW_UINT32>{1});
  EXPECT_EQ(Ask(CAP_XFERCOUNT, MSG_RESET).items, std::vector<TW_UINT32>{0xFFFF});
  EXPECT_EQ(gCapability.xferCount, -1);
  // Transfer mechanism; an enumeration of mechanisms is taken and changes nothing.
  ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
  EXPECT_EQ(gCapability.xferMech, TWSX_MEMORY);
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_GET).current, 2u);
  EXPECT_EQ(SetWith(ICAP_XFERMECH, TWON_ENUMERATION, EnumBytes({0, 1})), TWRC_SUCCESS);
  EXPECT_EQ(gCapability.xferMech, TWSX_MEMORY);
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_RESET).current, 0u);
  EXPECT_EQ(gCapability.xferMech, TWSX_NATIVE);
  // File format: the enumeration reports what is current.
  ASSERT_EQ(SetOne(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_TIFF), TWRC_SUCCESS);
  EXPECT_EQ(gCapability.fileFormat, TWFF_TIFF);
  EXPECT_EQ(Ask(ICAP_IMAGEFILEFORMAT, MSG_GETCURRENT).items, std::vector<TW_UINT32>{TWFF_TIFF});
  // TIFF is second in the list {BMP, TIFF}, so the index is 1 whatever the numeric values of the
  // two constants are.
  EXPECT_EQ(Ask(ICAP_IMAGEFILEFORMAT, MSG_GET).current, 1u);
  // The reset's answer carries just the restored format, not the list of two that MSG_GET returns.
  EXPECT_EQ(Ask(ICAP_IMAGEFILEFORMAT, MSG_RESET).items, std::vector<TW_UINT32>{TWFF_BMP});
  EXPECT_EQ(gCapability.fileFormat, TWFF_BMP);
  // Pixel flavor.
  ASSERT_EQ(SetOne(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA), TWRC_SUCCESS);
  EXPECT_EQ(Ask(ICAP_PIXELFLAVOR, MSG_GETCURRENT).items, std::vector<TW_UINT32>{TWPF_VANILLA});
  EXPECT_EQ(Ask(ICAP_PIXELFLAVOR, MSG_GET).current, 1u);
  EXPECT_EQ(Ask(ICAP_PIXELFLAVOR, MSG_RESET).current, 0u);
  EXPECT_EQ(gCapability.pixelFlavor, TWPF_CHOCOLATE);

  // Constants answer their value to a reset.
  const struct {
    TW_UINT16 cap, itemType;
    TW_UINT32 item;
  } constants[] = {{ICAP_COMPRESSION, TWTY_UINT16, 0}, {CAP_INDICATORS, TWTY_BOOL, 1},
                   {ICAP_LIGHTSOURCE, TWTY_UINT16, 4}, {ICAP_BITORDER, TWTY_UINT16, 1},
                   {ICAP_LIGHTPATH, TWTY_UINT16, 0},   {ICAP_PLANARCHUNKY, TWTY_UINT16, 0},
                   {ICAP_XSCALING, TWTY_FIX32, F(1)},  {ICAP_YSCALING, TWTY_FIX32, F(1)}};
  // CAP_INDICATORS can be set, unlike a true constant, but it shares the rule tested here: a reset
  // answers with one value, in the capability's own type.
  for (const auto& c : constants) {
    Got g = Ask(c.cap, MSG_RESET);
    EXPECT_EQ(g.conType, TWON_ONEVALUE) << std::hex << c.cap;
    EXPECT_EQ(g.itemType, c.itemType) << std::hex << c.cap;
    EXPECT_EQ(g.items, std::vector<TW_UINT32>{c.item}) << std::hex << c.cap;
  }
}

// --- Tone tables ------------------------------------------------------------------------------

TEST(Capability, BrightnessAndContrastRebuildAllToneTables) {
  UseOpenSettings(0, 300, 0);
  // Neutral tables first, so that the curves found below must come from the sets.
  ResetAdjustmentTables(gAdjust);
  uint8_t curve[256];

  ASSERT_EQ(SetOne(ICAP_BRIGHTNESS, TWTY_FIX32, F(-1000)), TWRC_SUCCESS);
  FillBrightnessCurve(curve, -1000);
  // The expected curve comes from the same function the source links, so these two values pin it
  // to numbers: at -1000, input 192 falls to 0 and input 255 to 63, a shift down by 192.
  EXPECT_EQ(curve[192], 0);
  EXPECT_EQ(curve[255], 63);
  ExpectAllToneTables(curve, "brightness -1000");
  // A value other than 0 switches this flag to 1; the contrast of 0 further down must leave it as
  // it finds it.
  EXPECT_EQ(gSettings.automatic, 1);
  EXPECT_EQ(gCapability.capBrightness, -1000);

  ASSERT_EQ(SetOne(ICAP_CONTRAST, TWTY_FIX32, F(1000)), TWRC_SUCCESS);
  FillContrastCurve(curve, 1000);
  // At full contrast the curve has reached 0 at input 96 and 255 at input 160, so the whole rise
  // lies between them.
  EXPECT_EQ(curve[96], 0);
  EXPECT_EQ(curve[160], 255);
  ExpectAllToneTables(curve, "contrast 1000 (the brightness curve is gone)");
  EXPECT_EQ(Ask(ICAP_CONTRAST, MSG_GETCURRENT).items, std::vector<TW_UINT32>{F(1000)});

  // A negative whole number sent as INT32 to a FIX32 capability: it is read as signed and comes
  // back in the range as -5 with no fraction.
  ASSERT_EQ(SetOne(ICAP_BRIGHTNESS, TWTY_INT32, TW_UINT32(-5)), TWRC_SUCCESS);
  Got range = Ask(ICAP_BRIGHTNESS, MSG_GET);
  EXPECT_EQ(range.items, (std::vector<TW_UINT32>{F(-1000), F(1000), F(1), F(0), F(-5)}));

  // A zero value rebuilds too but leaves the dialog form alone.
  gSettings.automatic = 0;
  ASSERT_EQ(SetOne(ICAP_CONTRAST, TWTY_FIX32, F(0)), TWRC_SUCCESS);
  EXPECT_EQ(gSettings.automatic, 0);
  FillContrastCurve(curve, 0);
  ExpectAllToneTables(curve, "contrast 0");

  // Reset: identity tables and a cleared Hue/Saturation block.
  for (TW_UINT16 c : {ICAP_BRIGHTNESS, ICAP_CONTRAST}) {
    ASSERT_EQ(SetOne(c, TWTY_FIX32, F(300)), TWRC_SUCCESS);
    // Filled with a nonzero pattern so that the clearing done by the reset can be seen.
    memset(gAdjust.hueSatBlock, 0x55, sizeof gAdjust.hueSatBlock);
    Got g = Ask(c, MSG_RESET);
    EXPECT_EQ(g.conType, TWON_RANGE);
    EXPECT_EQ(g.items[4], F(0));
    // The brightness curve for 0 serves as the identity for both capabilities.
    FillBrightnessCurve(curve, 0);
    ExpectAllToneTables(curve, "reset");
    for (uint8_t b : gAdjust.hueSatBlock) ASSERT_EQ(b, 0);
    EXPECT_EQ(c == ICAP_BRIGHTNESS ? gCapability.capBrightness : gCapability.capContrast, 0);
  }
}

TEST(Capability, NegotiatedToneSurvivesTheNeutralReset) {
  UseOpenSettings(0, 300, 0);
  uint8_t curve[256];
  uint8_t pattern[256];
  // A falling curve, which neither neutral tables nor a tone curve would produce, so any rebuild
  // would show.
  for (int i = 0; i < 256; ++i) pattern[i] = uint8_t(255 - i);

  // Nothing negotiated: the tables are left as they are.
  for (ToneLut& bank : gAdjust.banks)
    for (auto& t : bank.table) memcpy(t, pattern, 256);
  ReapplyNegotiatedTone();
  ExpectAllToneTables(pattern, "nothing negotiated");

  struct Step {
    TW_UINT16 cap;
    int32_t value;
    TW_UINT16 rule;  // the curve expected after the neutral reset
    int32_t ruleValue;
  };
  // The steps build on each other and must stay in this order. The last value other than 0 gives
  // the curve; setting one capability to 0 hands over to the other if that one is not 0. So after
  // brightness 300, contrast 0 leaves brightness 300 in force, and after contrast -250, brightness
  // 0 leaves the contrast.
  const Step steps[] = {
      {ICAP_CONTRAST, 400, ICAP_CONTRAST, 400},
      {ICAP_BRIGHTNESS, 300, ICAP_BRIGHTNESS, 300},
      // A neutral contrast is not a negotiated curve: the brightness stays in force.
      {ICAP_CONTRAST, 0, ICAP_BRIGHTNESS, 300},
      {ICAP_CONTRAST, -250, ICAP_CONTRAST, -250},
      // Brightness back to 0 after contrast: the contrast stays, as the capabilities report.
      {ICAP_BRIGHTNESS, 0, ICAP_CONTRAST, -250},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(SetOne(s.cap, TWTY_FIX32, F(s.value)), TWRC_SUCCESS);
    // The set has already written its curve into the tables. Wiping them first makes sure the
    // curve checked below was rebuilt by ReapplyNegotiatedTone and is not just left over.
    ResetAdjustmentTables(gAdjust);
    ReapplyNegotiatedTone();
    if (s.rule == ICAP_BRIGHTNESS) FillBrightnessCurve(curve, s.ruleValue);
    else FillContrastCurve(curve, s.ruleValue);
    ExpectAllToneTables(curve, "after the neutral reset");
  }
  // A reset of the capability in force takes its curve away for good.
  Ask(ICAP_CONTRAST, MSG_RESET);
  // Brightness was last set to 0 and the contrast has just been reset, so no curve is left to
  // reapply and the tables must stay neutral.
  ResetAdjustmentTables(gAdjust);
  ReapplyNegotiatedTone();
  FillContrastCurve(curve, 0);
  ExpectAllToneTables(curve, "after a reset");
}

TEST(Capability, EnableWithoutInterfaceKeepsTheNegotiatedContrast) {
  hvtest::PrivateTemp temp;
  MessageCatcher catcher;
  UseOpenSettings(0, 300, 0);
  ASSERT_EQ(SetOne(ICAP_CONTRAST, TWTY_FIX32, F(1000)), TWRC_SUCCESS);
  // The first field is ShowUI: 0 enables the source without its own interface, and the session is
  // expected to go straight to the transfer-ready state.
  TW_USERINTERFACE ui = {0, 0, nullptr};
  OperationRecord op = {&gSession.app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui};
  ASSERT_EQ(HandleUserInterface(op), TWRC_SUCCESS);
  EXPECT_EQ(gSession.state, kStateXferReady);
  uint8_t curve[256];
  FillContrastCurve(curve, 1000);
  ExpectAllToneTables(curve, "after enable without the user interface");
}

// --- Document sizes ---------------------------------------------------------------------------

TEST(Capability, NegotiatedSizeIsThePageTheNextScanTakes) {
  struct Case {
    TW_UINT16 twss;
    // Width and length are in 1/100 inch; row is the index into the paper table and paperCode the
    // code the scan parameters carry. The two differ for the North American sizes, for example row
    // 13 with code 9.
    int32_t width, length, row, paperCode;
    TW_UINT32 index;
  };
  const Case cases[] = {
      {TWSS_A3, 1170, 1654, 0, 0, 0},       {TWSS_B4, 1012, 1433, 1, 1, 1},
      {TWSS_A4LETTER, 827, 1170, 2, 2, 2},  {TWSS_B5LETTER, 717, 1012, 3, 3, 3},
      {TWSS_A5, 583, 827, 4, 4, 4},         {TWSS_USLEDGER, 1100, 1700, 13, 9, 5},
      {TWSS_USLEGAL, 850, 1400, 14, 11, 6}, {TWSS_USLETTER, 850, 1100, 15, 12, 7},
  };
  const uint8_t noCondition[2] = {0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TWSS " << c.twss);
    UseOpenSettings(0, 300, 0);
    // Starts from a custom area away from the corner, so that the zero origin checked below has to
    // come from the size being set.
    gSettings.paperSize = kPaperCustom;
    gSettings.areaLeft = 100;
    gSettings.areaTop = 200;
    ASSERT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, c.twss), TWRC_SUCCESS);
    EXPECT_EQ(gCapability.sizeCode, c.twss);
    EXPECT_EQ(gCapability.fixedWidth, c.width);
    EXPECT_EQ(gCapability.fixedLength, c.length);
    EXPECT_EQ(gSettings.paperSize, c.row);
    EXPECT_EQ(gSettings.paperCode, c.paperCode);
    EXPECT_EQ(gSettings.areaLeft, 0);
    EXPECT_EQ(gSettings.areaTop, 0);
    EXPECT_EQ(gSettings.areaRight, c.width);
    EXPECT_EQ(gSettings.areaBottom, c.length);
    EXPECT_EQ(gSettings.areaWidth, c.width);
    EXPECT_EQ(gSettings.areaLength, c.length);
    EXPECT_EQ(Ask(ICAP_SUPPORTEDSIZES, MSG_GET).current, c.index);
    EXPECT_EQ(Ask(ICAP_SUPPORTEDSIZES, MSG_GETCURRENT).items, std::vector<TW_UINT32>{c.twss});
    // The parameter block of the next scan carries that page: 1/600 inch from the corner.
    ScanParams p = ComputeScanParams(gSettings, 0, noCondition);
    EXPECT_EQ(p.paperCode, c.paperCode);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.top, 0);
    // Rows before kFirstAreaPaperRow take their extent from the paper table, the others from the
    // area. There, 1/100 inch becomes 1/600 inch by a factor of 6: a width of 850 would give 5100.
    EXPECT_EQ(p.width, c.row < kFirstAreaPaperRow ? PaperSizeRow(c.row).widthPixels : c.width * 6);
    EXPECT_EQ(p.length, c.row < kFirstAreaPaperRow ? PaperSizeRow(c.row).lengthPixels
                                                    : c.length * 6);
  }
}

TEST(Capability, SizeFallsBackToNoFixedSize) {
  UseOpenSettings(0, 300, 0);
  ASSERT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A4LETTER), TWRC_SUCCESS);
  // No fixed size: the page stays in the settings, the layout follows the area.
  ASSERT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_NONE), TWRC_SUCCESS);
  EXPECT_EQ(gCapability.sizeCode, 0);
  // Row 2 is the A4 page set just before; dropping the fixed size does not undo the paper it
  // chose.
  EXPECT_EQ(gSettings.paperSize, 2);
  EXPECT_EQ(Ask(ICAP_SUPPORTEDSIZES, MSG_GET).current, 0u);

  // A refused size, a refused container and an unreadable item all leave no fixed size.
  const struct {
    TW_UINT16 conType;
    std::vector<uint8_t> bytes;
    TW_UINT16 code;
  } refusals[] = {
      {TWON_ONEVALUE, OneValueBytes(TWTY_UINT16, TWSS_B6), TWCC_BADVALUE},
      {TWON_ONEVALUE, OneValueBytes(TWTY_UINT16, 8), TWCC_BADVALUE},
      {TWON_ENUMERATION, EnumBytes({TWSS_A4LETTER}), TWCC_BADPROTOCOL},
      {TWON_ONEVALUE, OneValueBytes(TWTY_STR32, 0), TWCC_BADVALUE},
  };
  for (const auto& r : refusals) {
    // B4 is fixed again before each refusal, so that the cleared sizeCode is an effect of the
    // refusal. This capability differs from the others, where a refused set changes nothing.
    ASSERT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_B4), TWRC_SUCCESS);
    EXPECT_EQ(SetWith(ICAP_SUPPORTEDSIZES, r.conType, r.bytes), TWRC_FAILURE);
    EXPECT_EQ(ConditionCode(), r.code);
    EXPECT_EQ(gCapability.sizeCode, 0);
    EXPECT_EQ(Ask(ICAP_SUPPORTEDSIZES, MSG_GETCURRENT).items, std::vector<TW_UINT32>{0});
  }

  // A reset answers with the value it leaves current.
  ASSERT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLEGAL), TWRC_SUCCESS);
  Got reset = Ask(ICAP_SUPPORTEDSIZES, MSG_RESET);
  EXPECT_EQ(reset.conType, TWON_ONEVALUE);
  EXPECT_EQ(reset.items, std::vector<TW_UINT32>{TWSS_NONE});
  EXPECT_EQ(gCapability.sizeCode, 0);
  // What the reset makes current and what is reported as default are different values here: no
  // fixed size against A3.
  EXPECT_EQ(Ask(ICAP_SUPPORTEDSIZES, MSG_GETDEFAULT).items, std::vector<TW_UINT32>{TWSS_A3});
}

// --- The open path's hooks ----------------------------------------------------------------

TEST(Capability, AlignmentFollowsTheLoadedSettings) {
  const struct {
    int32_t scanMode, unit;
    uint16_t resolution;
    TW_UINT32 pixelIndex, unitIndex, resolutionIndex;
  } cases[] = {
      {5, 0, 300, 0, 0, 1}, {2, 2, 150, 0, 2, 0}, {1, 1, 600, 1, 1, 2}, {0, 0, 300, 2, 0, 1}};
  for (const auto& c : cases) {
    // Set up by hand rather than with UseOpenSettings, to show that the alignment needs just the
    // settings, derived first, and not a paper size or a session state.
    gSettings = {};
    gSettings.scanMode = c.scanMode;
    gSettings.unit = c.unit;
    gSettings.resolution = c.resolution;
    DeriveSettings(gSettings);
    AlignCapabilitiesWithSettings();
    // Read from the stored enumerations and not through a query, since a query takes the pixel
    // type from the settings and could hide a missed alignment.
    EXPECT_EQ(gCapability.pixelTypeEnum.currentIndex, c.pixelIndex) << c.scanMode;
    EXPECT_EQ(gCapability.bitDepthEnum.currentIndex, c.pixelIndex) << c.scanMode;
    EXPECT_EQ(gCapability.unitsEnum.currentIndex, c.unitIndex) << c.unit;
    EXPECT_EQ(gCapability.resolutionEnum.currentIndex, c.resolutionIndex) << c.resolution;
  }
  // A value that is no known type, so the reset has to rewrite the list and not just extend it.
  gCapability.allowedPixelTypes[0] = 7;
  ResetAllowedPixelTypes();
  EXPECT_EQ(std::vector<int16_t>(gCapability.allowedPixelTypes, gCapability.allowedPixelTypes + 8),
            (std::vector<int16_t>{0, 1, 2, -1, -1, -1, -1, -1}));
}

}  // namespace
