/*
 * Checks that bounded text copy and append cut at the buffer size and that 32-bit multiply and add
 * report a wrap.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/checked_math.h"
#include "common/text.h"

TEST(Text, CopyAndAppendStayInsideTheBuffer) {
  char buf[8];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(hv::CopyText(buf, sizeof buf, "abcdefghij"), 7u);
  EXPECT_STREQ(buf, "abcdefg");
  hv::CopyText(buf, sizeof buf, "ab");
  // The result is the length of the whole text, 7, not the five characters added.
  EXPECT_EQ(hv::AppendText(buf, sizeof buf, "cdefghij"), 7u);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(hv::CopyText(buf, sizeof buf, nullptr), 0u);
  EXPECT_STREQ(buf, "");
}

TEST(CheckedMath, ProductsThatWrapAreRefused) {
  uint32_t r = 0;
  EXPECT_TRUE(hv::MulU32(65536, 65535, &r));
  EXPECT_EQ(r, 65536u * 65535u);
  EXPECT_FALSE(hv::MulU32(65536, 65536, &r));
  EXPECT_FALSE(hv::AddU32(0xFFFFFFFFu, 1, &r));
}
