// The number box rules of the tools.
#include "adjust/number_field.h"

#include <gtest/gtest.h>

#include <string>

namespace hv {
namespace {

// At most four characters are read, so "12345" gives 1234. A bad character ends the number, but in
// first place it is replaced by 0 and the rest still counts: "x5" gives 5. Empty text is a valid
// 0.
TEST(NumberField, Cases) {
  const struct {
    const char* text;
    int32_t low, high;
    int result;
    int32_t value;
    const char* rewritten;
  } cases[] = {
      {"1x5", -100, 100, kNumberBadChar, 1, "1"},     {"x5", -100, 100, kNumberBadChar, 5, "05"},
      {"150", -100, 100, kNumberOutOfRange, 150, ""}, {"-100", -100, 100, kNumberValid, -100, ""},
      {"+3", -2, 3, kNumberValid, 3, ""},             {"4", -2, 3, kNumberOutOfRange, 4, ""},
      {"5-", -100, 100, kNumberBadChar, 5, "5"},      {"", -100, 100, kNumberValid, 0, ""},
      {"12345", 0, 9999, kNumberValid, 1234, ""},     {"--", -100, 100, kNumberBadChar, 0, "-"},
  };
  for (const auto& c : cases) {
    const NumberFieldCheck r = CheckNumberField(c.text, c.low, c.high);
    EXPECT_EQ(r.result, c.result) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    // The rewritten text is compared for bad characters only; the empty strings in the other rows
    // are fillers.
    if (c.result == kNumberBadChar) EXPECT_STREQ(r.text, c.rewritten) << c.text;
  }
  char text[40];
  NumberWarningText("Illegal Number", -100, 100, text, sizeof text);
  EXPECT_STREQ(text, "Illegal Number [-100, 100]");
  // The size counts the terminator, so 12 leaves room for 11 characters.
  NumberWarningText("Illegal Number", 0, 247, text, 12);
  EXPECT_EQ(std::string(text), "Illegal Num");
}

}  // namespace
}  // namespace hv
