// DAT_CUSTOMDSDATA: MSG_GET hands the application the whole setting state (the settings section
// and the adjustment map) as one saved-settings block; MSG_SET restores it, and refuses a bad
// block with TWCC_BADVALUE leaving the settings, the INI file and the map file as they were.
// The block's layout is the platform-free one of twain/settings_blob (same bytes in both widths,
// proven natively), so these cases run alike in the 32- and 64-bit builds.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adjust/adjustment_map.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "source_session.h"
#include "twain/manager_entry.h"
#include "twain/session.h"
#include "twain/settings_blob.h"

using namespace hv;
using hvtest::MessageCatcher;
using hvtest::PrivateTemp;

namespace {

// Runs the custom-data triplet through an in-process source against a private INI file and map
// file, checking what comes out, what goes back in and what is refused. SetUp puts known values on
// disk and in the global settings and adjustments; Get and Set then play the application, owning
// the handle on both sides of the call. The parameterized cases take a good block from Get, spoil
// it in one way and hand it to Set. Settings, adjustments and session state are process-wide
// globals, so each case starts from SetUp's values and TearDown closes the session state.
struct CustomDataTest : testing::Test {
  PrivateTemp temp;
  MessageCatcher catcher;
  hvtest::InProcess src;
  TW_IDENTITY app = hvtest::TestApplication(0);
  // Both initializers call temp, so temp must stay declared above them.
  std::string ini = temp.Path("HVSCANDS.INI"), map = temp.Path("QC2270.MAP");

  // The INI file is written before LoadSettings reads it. The adjustments are changed after the
  // load and saved at once, so memory and the map file agree when a case begins. The open state is
  // set by hand, with no open call to the source.
  void SetUp() override {
    ForgetManagerEntry();
    hvtest::WriteSettings(temp, 0x7F000001, {{"Scan Mode", "1"}, {"Resolution", "600"}, {"Paper Size", "2"}});
    LoadSettings();
    gAdjust.brightness = 37;
    gAdjust.banks[1].table[0][9] = 201;
    SaveAdjustmentMap();
    gSession.state = kStateOpen;
  }
  void TearDown() override { gSession.state = kStateClosed; }

  TW_UINT16 Call(TW_UINT16 msg, TW_CUSTOMDSDATA* data) {
    return src.Call(&app, DG_CONTROL, DAT_CUSTOMDSDATA, msg, data);
  }
  // The block the application keeps, copied out of its handle (which is freed).
  std::vector<uint8_t> Get() {
    // The junk length makes an InfoLength the source leaves unwritten show up: 0xEEEE claims 61006
    // bytes, which the size check below holds against the handle.
    TW_CUSTOMDSDATA data{0xEEEE, nullptr};
    EXPECT_EQ(Call(MSG_GET, &data), TWRC_SUCCESS);
    std::vector<uint8_t> out;
    if (!data.hData) return out;
    // GlobalSize may round an allocation up, so the handle can be larger than the data but never
    // smaller.
    EXPECT_GE(GlobalSize(data.hData), data.InfoLength);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(data.hData));
    if (p) out.assign(p, p + data.InfoLength);
    GlobalUnlock(data.hData);
    GlobalFree(data.hData);
    return out;
  }
  // The claimed length is separate from the block's real size so that a case can make them
  // disagree. The handle is freed as soon as the call returns, so the source has to be finished
  // with it by then.
  TW_UINT16 Set(const std::vector<uint8_t>& block, TW_UINT32 length) {
    // At least one byte is asked for, because a movable allocation of zero bytes yields a
    // discarded block that cannot be locked.
    HGLOBAL h = GlobalAlloc(GHND, block.size() ? block.size() : 1);
    if (void* p = GlobalLock(h)) {
      if (!block.empty()) memcpy(p, block.data(), block.size());
      GlobalUnlock(h);
    }
    TW_CUSTOMDSDATA data{length, h};
    const TW_UINT16 rc = Call(MSG_SET, &data);
    GlobalFree(h);
    return rc;
  }
  TW_UINT16 Set(const std::vector<uint8_t>& block) { return Set(block, TW_UINT32(block.size())); }
};

