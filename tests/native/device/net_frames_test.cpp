// TCP connection frames: the greeting and acceptance the driver accepts, the frames it sends.
#include <gtest/gtest.h>

#include <vector>

#include "device/net_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(NetFrames, HelloReadyBusyOrBad) {
  // A greeting is exactly three bytes, 04 00 and a state. Only states 0 and 1 are known; another
  // state, a wrong lead byte or a wrong length is bad, not busy.
  struct {
    Bytes frame;
    int result;
  } cases[] = {{{0x04, 0x00, 0x00}, hv::HelloReady}, {{0x04, 0x00, 0x01}, hv::HelloBusy},
               {{0x04, 0x00, 0x02}, hv::HelloBad},   {{0x04, 0x00, 0xFF}, hv::HelloBad},
               {{0x05, 0x00, 0x00}, hv::HelloBad},   {{0x04, 0x02, 0x00}, hv::HelloBad},
               {{0x04, 0x00}, hv::HelloBad},         {{0x04, 0x00, 0x00, 0x00}, hv::HelloBad},
               {{}, hv::HelloBad}};
  for (const auto& c : cases) EXPECT_EQ(hv::ParseNetHello(c.frame), c.result) << testing::PrintToString(c.frame);
}

TEST(NetFrames, AcceptIsExact) {
  EXPECT_EQ(hv::ParseNetAccept(Bytes{0x04, 0x02, 0x00}), 1);
  // The first three frames each have one wrong byte, the others a wrong length.
  for (const Bytes& f : {Bytes{0x04, 0x02, 0x01}, Bytes{0x04, 0x00, 0x00}, Bytes{0x03, 0x02, 0x00}, Bytes{0x04, 0x02},
                         Bytes{0x04, 0x02, 0x00, 0x00}, Bytes{}})
    EXPECT_EQ(hv::ParseNetAccept(f), 0) << testing::PrintToString(f);
}

TEST(NetFrames, OpenCarriesTheProductIdHighByteFirst) {
  auto open = hv::BuildNetOpen();
  // The ID is 0x2337 = 9015, the number the discovery announcement sends as text. Its byte order
  // is the reverse of the command blocks' fields.
  EXPECT_EQ(Bytes(open.begin(), open.end()), (Bytes{0x04, 0x01, 0x00, 0x23, 0x37}));
  auto close = hv::BuildNetClose();
  EXPECT_EQ(Bytes(close.begin(), close.end()), (Bytes{0x04, 0x03, 0x00}));
}

}  // namespace
