// Hundredths text in both separators, and the font and version mappings.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "settings/hundredths.h"

namespace {

// Since the length check sits in this helper, each use of it also proves that the returned count
// leaves out the terminator.
std::string Format(int value, char sep) {
  char buf[hv::kHundredthsTextSize];
  int n = hv::FormatHundredths(buf, sizeof buf, value, sep);
  EXPECT_EQ(n, int(strlen(buf)));
  return buf;
}

TEST(FormatHundredths, WritesTwoDecimalsWithTheSeparator) {
  // The last two digits become the fraction and the rest is cut to its first five characters:
  // INT_MAX is 2147483647, so 21474836 becomes 21474 and the text ends in .47. A minus sign takes
  // one of those five places, which is why INT_MIN gives -2147.48.
  struct Case { int value; char sep; const char* text; } cases[] = {
      {1170, '.', "11.70"}, {5, '.', "0.05"},     {827, '.', "8.27"},  {2159, '.', "21.59"},
      {0, '.', "0.00"},     {100, '.', "1.00"},   {10, '.', "0.10"},   {999, '.', "9.99"},
      {1170, ',', "11,70"}, {5, ',', "0,05"},     {2159, ',', "21,59"},
      // At most five characters of the integer part.
      {1234567, '.', "12345.67"}, {INT_MAX, '.', "21474.47"},
      // Negative values keep one sign in front.
      {-5, '.', "-0.05"},   {-150, ',', "-1,50"}, {INT_MIN, '.', "-2147.48"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.sep), c.text) << c.value;
}

TEST(FormatHundredths, NeverWritesPastTheBuffer) {
  char buf[12];
  // The fill makes a stray write visible, because an untouched byte still reads as 'x'.
  memset(buf, 'x', sizeof buf);
  // "11.70" needs 6 bytes: with 5 the text is refused and left empty.
  EXPECT_EQ(hv::FormatHundredths(buf, 5, 1170, '.'), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 'x');
  EXPECT_EQ(hv::FormatHundredths(buf, 6, 1170, '.'), 5);
  EXPECT_STREQ(buf, "11.70");
  // The five characters and the terminator take bytes 0 to 5, so byte 6 is the first that must
  // stay untouched.
  EXPECT_EQ(buf[6], 'x');
  // With size zero there is no room even for a terminator, so this call and the null buffer below
  // both report 0.
  EXPECT_EQ(hv::FormatHundredths(buf, 0, 1170, '.'), 0);
  EXPECT_EQ(hv::FormatHundredths(nullptr, 9, 1170, '.'), 0);
  // The longest text fits the advertised size exactly.
  EXPECT_EQ(hv::FormatHundredths(buf, hv::kHundredthsTextSize, INT_MIN, '.'),
            int(hv::kHundredthsTextSize) - 1);
}

TEST(ParseHundredths, ReadsTheExamplesAndEdgeCases) {
  // A lone fraction digit counts as tenths, so "8.5" is 850, and extra digits are cut, not
  // rounded: "12.345" gives 1234. A dot is accepted even when the separator is a comma, but a
  // comma only when it is the separator. Leading blanks are skipped while a trailing one is
  // refused, and empty or blank text is 0 rather than an error. The pair 21474836.47 and
  // 21474836.46 shows that clamping does not start one step too early.
  struct Case { const char* text; char sep; int value; } cases[] = {
      {"8.27", '.', 827},     {"8", '.', 800},          {"8.5", '.', 850},
      {"0.05", '.', 5},       {"12.345", '.', 1234},    {"8,5", '.', hv::kHundredthsBad},
      {"", '.', 0},           {"  0008.27", '.', 827},  {"000", '.', 0},
      {"11,7", ',', 1170},    {"11.7", ',', 1170},      {"11,70", ',', 1170},
      {"8.", '.', 800},       {".5", '.', 50},          {"  ", '.', 0},
      {"9.99", '.', 999},     {"0.10", ',', 10},        {"0,1", ',', 10},
      // Refused characters, in the integer part and in the fraction.
      {"-5", '.', hv::kHundredthsBad},  {"+5", '.', hv::kHundredthsBad},
      {"8 ", '.', hv::kHundredthsBad},  {"1x", '.', hv::kHundredthsBad},
      {"8.x", '.', hv::kHundredthsBad}, {"8.5.", '.', hv::kHundredthsBad},
      {"8,5", ';', hv::kHundredthsBad},
      // Beyond the two kept fraction digits nothing is read.
      {"1.239x", '.', 123},
      // Too large for an int: saturates instead of wrapping.
      {"99999999999", '.', INT_MAX}, {"21474836.47", '.', INT_MAX},
      {"21474836.46", '.', INT_MAX - 1},
  };
  for (const Case& c : cases) {
    // The copy is unbounded, so a new case must stay under 32 characters with its terminator.
    char text[32];
    strcpy(text, c.text);
    EXPECT_EQ(hv::ParseHundredths(text, c.sep), c.value) << '"' << c.text << "\" sep " << c.sep;
    EXPECT_STREQ(text, c.text) << "the text is left as it was";
  }
  // Null is an error, unlike empty text, which reads as 0.
  EXPECT_EQ(hv::ParseHundredths(nullptr, '.'), hv::kHundredthsBad);
}

// The round trip holds only for values that are not negative and have at most five integer digits:
// the parser refuses a minus sign, and the formatter drops further digits.
TEST(ParseHundredths, ReadsBackWhatFormatWrites) {
  for (char sep : {'.', ','})
    for (int v : {0, 1, 9, 10, 99, 100, 827, 1170, 2159, 99999})
      EXPECT_EQ(hv::ParseHundredths(Format(v, sep).c_str(), sep), v) << v << sep;
}

TEST(FontChoice, CharsetFaceAndVersionCode) {
  // Pages 1250, 0 and 437 all give 1, so that result does not tell which page was asked for.
  struct { uint32_t cp; int charset; } charsets[] = {
      {1252, 0},   {874, 222},  {932, 128},  {936, 134}, {949, 129},
      {950, 136},  {1256, 178}, {1251, 204}, {1254, 162}, {1250, 1}, {0, 1}, {437, 1}};
  for (auto c : charsets) EXPECT_EQ(hv::CharsetForCodePage(c.cp), c.charset) << c.cp;

  EXPECT_STREQ(hv::DialogFaceName(1252, 2501), "MS Sans Serif");
  EXPECT_STREQ(hv::DialogFaceName(936, 2500), "MS Sans Serif");
  // Page 932 is the one whose face changes with the version: 2500 and up get the shell face, while
  // lower codes, including 0 for an unknown system, get the Gothic one.
  EXPECT_STREQ(hv::DialogFaceName(932, 2500), "MS Shell Dlg");
  EXPECT_STREQ(hv::DialogFaceName(932, 2502), "MS Shell Dlg");
  EXPECT_STREQ(hv::DialogFaceName(932, 2400), "MS UI Gothic");
  EXPECT_STREQ(hv::DialogFaceName(932, 1490), "MS UI Gothic");
  EXPECT_STREQ(hv::DialogFaceName(932, 0), "MS UI Gothic");

  // The code is platform digit, major and minor run together: 9x 4.10 is 1000 + 400 + 10 = 1410.
  // NT results are held between 2400 and 2502, so 3.51 is raised and 10.0 lowered, while an
  // unlisted 9x version or another platform gives 0.
  struct { uint32_t platform, major, minor; int code; } versions[] = {
      {hv::kPlatformWin9x, 4, 0, 1400},  {hv::kPlatformWin9x, 4, 10, 1410},
      {hv::kPlatformWin9x, 4, 90, 1490}, {hv::kPlatformWin9x, 4, 20, 0},
      {hv::kPlatformWin9x, 5, 0, 0},     {hv::kPlatformNt, 3, 51, 2400},
      {hv::kPlatformNt, 4, 0, 2400},     {hv::kPlatformNt, 5, 0, 2500},
      {hv::kPlatformNt, 5, 1, 2501},     {hv::kPlatformNt, 5, 2, 2502},
      {hv::kPlatformNt, 6, 0, 2502},     {hv::kPlatformNt, 10, 0, 2502},
      {0, 3, 10, 0},                     {0, 0, 0, 0},  {3, 5, 1, 0}};
  for (auto v : versions)
    EXPECT_EQ(hv::WindowsVersionCode(v.platform, v.major, v.minor), v.code)
        << v.platform << " " << v.major << "." << v.minor;
}

}  // namespace
