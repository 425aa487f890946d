// twscan's batch through Wine's TWAIN_32.DLL against the stand-in source (fake_source.cpp):
// MSG_XFERREADY arrives through MSG_PROCESSEVENT, every pending page is transferred in each of
// the three ways, and each page file holds exactly the stand-in's pattern.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "common/bytes.h"
#include "e2e_support.h"

using hve2e::Fields;
using hve2e::RunTwscan;

namespace {

// The trailing space matters, because the tests append their options directly.
constexpr char kFake[] = "--source \"hv e2e fake source\" ";
// An odd width makes padding necessary: 37 pixels take 111 bytes, and a BMP row must fill 112.
constexpr int kWidth = 37, kHeight = 5;

// The stand-in's pattern (fake_source.cpp).
void Pixel(int page, int x, int y, uint8_t rgb[3]) {
  // The sums wrap at 256: x=36 on page 3 gives 252 + 150 = 402, stored as 146. The page number
  // enters red and blue, so a page saved under another's number shows up as wrong pixels.
  rgb[0] = uint8_t(x * 7 + page * 50);
  rgb[1] = uint8_t(y * 40 + x);
  rgb[2] = uint8_t(x * y + 3 * page);
}

// Compares a 24-bit BMP file, bottom-up or top-down, with the pattern of `page`.
void ExpectPage(const std::string& path, int page) {
  std::string file;
  // A failed ASSERT leaves only this helper. The calling test goes on to its next page.
  ASSERT_TRUE(hve2e::ReadWholeFile(path, &file)) << path;
  // 54 is the 14-byte file header plus the 40-byte info header, which covers every fixed offset
  // read below.
  ASSERT_GE(file.size(), 54u) << path;
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  ASSERT_EQ(p[0], 'B');
  ASSERT_EQ(p[1], 'M');
  EXPECT_EQ(hv::LoadLe32(p + 2), file.size());
  uint32_t offset = hv::LoadLe32(p + 10);
  int32_t width = int32_t(hv::LoadLe32(p + 18)), height = int32_t(hv::LoadLe32(p + 22));
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height < 0 ? -height : height, kHeight);
  ASSERT_EQ(hv::LoadLe16(p + 28), 24);
  uint32_t stride = (kWidth * 3 + 3) / 4 * 4;
  ASSERT_GE(file.size(), offset + stride * kHeight) << path;
  // Mismatches are counted, so a bad page gives one message instead of up to 185.
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    // A negative height means top-down rows. Otherwise the file starts with the bottom row, so y=0
    // is found at stored row 4.
    const uint8_t* row = p + offset + stride * uint32_t(height < 0 ? y : kHeight - 1 - y);
    for (int x = 0; x < kWidth; ++x) {
      uint8_t rgb[3];
      Pixel(page, x, y, rgb);
      const uint8_t* bgr = row + 3 * x;
      // BMP stores blue first, the pattern red first.
      if (bgr[0] != rgb[2] || bgr[1] != rgb[1] || bgr[2] != rgb[0]) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << path << " page " << page;
}

// Runs once per transfer mode. The mode is part of the file names, so one run's pages can't pass
// for another's.
class Batch : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\e2e_fake_source.ds"));
    out = hve2e::TempDir() + "e2e-" + GetParam() + "-";
    // Files left by an earlier run must go, or a page that was never written could still match the
    // pattern.
    for (int n = 1; n <= 4; ++n) DeleteFileA(Page(n).c_str());
  }
  // Must give the same name twscan makes from the "%d.bmp" pattern passed to --out.
  std::string Page(int n) const { return out + std::to_string(n) + ".bmp"; }
  std::string out;
};