TEST_F(CustomDataTest, GetHoldsTheSectionAndTheMap) {
  const std::vector<uint8_t> block = Get();
  std::string_view text;
  std::span<const uint8_t> mapBytes;
  ASSERT_EQ(ReadSettingsBlob(block, &text, &mapBytes), BlobCheck::kOk);
  const std::string t(text);
  EXPECT_NE(t.find("Resolution=600\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Scan Mode=1\n"), std::string::npos) << t;
  // 2130706433 is the decimal form of the 0x7F000001 that SetUp wrote.
  EXPECT_NE(t.find("AutoIP=2130706433\n"), std::string::npos) << t;
  ASSERT_EQ(mapBytes.size(), kAdjustmentMapFileSize);
  const std::string file = hvtest::ReadFileBytes(map);
  EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(mapBytes.data()), mapBytes.size()));
  EXPECT_TRUE(catcher.boxes.empty());
}

// A profile saved, the settings changed (in the dialogs, say), the profile restored: the
// settings, the adjustments and both files are as they were when it was saved.
TEST_F(CustomDataTest, SetRestoresWhatGetSaved) {
  const std::vector<uint8_t> block = Get();
  const std::string iniSaved = hvtest::ReadFileBytes(ini), mapSaved = hvtest::ReadFileBytes(map);
  gSettings.resolution = 150;
  gSettings.scanMode = 0;
  gAdjust.brightness = -5;
  gAdjust.banks[1].table[0][9] = 9;
  SaveSettings(false);
  // Proves the change reached the INI file; otherwise the 600 read back at the end could simply be
  // the old text.
  ASSERT_NE(hvtest::ReadFileBytes(ini), iniSaved);

  ASSERT_EQ(Set(block), TWRC_SUCCESS);
  EXPECT_EQ(gSettings.resolution, 600);
  EXPECT_EQ(gSettings.scanMode, 1);
  EXPECT_EQ(gAdjust.brightness, 37);
  EXPECT_EQ(gAdjust.banks[1].table[0][9], 201);
  EXPECT_EQ(hvtest::ReadFileBytes(map), mapSaved);
  char value[16];
  GetPrivateProfileStringA(kSettingsSection, "Resolution", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "600");
  EXPECT_TRUE(catcher.boxes.empty());
}

