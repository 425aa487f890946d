// DAT_IMAGEFILEXFER against the simulator: BMP and TIFF files of each kind of page byte for
// byte with every TIFF tag, cancel (the bitmap goes, the TIFF stays), names that cannot be
// created, a refused format, and a device that drops mid-page.
#include "xfer_fixture.h"

#include <map>

#include "job/prepare_scan_job.h"
#include "job/run_scan_job.h"
#include "transfer/file_xfer.h"
#include "progress_watch.h"
#include "source_session.h"
#include "twain/handlers.h"
#include "twain/transfer_setup.h"
#include "ui/progress.h"

using namespace xfer;
using hv::TW_UINT16;

namespace {

struct FileXferTest : XferTest {};

TW_UINT16 FileXfer(TW_UINT16 msg = hv::MSG_GET) {
  return hv::HandleImageFileXfer({nullptr, hv::DG_IMAGE, hv::DAT_IMAGEFILEXFER, msg, nullptr});
}

void Target(const std::string& path, uint16_t format) {
  snprintf(hv::gFileSetup.name, sizeof hv::gFileSetup.name, "%s", path.c_str());
  hv::gFileSetup.format = format;
}

constexpr uint16_t kTiff = 0, kBmp = 2;

// ---- a TIFF reader of our own: the first directory and its strips -------------------------------

struct TiffEntry {
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint32_t> values;  // SHORT and LONG values; numerator, denominator for RATIONAL
  std::string text;              // ASCII, with its terminator
};

struct TiffImage {
  std::map<uint16_t, TiffEntry> tags;
  Bytes strips;  // the strips' bytes in order
};

bool ParseTiff(const std::string& file, TiffImage* out, std::string* error) {
  const uint8_t* f = reinterpret_cast<const uint8_t*>(file.data());
  const size_t n = file.size();
  auto in = [&](uint64_t at, uint64_t len) { return at + len <= n; };
  if (n < 8 || f[0] != 'I' || f[1] != 'I' || Le16(f + 2) != 42) return *error = "no little-endian TIFF header", false;
  const uint32_t ifd = Le32(f + 4);
  if (!in(ifd, 2)) return *error = "directory outside the file", false;
  const uint16_t entries = Le16(f + ifd);
  if (!in(ifd + 2, 12ull * entries + 4)) return *error = "directory cut short", false;
  for (uint16_t i = 0; i < entries; ++i) {
    const uint8_t* e = f + ifd + 2 + 12 * i;
    TiffEntry t;
    t.type = Le16(e + 2);
    t.count = Le32(e + 4);
    const uint32_t unit = t.type == 3 ? 2 : t.type == 4 ? 4 : t.type == 5 ? 8 : 1;
    const uint64_t bytes = uint64_t(unit) * t.count;
    const uint8_t* v = bytes <= 4 ? e + 8 : f + Le32(e + 8);
    if (bytes > 4 && !in(Le32(e + 8), bytes)) return *error = "tag values outside the file", false;
    for (uint32_t k = 0; k < t.count; ++k) {
      if (t.type == 3) t.values.push_back(Le16(v + 2 * k));
      else if (t.type == 4) t.values.push_back(Le32(v + 4 * k));
      else if (t.type == 5) {
        t.values.push_back(Le32(v + 8 * k));
        t.values.push_back(Le32(v + 8 * k + 4));
      } else if (t.type == 2) t.text.push_back(char(v[k]));
    }
    out->tags[Le16(e)] = t;
  }
  const auto offsets = out->tags.find(273), counts = out->tags.find(279);
  if (offsets == out->tags.end() || counts == out->tags.end() ||
      offsets->second.values.size() != counts->second.values.size())
    return *error = "no strips", false;
  for (size_t s = 0; s < offsets->second.values.size(); ++s) {
    const uint32_t at = offsets->second.values[s], len = counts->second.values[s];
    if (!in(at, len)) return *error = "strip outside the file", false;
    out->strips.insert(out->strips.end(), f + at, f + at + len);
  }
  return true;
}

std::vector<uint32_t> Values(const TiffImage& t, uint16_t tag) {
  auto it = t.tags.find(tag);
  return it == t.tags.end() ? std::vector<uint32_t>{} : it->second.values;
}

// The tags of the file, the two libtiff adds for the strip, and nothing else.
void ExpectTiffTags(const TiffImage& t, const hv::ScanJob& job) {
  const bool colour = job.bitsPerPixel == 24;
  std::vector<uint16_t> names;
  for (const auto& [tag, entry] : t.tags) names.push_back(tag);
  // One strip of the whole image: libtiff leaves RowsPerStrip at its default and does not write it.
  const std::vector<uint16_t> want = {256, 257, 258, 259, 262, 270, 273, 274, 277, 279, 282, 283, 284, 296};
  EXPECT_EQ(names, want);
  EXPECT_EQ(Values(t, 256), std::vector<uint32_t>{uint32_t(job.imageWidth)});
  EXPECT_EQ(Values(t, 257), std::vector<uint32_t>{uint32_t(job.imageHeight)});
  const std::vector<uint32_t> bits = colour ? std::vector<uint32_t>(3, 8) : std::vector<uint32_t>(1, job.bitsPerPixel);
  EXPECT_EQ(Values(t, 258), bits);
  EXPECT_EQ(Values(t, 259), std::vector<uint32_t>{1});
  EXPECT_EQ(Values(t, 262), std::vector<uint32_t>{colour ? 2u : 1u});
  ASSERT_TRUE(t.tags.count(270));
  EXPECT_EQ(t.tags.at(270).type, 2);
  EXPECT_EQ(t.tags.at(270).text, std::string(1, '\0'));
  EXPECT_EQ(Values(t, 274), std::vector<uint32_t>{1});
  EXPECT_EQ(Values(t, 277), std::vector<uint32_t>{colour ? 3u : 1u});
  EXPECT_EQ(Values(t, 284), std::vector<uint32_t>{1});
  std::vector<uint32_t> x = Values(t, 282), y = Values(t, 283);
  ASSERT_EQ(x.size(), 2u);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_EQ(double(x[0]) / x[1], double(job.xResolution));
  EXPECT_EQ(double(y[0]) / y[1], double(job.yResolution));
  EXPECT_EQ(Values(t, 296), std::vector<uint32_t>{2});
}

// TIFF rows: top row first, colour red-green-blue, grey as is, bi-level the first
// ceil(width / 8) bytes of each delivered row.
Bytes TiffRows(const std::vector<Bytes>& rows, const hv::ScanJob& job) {
  const size_t line = job.bitsPerPixel == 24 ? 3u * job.imageWidth
                      : job.bitsPerPixel == 8 ? size_t(job.imageWidth)
                                              : (size_t(job.imageWidth) + 7) / 8;
  Bytes out;
  for (const Bytes& r : rows) out.insert(out.end(), r.begin(), r.begin() + line);
  return out;
}

// ---- whole pages -------------------------------------------------------------------------------

class FilePage : public XferTest, public testing::WithParamInterface<PageCase> {};

TEST_P(FilePage, BmpAndTiffAreTheDevicePage) {
  const PageCase& c = GetParam();
  StartSim();
  for (uint16_t format : {kBmp, kTiff}) {
    SCOPED_TRACE(format == kBmp ? "bmp" : "tiff");
    SetScan(c.mode, c.dpi, c.area);
    ASSERT_EQ(hv::PrepareScanJob(), 1);
    Pnm page;
    ASSERT_TRUE(RenderPreparedPage(*sim, &page));
    const hv::ScanJob job = hv::gScanJob.geometry;
    ASSERT_EQ(page.width, job.imageWidth);
    ASSERT_EQ(page.height, job.imageHeight);
    const std::vector<Bytes> rows = DeliveredRows(page, job.imageRowBytes);
    const std::string path = temp.Path(format == kBmp ? "page.bmp" : "page.tif");
    Target(path, format);

    hvtest::ProgressWatch watch;
    ASSERT_EQ(FileXfer(), hv::TWRC_XFERDONE);
    EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    // The window is kept for the session's next transfer: the second format's shows it again.
    EXPECT_EQ(watch.made, format == kBmp ? 1 : 0) << "one progress window for the acquisition, the bands and the file";
    EXPECT_TRUE(ScanFilesGone());
    EXPECT_EQ(hv::gScanJob.prepared, 0);
    const std::string file = hvtest::ReadFileBytes(path);
    const uint8_t* f = reinterpret_cast<const uint8_t*>(file.data());
    if (format == kBmp) {
      const size_t table = job.bitsPerPixel == 1 ? 8 : job.bitsPerPixel == 8 ? 1024 : 0;
      Bytes want = DibPixels(rows, job.imageRowBytes, job.bitsPerPixel == 24);
      ASSERT_EQ(file.size(), 54 + table + want.size());
      EXPECT_EQ(f[0], 'B');
      EXPECT_EQ(f[1], 'M');
      EXPECT_EQ(Le32(f + 2), file.size());
      EXPECT_EQ(Le32(f + 6), 0u);
      EXPECT_EQ(Le32(f + 10), 54 + table);
      ExpectDibHeader(f + 14, job);
      EXPECT_EQ(FirstDifference(f + 54 + table, want.data(), want.size()), -1);
    } else {
      TiffImage tiff;
      std::string error;
      ASSERT_TRUE(ParseTiff(file, &tiff, &error)) << error;
      ExpectTiffTags(tiff, job);
      Bytes want = TiffRows(rows, job);
      ASSERT_EQ(tiff.strips.size(), want.size());
      EXPECT_EQ(FirstDifference(tiff.strips.data(), want.data(), want.size()), -1);
    }
    DeleteFileA(path.c_str());
  }
}

// The file a transfer writes while the device sends is, byte for byte, the file the writers
// make from the output file of the same page (the way a turned page goes).
TEST_P(FilePage, FileWrittenWhileScanningIsTheFileFromTheOutput) {
  const PageCase& c = GetParam();
  StartSim();
  for (uint16_t format : {kBmp, kTiff}) {
    SCOPED_TRACE(format == kBmp ? "bmp" : "tiff");
    SetScan(c.mode, c.dpi, c.area);
    const std::string direct = temp.Path(format == kBmp ? "direct.bmp" : "direct.tif");
    Target(direct, format);
    ASSERT_EQ(FileXfer(), hv::TWRC_XFERDONE);

    SetScan(c.mode, c.dpi, c.area);
    ASSERT_EQ(hv::PrepareScanJob(), 1);
    ASSERT_EQ(hv::RunScanJob(), hv::kRunOutputReady);
    ASSERT_NE(hv::gJobOutput.file, INVALID_HANDLE_VALUE);
    const std::string fromOutput = temp.Path(format == kBmp ? "output.bmp" : "output.tif");
    EXPECT_EQ(format == kBmp ? hv::WriteBmpFile(fromOutput.c_str()) : hv::WriteTiffFile(fromOutput.c_str()),
              hv::TWRC_XFERDONE);
    hv::DiscardOutputFile();
    hv::CloseScanner();
    hv::SetJobPhase(hv::kJobIdle);
    hv::gScanJob.prepared = 0;

    const std::string a = hvtest::ReadFileBytes(direct), b = hvtest::ReadFileBytes(fromOutput);
    EXPECT_GT(a.size(), 100u);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(ScanFilesGone());
    DeleteFileA(direct.c_str());
    DeleteFileA(fromOutput.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, FilePage, testing::ValuesIn(kPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- cancel ------------------------------------------------------------------------------------

// Cancel in the transfer's step: the bitmap is deleted, the TIFF keeps what was written (the
// page went into the file while the device sent, so all of it); cancel during the scan itself
// leaves no file. The device is told to abort in each case.
TEST_F(FileXferTest, CancelledFileTransfers) {
  struct Case {
    const char* name;
    uint16_t format;
    const char* title;
    bool fileKept;
    TW_UINT16 code;
    const char* box;
  } cases[] = {
      {"bmp", kBmp, kTransferTitle, false, hv::TWCC_SUCCESS, nullptr},
      {"tiff", kTiff, kTransferTitle, true, hv::TWCC_SUCCESS, nullptr},
      // A cancel is the user's own act: no failure code and nothing to tell.
      {"bmpDuringScan", kBmp, "Transferring Full Color", false, hv::TWCC_SUCCESS, nullptr},
      {"tiffDuringScan", kTiff, "Transferring Full Color", false, hv::TWCC_SUCCESS, nullptr},
  };
  StartSim();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    catcher.boxes.clear();
    cancelsSent = 0;
    hv::ConditionCode() = 0;
    SetScan(0, 300, {0, 0, 827, 400});  // 2481 x 1200 colour
    const std::string path = temp.Path(c.format == kBmp ? "cancel.bmp" : "cancel.tif");
    Target(path, c.format);
    const size_t aborts = AbortsLogged();
    CancelDialog(c.title);
    EXPECT_EQ(FileXfer(), hv::TWRC_CANCEL);
    catcher.onDialog = nullptr;
    EXPECT_GT(cancelsSent, 0);
    EXPECT_EQ(hv::ConditionCode(), c.code);
    if (c.box) {
      ASSERT_EQ(catcher.boxes.size(), 1u);
      EXPECT_EQ(catcher.boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    }
    EXPECT_EQ(hvtest::FileExists(path), c.fileKept);
    if (c.fileKept) {
      // A readable TIFF of the rows written before the cancel.
      TiffImage tiff;
      std::string error;
      ASSERT_TRUE(ParseTiff(hvtest::ReadFileBytes(path), &tiff, &error)) << error;
      EXPECT_EQ(tiff.strips.size(), 7443u * 1200);
    }
    EXPECT_EQ(hv::gProgress.depth, 0);
    EXPECT_TRUE(ScanFilesGone());
    EXPECT_GT(AbortsLogged(), aborts);
    DeleteFileA(path.c_str());
  }
}

// ---- failures ----------------------------------------------------------------------------------

// Targets that cannot be written and requests that cannot be served: the disk-error or the
// capability message, no file, nothing left in the temporary folder.
TEST_F(FileXferTest, TargetsThatCannotBeWritten) {
  struct Case {
    const char* name;
    const char* file;  // inside the private folder; null for the empty name
    uint16_t format;
    TW_UINT16 msg;
    TW_UINT16 code;
    const char* box;
    bool scans;
  } cases[] = {
      {"bmpNoFolder", "missing\\page.bmp", kBmp, hv::MSG_GET, hv::TWCC_DISKWRITE,
       "General failure in response to DAT_IMAGEFILEXFER.  Disk access (or write) error.", true},
      {"tiffNoFolder", "missing\\page.tif", kTiff, hv::MSG_GET, hv::TWCC_DISKWRITE,
       "General failure in response to DAT_IMAGEFILEXFER.  Disk access (or write) error.", true},
      {"tiffEmptyName", nullptr, kTiff, hv::MSG_GET, hv::TWCC_DISKWRITE,
       "General failure in response to DAT_IMAGEFILEXFER.  Disk access (or write) error.", true},
      {"bmpOverAFolder", "folder", kBmp, hv::MSG_GET, hv::TWCC_DISKWRITE,
       "General failure in response to DAT_IMAGEFILEXFER.  Disk access (or write) error.", true},
      {"format4", "page.x", 4, hv::MSG_GET, hv::TWCC_BADCAP,
       "General failure in response to DAT_IMAGEFILEXFER.  Bad capabilities error.", true},
      // The device announces a page no file can hold: refused before the scan, told once.
      {"tiff65535x65535", "big.tif", kTiff, hv::MSG_GET, hv::TWCC_OPERATIONERROR, "Machine error", false},
      {"msgSet", "page.bmp", kBmp, hv::MSG_SET, hv::TWCC_BADPROTOCOL,
       "General failure in response to DAT_IMAGEFILEXFER.  Bad protocol error.", false},
  };
  ASSERT_TRUE(CreateDirectoryA(temp.Path("folder").c_str(), nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::CloseScanner();
    if (strcmp(c.name, "tiff65535x65535") == 0)
      StartSim({"--geometry", "65535,65535,65535,65535"});
    else
      StartSim();
    catcher.boxes.clear();
    hv::ConditionCode() = 0;
    SetScan(1, 150, {0, 0, 100, 60});
    const std::string path = c.file ? temp.Path(c.file) : std::string();
    Target(path, c.format);
    const size_t starts = Count("CMD_START_SCAN");
    EXPECT_EQ(FileXfer(c.msg), hv::TWRC_FAILURE);
    EXPECT_EQ(hv::ConditionCode(), c.code);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, c.box);
    if (c.file && strcmp(c.file, "folder") != 0) {
      EXPECT_FALSE(hvtest::FileExists(path));
    }
    EXPECT_TRUE(ScanFilesGone());
    EXPECT_EQ(hv::gScanJob.prepared, 0);
    hv::CloseScanner();
    sim->WaitIdle();
    EXPECT_EQ(Count("CMD_START_SCAN") > starts, c.scans);
  }
  RemoveDirectoryA(temp.Path("folder").c_str());
}

// The name the application gives stays the name, also after it asks what it is; before it names
// any, the page goes to TWAIN.TMP in the current folder, as MSG_GET says.
TEST_F(FileXferTest, PagesGoWhereSetupFileXferSays) {
  StartSim();
  SetScan(1, 150, {0, 0, 100, 60});
  hvtest::InProcess src;
  hv::TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  struct CurrentFolder {
    char previous[MAX_PATH] = {};
    explicit CurrentFolder(const std::string& dir) {
      GetCurrentDirectoryA(MAX_PATH, previous);
      EXPECT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    }
    ~CurrentFolder() { SetCurrentDirectoryA(previous); }
  } inTemp(temp.dir);
  auto ask = [&] {
    hv::TW_SETUPFILEXFER s = {};
    EXPECT_EQ(src.Call(&app, hv::DG_CONTROL, hv::DAT_SETUPFILEXFER, hv::MSG_GET, &s), hv::TWRC_SUCCESS);
    return s;
  };

  EXPECT_EQ(FileXfer(), hv::TWRC_XFERDONE);
  EXPECT_STREQ(ask().FileName, "TWAIN.TMP");
  const std::string unnamed = temp.Path("TWAIN.TMP");
  EXPECT_TRUE(hvtest::FileExists(unnamed));
  EXPECT_EQ(hvtest::ReadFileBytes(unnamed).substr(0, 2), "BM");  // the format at load
  DeleteFileA(unnamed.c_str());

  const std::string path = temp.Path("named.tif");
  hv::TW_SETUPFILEXFER named = {};
  snprintf(named.FileName, sizeof named.FileName, "%s", path.c_str());
  named.Format = kTiff;
  ASSERT_EQ(src.Call(&app, hv::DG_CONTROL, hv::DAT_SETUPFILEXFER, hv::MSG_SET, &named), hv::TWRC_SUCCESS);
  for (int page = 0; page < 2; ++page) {
    hv::TW_SETUPFILEXFER s = ask();
    EXPECT_EQ(std::string(s.FileName), path);
    EXPECT_EQ(s.Format, kTiff);
    EXPECT_EQ(FileXfer(), hv::TWRC_XFERDONE);
    EXPECT_EQ(hvtest::ReadFileBytes(path).substr(0, 2), "II");
    EXPECT_FALSE(hvtest::FileExists(unnamed));
    DeleteFileA(path.c_str());
  }
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

// The device closes the connection in the middle of the page: the read error is the one
// message, the failure says it was reported, no file, and the next page is written normally.
TEST_F(FileXferTest, DeviceThatDropsMidPage) {
  StartSim({"--drop-after", "300000", "--fault-connections", "1"});
  SetScan(0, 300, {0, 0, 400, 400});
  const std::string path = temp.Path("drop.bmp");
  Target(path, kBmp);
  EXPECT_EQ(FileXfer(), hv::TWRC_FAILURE);
  EXPECT_EQ(hv::ConditionCode(), hv::TWCC_OPERATIONERROR);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Read Data Error"});
  EXPECT_FALSE(hvtest::FileExists(path));
  EXPECT_TRUE(ScanFilesGone());

  hv::CloseScanner();
  catcher.boxes.clear();
  SetScan(1, 150, {0, 0, 100, 60});
  EXPECT_EQ(FileXfer(), hv::TWRC_XFERDONE);
  EXPECT_TRUE(hvtest::FileExists(path));
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;

  // A file already at the path stays as it was through a page that fails, and a page that
  // comes whole replaces it.
  const std::string earlier = hvtest::ReadFileBytes(path);
  ASSERT_GT(earlier.size(), 54u);
  for (uint16_t format : {kBmp, kTiff}) {
    SCOPED_TRACE(format == kBmp ? "bmp" : "tiff");
    StartSim({"--drop-after", "300000", "--fault-connections", "1"});
    catcher.boxes.clear();
    SetScan(0, 300, {0, 0, 400, 400});
    Target(path, format);
    EXPECT_EQ(FileXfer(), hv::TWRC_FAILURE);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Read Data Error"});
    EXPECT_TRUE(hvtest::ReadFileBytes(path) == earlier);
    EXPECT_TRUE(ScanFilesGone());
    hv::CloseScanner();
  }
  catcher.boxes.clear();
  SetScan(1, 150, {0, 0, 200, 60});
  Target(path, kBmp);
  EXPECT_EQ(FileXfer(), hv::TWRC_XFERDONE);
  const std::string later = hvtest::ReadFileBytes(path);
  EXPECT_GT(later.size(), earlier.size());
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
}

}  // namespace