TEST_P(Batch, EveryPendingPageBecomesItsFile) {
  std::string mode = GetParam();
  hve2e::Run run = RunTwscan(kFake + std::string("--xfer ") + mode + " --out \"" + out + "%d.bmp\"");
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  auto enable = Fields(run.Find("enable"));
  EXPECT_EQ(enable["rc"], "SUCCESS") << run.Text();
  // Wine's manager queues the source's MSG_XFERREADY; only MSG_PROCESSEVENT hands it out.
  EXPECT_EQ(enable["event"], "XFERREADY") << run.Text();
  const char* pending[] = {"2", "1", "0"};
  for (int n = 1; n <= 3; ++n) {
    // The space after the number keeps "n=1 " from matching a page 10.
    auto page = Fields(run.Find("page", "n=" + std::to_string(n) + " "));
    EXPECT_EQ(page["rc"], "XFERDONE") << run.Text();
    EXPECT_EQ(page["width"], "37");
    EXPECT_EQ(page["height"], "5");
    EXPECT_EQ(page["pixeltype"], "2");
    EXPECT_EQ(page["xres"], "150");
    EXPECT_EQ(page["pending"], pending[n - 1]) << run.Text();
    // count() is used because operator[] would insert an empty note and hide the difference
    // between absent and empty.
    EXPECT_EQ(page.count("note"), 0u) << run.Text();
    ExpectPage(Page(n), n);
  }
  // Page 3 reported nothing pending, so a fourth line would mean twscan asked for a page after the
  // last.
  EXPECT_TRUE(run.Find("page", "n=4 ").empty()) << run.Text();
  EXPECT_EQ(Fields(run.Find("scan"))["pages"], "3");
  EXPECT_EQ(Fields(run.Find("disable"))["rc"], "SUCCESS");
  EXPECT_EQ(Fields(run.Find("close"))["rc"], "SUCCESS");
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, Batch, testing::Values("native", "memory", "file"));

class FakeSource : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hve2e::InstallSource(hve2e::BinDir() + "\\e2e_fake_source.ds"));
  }
};

TEST_F(FakeSource, PageLimitDiscardsTheRest) {
  std::string out = hve2e::TempDir() + "e2e-limit-%d.bmp";
  hve2e::Run run = RunTwscan(kFake + std::string("--xfer native --pages 2 --out \"") + out + "\"");
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  EXPECT_EQ(Fields(run.Find("page", "n=1 "))["pending"], "2");
  // The limit ends the batch with MSG_RESET, which leaves nothing pending.
  EXPECT_EQ(Fields(run.Find("page", "n=2 "))["pending"], "0") << run.Text();
  EXPECT_TRUE(run.Find("page", "n=3 ").empty()) << run.Text();
}

// The capability query comes after enable and is refused there, so imageinfo must not run. No
// disable or close was on the command line, and cleanup=1 marks the ones twscan added itself.
TEST_F(FakeSource, CommandsInOneProcessAndCleanupAfterFailure) {
  // A failed command stops the run, and the open source is still disabled and closed.
  hve2e::Run run = RunTwscan(kFake + std::string("open enable \"cap get ICAP_PIXELTYPE\" imageinfo"));
  EXPECT_EQ(run.exitCode, 1) << run.Text();
  auto cap = Fields(run.Find("cap"));
  EXPECT_EQ(cap["rc"], "FAILURE");
  EXPECT_EQ(cap["cc"], "BADPROTOCOL") << run.Text();
  EXPECT_TRUE(run.Find("imageinfo").empty()) << run.Text();
  EXPECT_EQ(Fields(run.Find("disable"))["cleanup"], "1") << run.Text();
  EXPECT_EQ(Fields(run.Find("close"))["cleanup"], "1") << run.Text();
}

// The condition code LOWMEMORY says nothing about the user interface, so the note has to give the
// reason.
TEST_F(FakeSource, UserInterfaceRefusalIsExplained) {
  hve2e::Run run = RunTwscan(kFake + std::string("--ui open enable"));
  EXPECT_EQ(run.exitCode, 1) << run.Text();
  auto enable = Fields(run.Find("enable"));
  EXPECT_EQ(enable["ui"], "1");
  EXPECT_EQ(enable["rc"], "FAILURE");
  EXPECT_EQ(enable["cc"], "LOWMEMORY");
  EXPECT_EQ(enable["note"], "the user interface is not available yet") << run.Text();
}

}  // namespace
