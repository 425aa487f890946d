// The scan engine in-process against the simulator: RunScanJob's output file against the
// device's page after the expected stages, the cancel, drop and spool faults with their
// clean-up, bad geometry, and SharpenLines against its line-by-line definition.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "adjust/adjustment_state.h"
#include "common/test_seams.h"
#include "device/scan_job.h"
#include "device/scanner_commands.h"
#include "device/transport.h"
#include "job/prepare_scan_job.h"
#include "job/run_scan_job.h"
#include "job/spool.h"
#include "message_catcher.h"
#include "job/band_processing.h"
#include "pipeline/line_kernels.h"
#include "pipeline/rotate.h"
#include "private_temp.h"
#include "process_counts.h"
#include "scan_fixture.h"
#include "settings/environment.h"
#include "settings/scan_settings.h"
#include "settings/settings_store.h"
#include "sim_process.h"
#include "ui/progress.h"

namespace {

using hvtest::Area;
using hvtest::Bytes;
using hvtest::cancelsSent;
using hvtest::FilesLike;
using hvtest::HandleCount;
using hvtest::ThreadCount;
using hvtest::Pnm;
using hvtest::RenderPreparedPage;
using hvtest::SetScan;

// ---- process facts ----------------------------------------------------------------------

// ---- expected stages ---------------------------------------------------------------------------

// The device's raw lines of the page: image pixels, then the sensor's black overhang.
Bytes RawInterleaved(const Pnm& page, uint32_t unit, int bytesPerPixel) {
  Bytes raw(size_t(unit) * bytesPerPixel * page.height, 0);
  size_t row = size_t(page.width) * bytesPerPixel;
  for (int y = 0; y < page.height; ++y)
    memcpy(&raw[y * size_t(unit) * bytesPerPixel], &page.data[y * row], row);
  return raw;
}

// Lines filtered from their unfiltered neighbours, the first and last line standing in for
// the missing ones: the definition band processing follows within one band.
void ReferenceSharpen(Bytes& lines, size_t rows, size_t stride, uint32_t pixels, int level, bool oneByte) {
  Bytes src((rows + 2) * stride);
  memcpy(&src[0], &lines[0], stride);
  memcpy(&src[stride], &lines[0], rows * stride);
  memcpy(&src[(rows + 1) * stride], &lines[(rows - 1) * stride], stride);
  if (oneByte) {
    hv::ref::SharpenOneByte(level, lines, src, rows + 2, stride);
  } else {
    for (int c = 0; c < 3; ++c)
      hv::ref::SharpenThreeByte(level, std::span<uint8_t>(lines).subspan(c),
                                std::span<const uint8_t>(src).subspan(c), rows + 2, pixels, stride);
  }
}

Bytes Crop(const Bytes& raw, size_t rows, size_t lineBytes, size_t rowBytes) {
  Bytes out(rows * rowBytes);
  for (size_t y = 0; y < rows; ++y) memcpy(&out[y * rowBytes], &raw[y * lineBytes], rowBytes);
  return out;
}

// ---- fixture ----------------------------------------------------------------------------------

struct ScanEngineTest : hvtest::ScanFixture {
  void SetUp() override {
    ScanFixture::SetUp();
    hv::gTestSeams.spoolWriteMode = hv::kSpoolWriteFile;
    hv::gTestSeams.spoolSlotFaultAt = -1;
  }
  void TearDown() override {
    hv::DiscardOutputFile();
    hv::DiscardSpool();
    hv::CloseScanner();
    hv::gTestSeams.spoolSlotFaultAt = -1;
  }
  // Through the run's own handle, as the transfers read it (the file is not shared).
  std::string OutputBytes() const {
    std::string out;
    if (hv::gJobOutput.file == INVALID_HANDLE_VALUE) return out;
    SetFilePointer(hv::gJobOutput.file, 0, nullptr, FILE_BEGIN);
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(hv::gJobOutput.file, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    return out;
  }
  bool ScanFilesGone() const { return FilesLike(temp.dir, {"XXQRMXX0", "VRL"}).empty(); }
};

// A cheap scan first, so that what the first scan sets up for the process (sockets, dialog
// classes) is in place before handles and threads are counted.
void WarmUp() {
  SetScan(0, 150, {0, 0, 50, 50});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  ASSERT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
  hv::DiscardOutputFile();
  hv::CloseScanner();
}

// ---- whole scans ---------------------------------------------------------------------------

struct ModeCase {
  const char* name;
  int mode;
  int writeMode;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class NeutralScan : public ScanEngineTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(NeutralScan, OutputIsTheDevicePage) {
  const ModeCase& c = GetParam();
  StartSim();
  hv::gTestSeams.spoolWriteMode = c.writeMode;
  SetScan(c.mode, 150, {30, 40, 210, 170});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  Pnm page;
  ASSERT_TRUE(RenderPreparedPage(*sim, &page));
  ASSERT_EQ(page.width, hv::gScanJob.geometry.imageWidth);
  ASSERT_EQ(page.height, hv::gScanJob.geometry.imageHeight);
  const uint16_t rowBytes = hv::gScanJob.geometry.imageRowBytes;

  ASSERT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
  EXPECT_EQ(hv::gScanJob.outputReady, 1);
  EXPECT_NE(hv::gJobOutput.file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(catcher.boxes.empty());
  EXPECT_FALSE(hv::SpoolOpen());
  EXPECT_TRUE(FilesLike(temp.dir, {"XXQRMXX0"}).empty());

  Bytes expected = c.mode % 3 == 2 ? hvtest::ExpectedRows(page, rowBytes) : page.data;
  std::string out = OutputBytes();
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(memcmp(out.data(), expected.data(), out.size()) == 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NeutralScan,
                         testing::Values(ModeCase{"colour", 0, hv::kSpoolWriteFile},
                                         ModeCase{"colourMapped", 0, hv::kSpoolMapped},
                                         ModeCase{"grey", 1, hv::kSpoolWriteFile},
                                         ModeCase{"photo", 2, hv::kSpoolMapped},
                                         ModeCase{"text", 5, hv::kSpoolWriteFile}),
                         [](const auto& info) { return std::string(info.param.name); });

// Several bands of a colour page: lines cross band and slot boundaries.
TEST_F(ScanEngineTest, MultiBandColourPageIsTheDevicePage) {
  StartSim();
  SetScan(0, 300, {0, 0, 500, 420});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  Pnm page;
  ASSERT_TRUE(RenderPreparedPage(*sim, &page));
  ASSERT_GT(uint64_t(hv::RawBytesPerLine()) * hv::gScanJob.geometry.rawLines, 3ull * hv::kWorkBufferUsable);
  ASSERT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
  std::string out = OutputBytes();
  ASSERT_EQ(out.size(), page.data.size());
  EXPECT_TRUE(memcmp(out.data(), page.data.data(), out.size()) == 0);
}

// Tone tables, hue/saturation and sharpening: the reference kernels on the device's raw lines.
TEST_F(ScanEngineTest, AdjustedScansFollowTheReferenceStages) {
  StartSim();
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SetScan(mode, 150, {20, 20, 200, 150}, 0, mode == 0 ? 2 : -2);
    hv::ToneLut& lut = hv::gAdjust.banks[mode == 0 ? hv::kToneBankColour : hv::kToneBankGray];
    for (int i = 0; i < 256; ++i) {
      lut.table[0][i] = uint8_t(255 - i);
      lut.table[1][i] = uint8_t(i / 2 + 64);
      lut.table[2][i] = uint8_t((i * i) / 255);
    }
    hv::gAdjust.hueSat[0] = {-90, 40, -10};
    ASSERT_EQ(hv::PrepareScanJob(), 1);
    Pnm page;
    ASSERT_TRUE(RenderPreparedPage(*sim, &page));
    const uint32_t unit = hv::gScanJob.geometry.rawLineUnit;
    const size_t rows = size_t(page.height);
    const int bpp = mode == 0 ? 3 : 1;
    Bytes raw = RawInterleaved(page, unit, bpp);
    ReferenceSharpen(raw, rows, size_t(unit) * bpp, unit, hv::gSettings.sharp, mode == 1);
    if (mode == 0) {
      for (int c = 0; c < 3; ++c)
        hv::ref::ApplyLut(std::span<uint8_t>(raw).subspan(c), std::span<const uint8_t, 256>(lut.table[c]),
                          rows * unit, 3);
      hv::ref::HueSatLight(raw, 3 * unit, rows, 270, 140, 90, hv::kRedFirst);
    } else {
      hv::ref::ApplyLut(raw, std::span<const uint8_t, 256>(lut.table[0]), rows * unit, 1);
    }
    Bytes expected = Crop(raw, rows, size_t(unit) * bpp, size_t(page.width) * bpp);

    ASSERT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
    std::string out = OutputBytes();
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(memcmp(out.data(), expected.data(), out.size()) == 0);
    hv::DiscardOutputFile();
  }
}

// A sharpened page of several bands is the filter on the whole page: each band's last line
// sees the next band's first one, so no band boundary shows. The page is noise, so that every
// line differs from its neighbours.
TEST_F(ScanEngineTest, SharpenedMultiBandPageHasNoSeams) {
  const int w = 2000, h = 2600;
  std::string pnm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const size_t header = pnm.size();
  pnm.resize(header + size_t(w) * h * 3);
  uint32_t seed = 12345;
  for (size_t i = header; i < pnm.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    pnm[i] = char(seed >> 24);
  }
  const std::string path = temp.Path("noise.ppm");
  ASSERT_TRUE(hvtest::WriteFileBytes(path, pnm.data(), pnm.size()));
  const std::string unixPath = hvtest::UnixPathOf(path);
  ASSERT_FALSE(unixPath.empty());
  StartSim({"--page", unixPath, "--page-dpi", "300"});
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SetScan(mode, 300, {0, 0, 650, 850}, 0, mode == 0 ? 3 : 1);
    ASSERT_EQ(hv::PrepareScanJob(), 1);
    Pnm page;
    ASSERT_TRUE(hvtest::RenderPage(*sim, hvtest::Hex(hv::gScanJob.scanParams, 13), &page,
                                   "--page " + unixPath + " --page-dpi 300"));
    ASSERT_GT(uint64_t(hv::RawBytesPerLine()) * hv::gScanJob.geometry.rawLines, 3ull * hv::kWorkBufferUsable);
    const uint32_t unit = hv::gScanJob.geometry.rawLineUnit;
    const int bpp = mode == 0 ? 3 : 1;
    Bytes raw = RawInterleaved(page, unit, bpp);
    ReferenceSharpen(raw, size_t(page.height), size_t(unit) * bpp, unit, hv::gSettings.sharp, mode == 1);
    Bytes expected = Crop(raw, size_t(page.height), size_t(unit) * bpp, size_t(page.width) * bpp);
    ASSERT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
    std::string out = OutputBytes();
    ASSERT_EQ(out.size(), expected.size());
    size_t firstBad = 0;
    while (firstBad < out.size() && uint8_t(out[firstBad]) == expected[firstBad]) ++firstBad;
    EXPECT_EQ(firstBad, out.size()) << "first difference in row " << firstBad / (size_t(page.width) * bpp);
    hv::DiscardOutputFile();
  }
}

// Rotations: output row and column against the page, for each class; the bi-level heights are
// no multiple of 8 so the padding of the last byte column shows.
struct RotationCase {
  const char* name;
  int mode;
  int rotation;
};
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class RotatedScan : public ScanEngineTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(RotatedScan, OutputIsThePageTurned) {
  const RotationCase& c = GetParam();
  StartSim();
  SetScan(c.mode, 150, {10, 10, 190, 131}, c.rotation);
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  Pnm page;
  ASSERT_TRUE(RenderPreparedPage(*sim, &page));
  const int w = page.width, h = page.height;
  if (c.mode % 3 == 2) {
    ASSERT_NE(h % 8, 0);
  }

  ASSERT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
  EXPECT_EQ(hv::gScanJob.geometry.imageWidth, h);
  EXPECT_EQ(hv::gScanJob.geometry.imageHeight, w);
  std::string out = OutputBytes();
  const size_t rowBytes = hv::gScanJob.geometry.imageRowBytes;
  ASSERT_EQ(out.size(), rowBytes * w);

  // Output row r, column k comes from page pixel (x, y).
  auto source = [&](int r, int k, int* x, int* y) {
    if (c.rotation == 1) {
      *x = r;
      *y = h - 1 - k;
    } else {
      *x = w - 1 - r;
      *y = k;
    }
  };
  int bad = 0;
  for (int r = 0; r < w && bad < 5; ++r) {
    for (int k = 0; k < h; ++k) {
      int x, y;
      source(r, k, &x, &y);
      if (c.mode == 0) {
        for (int ch = 0; ch < 3; ++ch)
          if (uint8_t(out[r * rowBytes + 3 * k + ch]) != page.data[(y * w + x) * 3 + ch]) ++bad;
      } else if (c.mode == 1) {
        if (uint8_t(out[r * rowBytes + k]) != page.data[y * w + x]) ++bad;
      } else {
        int black = (page.data[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
        int bit = (uint8_t(out[r * rowBytes + k / 8]) >> (7 - k % 8)) & 1;
        if (bit != 1 - black) ++bad;
      }
    }
    // Bits past the last column were never placed: zero, inverted to 1.
    if (c.mode % 3 == 2) {
      for (int k = h; k < int(rowBytes) * 8; ++k)
        if (!((uint8_t(out[r * rowBytes + k / 8]) >> (7 - k % 8)) & 1)) ++bad;
    }
  }
  EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Rotations, RotatedScan,
                         testing::Values(RotationCase{"colourRight", 0, 1}, RotationCase{"greyLeft", 1, 2},
                                         RotationCase{"bilevelRight", 5, 1}, RotationCase{"bilevelLeft", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- cancel, drop and spool faults -----------------------------------------------------------

struct CancelCase {
  const char* name;
  const char* title;  // the progress dialog to cancel
  const char* rate;
  int dpi;
  Area area;
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelledScan : public ScanEngineTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledScan, AbortsAndLeavesNothingBehind) {
  const CancelCase& c = GetParam();
  StartSim({"--rate", c.rate});
  WarmUp();
  SetScan(0, c.dpi, c.area);
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  // Counted around the run alone: the open channel and what Wine starts lazily stay out.
  const DWORD handles = HandleCount(0x4000);
  const int threads = ThreadCount();
  ASSERT_GT(handles, 0u);
  CancelDialog(c.title);
  const size_t abortsBefore = Count("CMD_ABORT_SCAN");
  EXPECT_EQ(hv::RunScanJob(), hv::kRunBandsFailed);
  catcher.onDialog = nullptr;
  EXPECT_GT(cancelsSent, 0);
  EXPECT_EQ(hv::gScanJob.outputReady, 0);
  EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
  EXPECT_TRUE(ScanFilesGone());
  EXPECT_FALSE(hv::SpoolOpen());
  EXPECT_EQ(hv::gProgress.depth, 0);
  EXPECT_EQ(HandleCount(0x4000), handles);
  EXPECT_EQ(ThreadCount(), threads);
  hv::CloseScanner();
  sim->WaitIdle();
  EXPECT_GT(Count("CMD_ABORT_SCAN"), abortsBefore);
}

INSTANTIATE_TEST_SUITE_P(Phases, CancelledScan,
                         // The band loop pumps the dialog's messages at most every 100 ms: its
                         // page must take longer than that to band, so it is a whole A4 page.
                         testing::Values(CancelCase{"acquisition", "Scanning True Color", "3000000", 300, {0, 0, 400, 400}},
                                         CancelCase{"bands", "Transferring Full Color", "0", 600, {0, 0, 827, 1169}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that trickles its data a byte every 20 ms: the first read of this 1920-byte scan
// would take 38 s. The progress dialog stays live during the read, and its Cancel ends the
// read at once, with no message; the abort and the status query still reach the device.
TEST_F(ScanEngineTest, CancelStopsASlowRead) {
  StartSim({"--trickle", "20"});
  SetScan(1, 150, {0, 0, 16, 10});  // 24 x 15 grey pixels, raw lines of 128 bytes
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  ASSERT_EQ(hv::RawBytesPerLine() * hv::gScanJob.geometry.rawLines, 1920u);
  CancelDialog("Scanning Gray");
  EXPECT_EQ(hv::RunScanJob(), hv::kRunBandsFailed);
  catcher.onDialog = nullptr;
  EXPECT_GT(cancelsSent, 0);
  EXPECT_TRUE(catcher.boxes.empty()) << (catcher.boxes.empty() ? "" : catcher.boxes[0].text);
  EXPECT_TRUE(ScanFilesGone());
  EXPECT_EQ(hv::gProgress.depth, 0);
  hv::CloseScanner();
  sim->WaitLogLines(sim->LogLines().size() + 1, 300);
  const std::string log = sim->LogText();
  const size_t cut = log.find("# fault: trickled reply cut off by the client");
  ASSERT_NE(cut, std::string::npos) << log;
  EXPECT_NE(log.find("CMD_ABORT_SCAN", cut), std::string::npos) << log;
}

TEST_F(ScanEngineTest, DroppedConnectionEndsTheScan) {
  StartSim({"--drop-after", "300000"});
  hv::gEnvironment.socketTimeoutMs = hvtest::kPatientSocketTimeoutMs;  // the drop is seen at once, not timed out
  SetScan(0, 300, {0, 0, 400, 400});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  DWORD start = GetTickCount();
  EXPECT_EQ(hv::RunScanJob(), hv::kRunBandsFailed);
  EXPECT_LT(GetTickCount() - start, hvtest::kWellBeforeTheTimeoutMs);
  std::vector<std::string> texts = Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "Read Data Error");
  EXPECT_TRUE(ScanFilesGone());
  EXPECT_EQ(hv::gScanJob.acquisitionFailed, 1);
}

// The device ends its data before the job's line count: the image is short, a read error.
TEST_F(ScanEngineTest, DeviceWithFewerLinesEndsTheAcquisition) {
  StartSim();
  SetScan(1, 150, {0, 0, 200, 200});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  ASSERT_TRUE(hv::BeginScan(hv::gScanJob.sharedReply, hv::gScanJob.scanParams));
  hv::gScanJob.geometry.rawLines += 7;
  hv::gScanJob.geometry.rawLinesLeft += 7;
  EXPECT_EQ(hv::ProcessBands(hv::kBandFinal, INVALID_HANDLE_VALUE, 0), hv::kBandsFailed);
  ASSERT_FALSE(catcher.boxes.empty());
  EXPECT_EQ(catcher.boxes[0].text, "Read Data Error");
  EXPECT_TRUE(ScanFilesGone());
  hv::CloseScanner();
  sim->WaitIdle();
  EXPECT_GE(Count("CMD_ABORT_SCAN"), 1u);
}

// The spool goes between the acquisition and the bands: the bands fail with the disk's message.
TEST_F(ScanEngineTest, SpoolDeletedUnderTheBandsIsToldOnce) {
  StartSim();
  SetScan(1, 150, {0, 0, 200, 200});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  ASSERT_TRUE(hv::BeginScan(hv::gScanJob.sharedReply, hv::gScanJob.scanParams));
  ASSERT_EQ(hv::AcquireToSpool(hv::kAcquireFinal), 1);
  hv::DiscardSpool();
  const std::string out = temp.Path("bands.out");
  HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(hv::ProcessSpooledBands(hv::kBandFinal, file, 0, 1), hv::kBandsFailed);
  CloseHandle(file);
  DeleteFileA(out.c_str());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Disk access (or write) error."});
  EXPECT_EQ(hv::gProgress.depth, 0);
}

// A turned page is spooled before its bands (a page banded while the device sends has no spool).
TEST_F(ScanEngineTest, SpoolThatCannotBeCreatedReadsOneLine) {
  StartSim();
  ASSERT_TRUE(CreateDirectoryA(temp.Path("XXQRMXX0.tmp").c_str(), nullptr));
  SetScan(1, 150, {0, 0, 200, 200}, 1);
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  const uint32_t lineBytes = hv::RawBytesPerLine();
  EXPECT_EQ(hv::RunScanJob(), hv::kRunBandsFailed);
  RemoveDirectoryA(temp.Path("XXQRMXX0.tmp").c_str());
  EXPECT_TRUE(ScanFilesGone());
  hv::CloseScanner();
  sim->WaitIdle();
  std::vector<std::string> log = sim->LogLines();
  // One CMD_READ_DATA, asking for one line (count at offsets 6-9, little-endian).
  std::vector<std::string> reads;
  for (const std::string& l : log)
    if (l.compare(0, 14, "CMD_READ_DATA ") == 0) reads.push_back(l.substr(14));
  ASSERT_EQ(reads.size(), 1u);
  char want[16];
  snprintf(want, sizeof want, "%02x%02x%02x%02x", lineBytes & 0xFF, (lineBytes >> 8) & 0xFF, 0, 0);
  EXPECT_EQ(reads[0].substr(12, 8), want);
  EXPECT_GE(Count("CMD_ABORT_SCAN"), 1u);
}

// A straight page is banded as the device sends it and needs no spool: with the spool's name
// taken by a folder it scans whole, into the output file, or into a DIB, which then makes no
// output file either.
TEST_F(ScanEngineTest, StraightPageNeedsNoSpoolAndADibNoOutputFile) {
  StartSim();
  ASSERT_TRUE(CreateDirectoryA(temp.Path("XXQRMXX0.tmp").c_str(), nullptr));
  SetScan(1, 150, {0, 0, 200, 200});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  EXPECT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
  const std::string output = OutputBytes();
  EXPECT_EQ(output.size(), size_t(hv::gScanJob.geometry.imageRowBytes) * uint32_t(hv::gScanJob.geometry.imageHeight));
  hv::DiscardOutputFile();
  hv::CloseScanner();
  EXPECT_TRUE(Texts().empty());

  SetScan(1, 150, {0, 0, 200, 200});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  const uint32_t rowBytes = hv::gScanJob.geometry.imageRowBytes;
  const uint32_t stride = (rowBytes + 3) / 4 * 4;
  const uint32_t height = uint32_t(hv::gScanJob.geometry.imageHeight);
  std::vector<uint8_t> pixels(size_t(stride) * height, 0);
  hv::DibRows dib{pixels.data(), pixels.size(), stride, rowBytes, height, false, false};
  EXPECT_EQ(hv::RunScanJob(&dib), hv::kRunOutputReady);
  EXPECT_TRUE(dib.filled);
  EXPECT_EQ(hv::gJobOutput.file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(hv::gJobOutput.path[0], 0);
  EXPECT_TRUE(FilesLike(temp.dir, {"VRL"}).empty());
  // The rows are the output file's, bottom up.
  ASSERT_EQ(output.size(), size_t(rowBytes) * height);
  for (uint32_t r = 0; r < height; ++r)
    ASSERT_EQ(memcmp(&pixels[size_t(height - 1 - r) * stride], output.data() + size_t(r) * rowBytes, rowBytes), 0) << r;
  hv::DiscardOutputFile();
  hv::CloseScanner();
  RemoveDirectoryA(temp.Path("XXQRMXX0.tmp").c_str());
  EXPECT_TRUE(ScanFilesGone());
  EXPECT_TRUE(Texts().empty());
}

TEST_F(ScanEngineTest, SlotThatCannotBeMadeEndsTheWriter) {
  StartSim();
  WarmUp();
  for (int slot : {0, 5}) {
    SCOPED_TRACE(slot);
    hv::gTestSeams.spoolSlotFaultAt = slot;
    SetScan(1, 150, {0, 0, 200, 200});
    ASSERT_EQ(hv::PrepareScanJob(), 1);
    const size_t readsBefore = Count("CMD_READ_DATA");
    const DWORD handles = HandleCount(0x4000);
    const int threads = ThreadCount();
    EXPECT_EQ(hv::RunScanJob(), hv::kRunBandsFailed);
    EXPECT_EQ(HandleCount(0x4000), handles);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(Count("CMD_READ_DATA"), readsBefore);
    EXPECT_TRUE(ScanFilesGone());
    hv::CloseScanner();
  }
  hv::gTestSeams.spoolSlotFaultAt = -1;
}

// Device geometry that cannot be scanned: a clear message, no device read, nothing left behind.
struct BadGeometry {
  const char* name;
  int bitsPerPixel;
  int rawLineUnit, rawLines, imageWidth, imageHeight;
  const char* message;
};
void PrintTo(const BadGeometry& c, std::ostream* os) { *os << c.name; }

class BadGeometryScan : public ScanEngineTest, public testing::WithParamInterface<BadGeometry> {};

TEST_P(BadGeometryScan, EndsWithAMessage) {
  const BadGeometry& g = GetParam();
  StartSim();
  SetScan(g.bitsPerPixel == 24 ? 0 : g.bitsPerPixel == 8 ? 1 : 2, 150, {0, 0, 100, 100});
  ASSERT_EQ(hv::PrepareScanJob(), 1);
  // Started as prepared; the record then says what no device announcement can reach the spool
  // with (the run refuses a geometry other than the prepared one).
  ASSERT_EQ(hv::OpenScanner(), hv::kScannerOpen);
  ASSERT_TRUE(hv::BeginScan(hv::gScanJob.sharedReply, hv::gScanJob.scanParams));
  hv::gScanJob.geometry.bitsPerPixel = g.bitsPerPixel;
  hv::gScanJob.geometry.rawLineUnit = uint16_t(g.rawLineUnit);
  hv::gScanJob.geometry.rawLines = uint16_t(g.rawLines);
  hv::gScanJob.geometry.rawLinesLeft = g.rawLines;
  hv::gScanJob.geometry.imageWidth = g.imageWidth;
  hv::gScanJob.geometry.imageHeight = g.imageHeight;
  EXPECT_EQ(hv::ProcessBands(hv::kBandFinal, INVALID_HANDLE_VALUE, 0), hv::kBandsFailed);
  std::vector<std::string> texts = Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], g.message);
  EXPECT_EQ(Count("CMD_READ_DATA"), 0u);
  EXPECT_TRUE(ScanFilesGone());
  hv::CloseScanner();
  sim->WaitIdle();
  EXPECT_GE(Count("CMD_ABORT_SCAN"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadGeometryScan,
    testing::Values(BadGeometry{"lineOverSlot", 24, 43691, 100, 100, 100, "Read Data Error"},
                    BadGeometry{"lineOverRead", 24, 21846, 10, 100, 10, "Read Data Error"},
                    BadGeometry{"zeroUnit", 8, 0, 100, 100, 100, "Machine error"},
                    BadGeometry{"zeroLines", 24, 384, 0, 100, 0, "Machine error"},
                    BadGeometry{"zeroWidth", 8, 384, 100, 0, 100, "Machine error"},
                    BadGeometry{"zeroHeight", 1, 48, 100, 300, 0, "Machine error"},
                    BadGeometry{"imageWider", 1, 48, 100, 385, 100, "Machine error"},
                    BadGeometry{"imageTaller", 8, 384, 100, 300, 101, "Machine error"},
                    BadGeometry{"badDepth", 16, 384, 100, 300, 100, "Machine error"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- band stages without a device ----------------------------------------------------------

// The bi-level crop of a 2480-pixel line: 312 row bytes from 310 raw bytes, the rows padded
// with zero bytes and nothing read or written past the lines.
TEST(BandStages, BilevelCropWiderThanTheRawLine) {
  hv::gScanJob.geometry = {};
  hv::gScanJob.geometry.bitsPerPixel = 1;
  hv::gScanJob.geometry.rawLineUnit = 310;
  hv::gScanJob.geometry.imageRowBytes = 312;
  const uint32_t lines = 5;
  Bytes work(lines * 312 + 16, 0xEE);
  for (uint32_t k = 0; k < lines; ++k)
    for (uint32_t i = 0; i < 310; ++i) work[k * 310 + i] = uint8_t(k * 31 + i);
  Bytes original = work;
  hv::CropBandLines(std::span<uint8_t>(work.data(), lines * 312), lines);
  for (uint32_t k = 0; k < lines; ++k) {
    EXPECT_EQ(memcmp(&work[k * 312], &original[k * 310], 310), 0) << k;
    EXPECT_EQ(work[k * 312 + 310], 0);
    EXPECT_EQ(work[k * 312 + 311], 0);
  }
  for (size_t i = lines * 312; i < work.size(); ++i) EXPECT_EQ(work[i], 0xEE);
  // Band sizes leave room for the wider rows.
  hv::gScanJob.geometry.rawLines = 60000;
  hv::gScanJob.geometry.rawLinesLeft = 60000;
  hv::gScanJob.geometry.rawLineUnit = 21;
  hv::gScanJob.geometry.imageRowBytes = 24;
  EXPECT_LE(uint64_t(hv::BandLines()) * 24, hv::kWorkBufferUsable);
}

TEST(BandStages, BilevelInversionAndColourInterleave) {
  hv::gScanJob.geometry = {};
  hv::gScanJob.geometry.bitsPerPixel = 1;
  hv::gScanJob.geometry.rawLineUnit = 3;
  Bytes line = {0x00, 0xFF, 0x0F};
  hv::ToneBandLines(line, 1, hv::kBandFinal);
  EXPECT_EQ(line, (Bytes{0xFF, 0x00, 0xF0}));
}

// SharpenLines against its definition: each line from its unfiltered neighbours, the first
// line of the image above itself, the previous call's last line above a later call, the last
// line of each call below itself; images taller than one scratch chunk.
TEST(BandStages, SharpenLinesFollowsItsDefinition) {
  struct Form {
    int form;
    uint32_t pixels;
    size_t stride;
    bool oneByte;
  };
  const Form forms[] = {{hv::kSharpenColourLines, 1000, 3000, false},
                        {hv::kSharpenGreyLines, 3000, 3000, true},
                        {hv::kSharpenRgbRows, 999, 3000, false},
                        {hv::kSharpenGreyRows, 2998, 3000, true}};
  uint32_t seed = 12345;
  auto rnd = [&] { return uint8_t((seed = seed * 1103515245 + 12345) >> 16); };
  ASSERT_EQ(hv::AcquireSharpenBuffers(3000), 1);
  for (const Form& f : forms) {
    for (int level : {1, 2, 3, -1, -2}) {
      for (uint32_t first : {1u, 2u, 3u, 20u, 21u, 50u}) {
        const uint32_t second = 7;
        SCOPED_TRACE(testing::Message() << "form " << f.form << " level " << level << " lines " << first);
        Bytes image((first + second) * f.stride);
        for (uint8_t& v : image) v = rnd() & 0x3F ? rnd() : (rnd() & 1 ? 0 : 255);
        // Expected: two calls of the definition, the second with the first's last line above.
        Bytes a(image.begin(), image.begin() + first * f.stride);
        Bytes b(image.begin() + first * f.stride, image.end());
        ReferenceSharpen(a, first, f.stride, f.pixels, level, f.oneByte);
        {
          Bytes src((second + 2) * f.stride);
          memcpy(&src[0], &image[(first - 1) * f.stride], f.stride);
          memcpy(&src[f.stride], &b[0], second * f.stride);
          memcpy(&src[(second + 1) * f.stride], &b[(second - 1) * f.stride], f.stride);
          if (f.oneByte) {
            hv::ref::SharpenOneByte(level, b, src, second + 2, f.stride);
          } else {
            for (int c = 0; c < 3; ++c)
              hv::ref::SharpenThreeByte(level, std::span<uint8_t>(b).subspan(c),
                                        std::span<const uint8_t>(src).subspan(c), second + 2, f.pixels, f.stride);
          }
        }
        hv::ResetSharpenImage();
        std::span<uint8_t> all(image);
        ASSERT_EQ(hv::SharpenLinesAt(all.first(first * f.stride), first, f.form, f.pixels, level, 1), 1);
        ASSERT_EQ(hv::SharpenLinesAt(all.subspan(first * f.stride), second, f.form, f.pixels, level, 1), 1);
        EXPECT_TRUE(memcmp(image.data(), a.data(), a.size()) == 0);
        EXPECT_TRUE(memcmp(image.data() + a.size(), b.data(), b.size()) == 0);
      }
    }
  }
  // A buffer too short for the lines, or no buffers: nothing is touched.
  Bytes small(2999, 7);
  EXPECT_EQ(hv::SharpenLinesAt(small, 1, hv::kSharpenGreyLines, 3000, 1, 1), 0);
  hv::ReleaseSharpenBuffers();
  Bytes line(3000, 9);
  EXPECT_EQ(hv::SharpenLinesAt(line, 1, hv::kSharpenGreyLines, 3000, 1, 1), 0);
}

TEST(BandStages, DiscardAndReadWithoutSpool) {
  hv::DiscardSpool();
  hv::DiscardSpool();
  EXPECT_FALSE(hv::SpoolOpen());
  uint8_t b[4];
  EXPECT_EQ(hv::ReadSpool(b, 4), 0);
}

}  // namespace
