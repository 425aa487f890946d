// The found-device list of a search: one entry per address in order of arrival, and a bound that
// no flood of answers passes.
#include <gtest/gtest.h>

#include "discovery/found_devices.h"

namespace {

// Feeds addresses to AddFoundDevice and checks the result code, the count and the stored order.
// Both tests clear the list before the first add, so the expected counts start at 0.
TEST(FoundDevices, OneEntryPerAddressInOrderOfArrival) {
  hv::FoundDevices list;
  hv::ClearFoundDevices(&list);
  struct Step {
    uint32_t address;
    int result;
  };
  // Address 0 is an ordinary entry: New the first time, Repeated the second. A zero therefore
  // cannot mark a free slot, and only count tells how much is filled.
  const Step steps[] = {
      {0x0A000002, hv::FoundDeviceNew},      {0x0A000002, hv::FoundDeviceRepeated},
      {0x0A000003, hv::FoundDeviceNew},      {0x0A000002, hv::FoundDeviceRepeated},
      {0x0A000003, hv::FoundDeviceRepeated}, {0, hv::FoundDeviceNew},
      {0, hv::FoundDeviceRepeated},
  };
  for (const Step& s : steps) EXPECT_EQ(hv::AddFoundDevice(&list, s.address), s.result) << std::hex << s.address;
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(list.address[0], 0x0A000002u);
  EXPECT_EQ(list.address[1], 0x0A000003u);
  EXPECT_EQ(list.address[2], 0u);
  hv::ClearFoundDevices(&list);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(hv::AddFoundDevice(&list, 0x0A000002), hv::FoundDeviceNew);
}

TEST(FoundDevices, AFullListTakesNoNewAddressButStillKnowsItsOwn) {
  hv::FoundDevices list;
  hv::ClearFoundDevices(&list);
  for (uint32_t i = 0; i < 3000; ++i) {
    int r = hv::AddFoundDevice(&list, 0xC0A80000 + i);
    // The add at i equal to kMaxFoundDevices is the first to be refused, since i is also the count
    // before the call.
    ASSERT_EQ(r, i < hv::kMaxFoundDevices ? hv::FoundDeviceNew : hv::FoundDeviceListFull) << i;
  }
  EXPECT_EQ(list.count, hv::kMaxFoundDevices);
  EXPECT_EQ(list.address[hv::kMaxFoundDevices - 1], 0xC0A80000 + hv::kMaxFoundDevices - 1);
  EXPECT_EQ(hv::AddFoundDevice(&list, 0xC0A80000), hv::FoundDeviceRepeated);
  EXPECT_EQ(hv::AddFoundDevice(&list, 0xC0A80000 + hv::kMaxFoundDevices - 1), hv::FoundDeviceRepeated);
  EXPECT_EQ(list.count, hv::kMaxFoundDevices);
}

}  // namespace