// Through a TWAIN 2 manager the block comes from its memory functions.
TEST_F(CustomDataTest, GetUsesTheManagersMemoryOnceGiven) {
  // Static because the lambdas must convert to plain function pointers and so cannot capture a
  // local. It is zeroed on entry since it outlives one run of the test.
  static int allocations = 0;
  allocations = 0;
  TW_ENTRYPOINT entry{sizeof(TW_ENTRYPOINT),
                      [](TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) HV_TWAIN_CALL -> TW_UINT16 { return 0; },
                      [](TW_UINT32 size) HV_TWAIN_CALL -> TW_HANDLE { ++allocations; return GlobalAlloc(GMEM_MOVEABLE, size); },
                      [](TW_HANDLE h) HV_TWAIN_CALL { GlobalFree(h); },
                      [](TW_HANDLE h) HV_TWAIN_CALL -> TW_MEMREF { return GlobalLock(h); },
                      [](TW_HANDLE h) HV_TWAIN_CALL { GlobalUnlock(h); }};
  // A TWAIN manager hands over its entry points before the source is opened, so the state steps
  // back to closed for this call.
  gSession.state = kStateClosed;
  ASSERT_EQ(src.Call(&app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_SUCCESS);
  gSession.state = kStateOpen;
  const std::vector<uint8_t> block = Get();
  // Dropped before the checks, so no later case allocates through this table.
  ForgetManagerEntry();
  EXPECT_EQ(allocations, 1);
  std::string_view text;
  std::span<const uint8_t> mapBytes;
  EXPECT_EQ(ReadSettingsBlob(block, &text, &mapBytes), BlobCheck::kOk);
}

struct BadBlock {
  const char* name;
  // Spoils the saved block; sets *length to what the application claims.
  void (*spoil)(std::vector<uint8_t>* block, TW_UINT32* length);
};
// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const BadBlock& b, std::ostream* os) { *os << b.name; }

class CustomDataRefused : public CustomDataTest, public testing::WithParamInterface<BadBlock> {};

TEST_P(CustomDataRefused, BadValueAndNothingChanged) {
  std::vector<uint8_t> block = Get();
  TW_UINT32 length = TW_UINT32(block.size());
  GetParam().spoil(&block, &length);
  // Changed after the block was taken: the block says 600 and the settings 300, so a refused block
  // that was applied anyway would show.
  gSettings.resolution = 300;
  SaveSettings(false);
  const std::string iniBefore = hvtest::ReadFileBytes(ini), mapBefore = hvtest::ReadFileBytes(map);
  const ScanSettings before = gSettings;

  EXPECT_EQ(Set(block, length), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
  EXPECT_EQ(memcmp(&before, &gSettings, sizeof before), 0);
  EXPECT_EQ(hvtest::ReadFileBytes(ini), iniBefore);
  EXPECT_EQ(hvtest::ReadFileBytes(map), mapBefore);
  EXPECT_TRUE(catcher.boxes.empty());
}

// Recomputes the checksum over everything after the header and stores it at bytes 16 to 19, low
// byte first: 0x11223344 becomes 44 33 22 11.
void Recrc(std::vector<uint8_t>* b) {
  const uint32_t crc = Crc32(std::span<const uint8_t>(*b).subspan(kSettingsBlobHeaderBytes));
  for (int i = 0; i < 4; ++i) (*b)[16 + i] = uint8_t(crc >> (8 * i));
}

// Each entry breaks one thing. The names become test name suffixes, so they must be unique and
// hold only letters and digits.
const BadBlock kBadBlocks[] = {
    {"Version", [](std::vector<uint8_t>* b, TW_UINT32*) { (*b)[4] = 9; }},
    {"Checksum", [](std::vector<uint8_t>* b, TW_UINT32*) { (*b)[30] ^= 1; }},
    {"LengthShort", [](std::vector<uint8_t>*, TW_UINT32* n) { *n -= 1; }},
    {"LengthPastTheHandle", [](std::vector<uint8_t>*, TW_UINT32* n) { *n += 4096; }},
    {"Truncated", [](std::vector<uint8_t>* b, TW_UINT32* n) { b->resize(10); *n = 10; }},
    // Well formed, checksum right, but the map is not the map's size.
    {"MapCut", [](std::vector<uint8_t>* b, TW_UINT32* n) {
       b->pop_back();
       // The map length's low two bytes sit at 12 and 13, and both are rewritten because the
       // decrement can borrow: 0x1200 becomes 0x11FF.
       const uint32_t m = uint32_t((*b)[12] | (*b)[13] << 8) - 1;
       (*b)[12] = uint8_t(m);
       (*b)[13] = uint8_t(m >> 8);
       // Needed after the cut, or the block would be refused for its checksum and the size check
       // would go untested.
       Recrc(b);
       *n = TW_UINT32(b->size());
     }},
};
INSTANTIATE_TEST_SUITE_P(Cases, CustomDataRefused, testing::ValuesIn(kBadBlocks),
                         [](const testing::TestParamInfo<BadBlock>& i) { return std::string(i.param.name); });

// Each refusal has its own condition code: wrong state, no data structure, unsupported message,
// and a length claimed with no handle behind it.
TEST_F(CustomDataTest, OnlyInStateFourAndNeverWithoutData) {
  gSession.state = kStateEnabled;
  TW_CUSTOMDSDATA data{0, nullptr};
  EXPECT_EQ(Call(MSG_GET, &data), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_SEQERROR);
  EXPECT_EQ(data.hData, nullptr);
  gSession.state = kStateOpen;
  EXPECT_EQ(Call(MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
  EXPECT_EQ(Call(MSG_RESET, &data), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADPROTOCOL);
  TW_CUSTOMDSDATA none{20, nullptr};
  EXPECT_EQ(Call(MSG_SET, &none), TWRC_FAILURE);
  EXPECT_EQ(src.Status(&app), TWCC_BADVALUE);
}

}  // namespace
