#include <gtest/gtest.h>

#include "twain/failure_text.h"

TEST(FailureText, ConditionTextForEveryCode) {
  // code -> condition text id; 0 means the operation text stands alone.
  const int expected[][2] = {{0, 0},    {1, 144},  {2, 145},  {3, 159},   {4, 147},
                             {5, 148},  {6, 149},  {7, 150},  {8, 159},   {9, 152},
                             {10, 153}, {11, 154}, {12, 159}, {400, 159}, {65535, 159}};
  for (const auto& e : expected) EXPECT_EQ(hv::ConditionTextId(unsigned(e[0])), e[1]) << e[0];
}
