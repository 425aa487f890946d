/*
 * Checks how a message text takes its insert, which message ids count as warnings, and where a
 * window of a given size lands on a screen. The composed texts go through a helper that owns the
 * buffer, and the placements come from a table.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/message_text.h"
#include "ui/window_placement.h"

namespace {

// size must not exceed the 256 characters of the local buffer.
std::string Compose(const char* text, const char* insert, size_t size = hv::kComposedMessageSize) {
  char out[256];
  hv::ComposeMessageText(out, size, text, insert);
  return out;
}

TEST(MessageText, InsertTakesThePlaceOfTheFirstDollarOnly) {
  EXPECT_EQ(Compose("Cannot open $ now ($)", "COM1"), "Cannot open COM1 now ($)");
  EXPECT_EQ(Compose("$", "x"), "x");
  EXPECT_EQ(Compose("no marker", "x"), "no marker");
  EXPECT_EQ(Compose("keeps $ without insert", nullptr), "keeps $ without insert");
}

TEST(MessageText, LongInsertIsCutSoTheTailStillFits) {
  std::string insert(400, 'i');
  std::string out = Compose("head $ tail", insert.c_str());
  EXPECT_EQ(out.size(), hv::kComposedMessageSize - 1);
  EXPECT_EQ(out.substr(0, 5), "head ");
  EXPECT_EQ(out.substr(out.size() - 5), " tail");
}

TEST(MessageText, WarningIconOnlyForTheNotices) {
  for (int id : {431, 432, 433, 434, 435}) EXPECT_TRUE(hv::IsWarningMessage(id)) << id;
  for (int id : {430, 436, 355, 0}) EXPECT_FALSE(hv::IsWarningMessage(id)) << id;
}

TEST(WindowPlacement, Rules) {
  struct Case { int rule, sw, sh, w, h, d, x, y; };
  // Halves are integer divisions: 301 / 2 = 150 and 101 / 2 = 50. In the last row y would be 300 -
  // 350 - 10 = -60, so it is held at 0.
  const Case cases[] = {
      {1, 1280, 1024, 301, 101, 0, 640 - 150, 512 - 50},
      {2, 1280, 1024, 300, 200, 0, 10, 412},
      {3, 1280, 1024, 500, 400, 300, 640 + 400 - 500, 512 - 200 - 10},
      {3, 800, 600, 200, 700, 100, 400 + 150 - 200, 0},  // never above the screen
  };
  for (const Case& c : cases) {
    hv::WindowPosition p = hv::PlacementFor(c.rule, c.sw, c.sh, c.w, c.h, c.d);
    EXPECT_EQ(p.x, c.x) << "rule " << c.rule;
    EXPECT_EQ(p.y, c.y) << "rule " << c.rule;
  }
}

}  // namespace
