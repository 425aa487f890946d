// The scan dialog's list rules: the mode fallbacks for the pixel types an application allows,
// the 600 dpi coupling in both directions, and the tool buttons a mode shows.
#include <gtest/gtest.h>

#include <vector>

#include "resources/resource.h"
#include "dialogs/scan_lists.h"

namespace {

using hv::AllowedTypes;
using hv::ScanLists;

// The flags stand in the order black and white, gray, RGB.
constexpr AllowedTypes kAll{true, true, true};
constexpr AllowedTypes kNoRgb{true, true, false};
constexpr AllowedTypes kBwOnly{true, false, false};
constexpr AllowedTypes kRgbOnly{false, false, true};

// Copies only the first modeCount ids, so whatever the array holds beyond them is not compared.
std::vector<int> Modes(const ScanLists& l) { return {l.modeIds, l.modeIds + l.modeCount}; }

// The order is that of the list on screen, and modeRow counts in it: Text is row 3 here but row 1
// in the shorter list used at 600 dpi.
const std::vector<int> kAllModes = {IDS_MODE_FULL_COLOR, IDS_MODE_GRAY, IDS_MODE_BW_PHOTO, IDS_MODE_TEXT};
const std::vector<int> kBilevel = {IDS_MODE_BW_PHOTO, IDS_MODE_TEXT};

// The state before an event and what the coupling must make of it. Modes are the stored numbers: 0
// Full Color, 1 Gray, 2 B/W(Photo), 5 Text.
struct Case {
  const char* what;
  hv::ListEvent event;
  int32_t mode;
  uint16_t resolution;
  AllowedTypes allowed;
  // after
  int32_t mode2;
  uint16_t resolution2;
  std::vector<int> modes;
  int modeRow;
  // 2 means 150 and 300 are offered; 3 adds 600, which goes only with the bi-level modes.
  int resolutionCount;
};

TEST(ScanLists, CouplingTable) {
  // The event decides which side gives way when 600 meets a colour or gray mode. On opening, or
  // when the mode was chosen, the resolution falls to 300; when 600 itself was chosen, the mode
  // changes to Text. A mode the application does not allow is replaced first by one it does, as
  // Full Color becomes Gray under kNoRgb.
  const Case cases[] = {
      {"RGB not allowed, Full Color stored", hv::kListsOpened, 0, 300, kNoRgb, 1, 300,
       {IDS_MODE_GRAY, IDS_MODE_BW_PHOTO, IDS_MODE_TEXT}, 0, 2},
      {"only black and white allowed, Gray stored", hv::kListsOpened, 1, 300, kBwOnly, 2, 300, kBilevel, 0, 3},
      {"only RGB allowed, Text stored", hv::kListsOpened, 5, 150, kRgbOnly, 0, 150, {IDS_MODE_FULL_COLOR}, 0, 2},
      {"stored Full Color at 600 opens at 300, mode kept", hv::kListsOpened, 0, 600, kAll, 0, 300, kAllModes, 0, 2},
      {"stored Gray at 600 opens at 300, mode kept", hv::kListsOpened, 1, 600, kAll, 1, 300, kAllModes, 1, 2},
      {"stored Text at 600 keeps both", hv::kListsOpened, 5, 600, kAll, 5, 600, kBilevel, 1, 3},
      {"stored B/W(Photo) at 600 keeps both", hv::kListsOpened, 2, 600, kAll, 2, 600, kBilevel, 0, 3},
      {"INI resolution 200 opens at 300", hv::kListsOpened, 0, 200, kAll, 0, 300, kAllModes, 0, 2},
      {"Text at 300 offers 600", hv::kListsOpened, 5, 300, kAll, 5, 300, kAllModes, 3, 3},
      {"choosing 600 with Full Color leaves Text", hv::kResolutionChosen, 0, 600, kAll, 5, 600, kBilevel, 1, 3},
      {"choosing 600 with B/W(Photo) keeps it", hv::kResolutionChosen, 2, 600, kAll, 2, 600, kBilevel, 0, 3},
      {"choosing 300 from 600 brings the other modes back", hv::kResolutionChosen, 5, 300, kAll, 5, 300, kAllModes, 3, 3},
      {"choosing Gray at 600 sets 300", hv::kModeChosen, 1, 600, kAll, 1, 300, kAllModes, 1, 2},
      {"choosing Text at 600 keeps 600", hv::kModeChosen, 5, 600, kAll, 5, 600, kBilevel, 1, 3},
      {"choosing 150 without black and white offers no bi-level mode", hv::kResolutionChosen, 1, 150, AllowedTypes{false, true, true}, 1, 150,
       {IDS_MODE_FULL_COLOR, IDS_MODE_GRAY}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // CoupleScanLists takes the mode and resolution by reference and rewrites them, so it needs
    // copies of the constant row.
    int32_t mode = c.mode;
    uint16_t resolution = c.resolution;
    ScanLists l = hv::CoupleScanLists(c.event, mode, resolution, c.allowed);
    EXPECT_EQ(mode, c.mode2);
    EXPECT_EQ(resolution, c.resolution2);
    EXPECT_EQ(Modes(l), c.modes);
    EXPECT_EQ(l.modeRow, c.modeRow);
    EXPECT_EQ(l.resolutionCount, c.resolutionCount);
    // The selected row must stand for the resolution just returned, or the dialog would show one
    // value and scan with another.
    EXPECT_EQ(hv::ResolutionOfRow(l.resolutionRow), resolution);
  }
}

TEST(ScanLists, AllowedTypesFromTheCapabilitySlots) {
  // Slots hold pixel type numbers in any order, here 1 for gray and 0 for black and white; -1
  // marks an unused slot and must not count as a type.
  const int16_t grayAndBw[8] = {1, 0, -1, -1, -1, -1, -1, -1};
  AllowedTypes a = hv::AllowedFromSlots(grayAndBw);
  EXPECT_TRUE(a.bw);
  EXPECT_TRUE(a.gray);
  EXPECT_FALSE(a.rgb);
}

// The result is a count: six buttons for colour, four for gray, one for the bi-level modes. A mode
// whose pixel type is not allowed gets the bi-level count, whatever the mode.
TEST(ScanLists, ToolButtonsFollowTheModeAndTheAllowedTypes) {
  EXPECT_EQ(hv::VisibleToolButtons(0, kAll), 6);
  EXPECT_EQ(hv::VisibleToolButtons(1, kAll), 4);
  EXPECT_EQ(hv::VisibleToolButtons(2, kAll), 1);
  EXPECT_EQ(hv::VisibleToolButtons(5, kAll), 1);
  EXPECT_EQ(hv::VisibleToolButtons(0, kNoRgb), 1) << "a colour mode the application refused";
  EXPECT_EQ(hv::VisibleToolButtons(1, kRgbOnly), 1);
}

TEST(ScanLists, EntriesAndRows) {
  EXPECT_EQ(hv::ModeOfEntry(IDS_MODE_TEXT), 5);
  EXPECT_EQ(hv::ModeOfEntry(IDS_MODE_BW_PHOTO), 2);
  // An unknown entry gives -1, because 0 is already Full Color.
  EXPECT_EQ(hv::ModeOfEntry(999), -1);
  EXPECT_EQ(hv::RowOfResolution(150), 0);
  EXPECT_EQ(hv::RowOfResolution(600), 2);
  // A resolution outside the list takes the row of 300, in line with the INI value 200 opening at
  // 300 above.
  EXPECT_EQ(hv::RowOfResolution(200), 1);
}

}  // namespace
