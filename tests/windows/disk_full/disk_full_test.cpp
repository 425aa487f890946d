// A full disk: the temporary folder and the file transfer's target on a small drive of their
// own (disk_full.sh mounts a 30 MB tmpfs and maps it as drive T: of this test's prefix). A page
// that cannot fit tells the user once, fails with TWRC_FAILURE and TWCC_OPERATIONERROR, and
// leaves no spool, output or prescan file behind and no transfer file claimed as written; the
// next page that fits scans.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ds_loader.h"
#include "message_catcher.h"
#include "private_temp.h"
#include "scan_fixture.h"
#include "sim_process.h"
#include "source_session.h"
#include "transfer/memory_xfer.h"
#include "twain/capability_tables.h"
#include "twain/twain_types.h"

using namespace hv;

namespace {

// The small drive's root, as disk_full.sh names it.
std::string SmallDrive() { return hvtest::Env("HV_SMALL_DRIVE"); }

ULONGLONG FreeBytes(const std::string& dir) {
  ULARGE_INTEGER free{};
  return GetDiskFreeSpaceExA(dir.c_str(), &free, nullptr, nullptr) ? free.QuadPart : 0;
}

enum Mode { kNative, kMemory, kFile };
const char* Name(Mode m) { return m == kNative ? "native" : m == kMemory ? "memory" : "file"; }

struct Page {
  TW_UINT16 rc;
  TW_UINT16 cc;
};

// One page by the mode's transfer (the file one into target), after image info when askInfo;
// infoRc is what image info answered.
Page Transfer(const hvtest::SourceLibrary& lib, TW_IDENTITY* app, Mode mode, bool askInfo,
              const std::string& target, TW_UINT16* infoRc = nullptr) {
  TW_IMAGEINFO info{};
  if (askInfo) {
    const TW_UINT16 rc = lib.Call(app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    if (infoRc) *infoRc = rc;
  }
  TW_UINT16 rc = TWRC_FAILURE;
  if (mode == kNative) {
    TW_UINTPTR handle = 0;
    rc = lib.Call(app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    if (handle) GlobalFree(reinterpret_cast<HGLOBAL>(uintptr_t(handle)));
  } else if (mode == kMemory) {
    TW_SETUPMEMXFER setup{};
    EXPECT_EQ(lib.Call(app, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    std::vector<uint8_t> buffer(setup.Preferred ? setup.Preferred : 65000);
    for (int strips = 0; strips < 200000; ++strips) {
      TW_IMAGEMEMXFER mx{};
      mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      rc = lib.Call(app, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
      if (rc != TWRC_SUCCESS) break;
    }
  } else {
    TW_SETUPFILEXFER setup{};
    lstrcpynA(setup.FileName, target.c_str(), sizeof setup.FileName);
    setup.Format = TWFF_BMP;
    EXPECT_EQ(lib.Call(app, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    rc = lib.Call(app, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
  }
  const TW_UINT16 cc = lib.Status(app);
  TW_PENDINGXFERS pending{};
  lib.Call(app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  return {rc, cc};
}

TW_UINT16 SetFrame(const hvtest::SourceLibrary& lib, TW_IDENTITY* app, int16_t right, int16_t bottom) {
  TW_IMAGELAYOUT layout{};
  layout.Frame = {{0, 0}, {0, 0}, {right, 0}, {bottom, 0}};
  return lib.Call(app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
}

struct DiskCase {
  const char* resolution;
  Mode mode;
  bool fits;  // the page and what its transfer writes beside it fit the drive
  // A file is at the target already: the page goes through the output file and is written
  // after the scan. A page that does not fit then fails in that writer, told with this text.
  const char* writerBox = nullptr;
};

// A4 in colour on a 30 MB drive, by each transfer. At 600 dpi (about 100 MB) no page fits and
// the prepare says so; at 300 dpi (26 MB) the image fits, and so does all that the transfers
// write (no spool; the file transfer writes its file alone). Over a file already at the target
// the page goes through the output file, and beside that the bitmap does not fit: its writer
// fails. Then one square inch, which fits.
TEST(DiskFull, APageThatCannotFitIsToldOnceAndLeavesNothingBehind) {
  const char* writerFailed = "General failure in response to DAT_IMAGEFILEXFER.  Disk access (or write) error.";
  const DiskCase cases[] = {{"600", kNative, false}, {"600", kMemory, false}, {"600", kFile, false},
                            {"300", kNative, true},  {"300", kMemory, true},  {"300", kFile, true},
                            {"300", kFile, false, writerFailed}};
  const std::string drive = SmallDrive();
  if (drive.empty()) GTEST_SKIP() << "HV_SMALL_DRIVE is not set (run through disk_full.sh)";
  hvtest::SimProcess sim;  // its log stays on the ordinary temporary drive
  ASSERT_TRUE(sim.ready);
  SetEnvironmentVariableA("TMP", drive.c_str());
  SetEnvironmentVariableA("TEMP", drive.c_str());
  const ULONGLONG freeAtStart = FreeBytes(drive);
  ASSERT_GT(freeAtStart, 20ull << 20);
  ASSERT_LT(freeAtStart, 40ull << 20) << "the temporary folder is not on the small drive";

  for (bool askInfo : {true, false})
  for (const DiskCase& c : cases) {
    const Mode mode = c.mode;
    SCOPED_TRACE(std::string(c.resolution) + " dpi " + Name(mode) + (c.writerBox ? " over a file" : "") +
                 (askInfo ? " after image info" : " straight away"));
    hvtest::PrivateTemp temp;
    ASSERT_EQ(temp.dir.compare(0, drive.size(), drive), 0);
    hvtest::WriteSettings(temp, sim.addressValue, {{"Paper Size", "2"}, {"Scan Mode", "0"}, {"Resolution", c.resolution}});
    const std::string target = temp.Path("page.bmp");
    if (c.writerBox) {
      HANDLE earlier = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(earlier, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(earlier, "x", 1, &written, nullptr));
      CloseHandle(earlier);
    }
    hvtest::MessageCatcher catcher;
    hvtest::SourceLibrary lib;
    ASSERT_NE(lib.entry, nullptr);
    TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
    ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
    ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);

    // Image info, when asked, is where a page too large for the drive is refused and the user
    // told (a page whose image fits is prepared).
    TW_UINT16 infoRc = TWRC_FAILURE;
    const Page full = Transfer(lib, &app, mode, askInfo, target, &infoRc);
    const bool imageFits = strcmp(c.resolution, "300") == 0;
    if (askInfo) EXPECT_EQ(infoRc, imageFits ? TWRC_SUCCESS : TWRC_FAILURE);
    if (c.fits) {
      EXPECT_EQ(full.rc, TWRC_XFERDONE);
      EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    } else {
      EXPECT_EQ(full.rc, TWRC_FAILURE);
      EXPECT_EQ(full.cc, c.writerBox ? TWCC_DISKWRITE : TWCC_OPERATIONERROR);
      ASSERT_EQ(catcher.boxes.size(), 1u) << (catcher.boxes.size() > 1 ? catcher.boxes[1].text : "");
      EXPECT_EQ(catcher.boxes[0].text, c.writerBox ? c.writerBox : "T: Not enough disc space to scan !");
      EXPECT_FALSE(hvtest::FileExists(target)) << "no file may be claimed as written";
    }
    DeleteFileA(target.c_str());
    EXPECT_TRUE(hvtest::FilesLike(temp.dir, {"XXQRMXX0", "VRL", "~VRLX", "A3QDRS"}).empty());
    EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);

    // The disk holds what it held before: a page that fits scans.
    EXPECT_EQ(SetFrame(lib, &app, 1, 1), TWRC_SUCCESS);
    ASSERT_EQ(hvtest::Enable(lib, &app, false), TWRC_SUCCESS);
    catcher.boxes.clear();
    TW_UINT16 smallInfoRc = TWRC_FAILURE;
    const Page small = Transfer(lib, &app, mode, askInfo, target, &smallInfoRc);
    if (askInfo) EXPECT_EQ(smallInfoRc, TWRC_SUCCESS);
    EXPECT_EQ(small.rc, TWRC_XFERDONE);
    EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
    EXPECT_EQ(hvtest::FileExists(target), mode == kFile);
    DeleteFileA(target.c_str());
    EXPECT_EQ(hvtest::Disable(lib, &app, false), TWRC_SUCCESS);
    EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
    EXPECT_TRUE(hvtest::FilesLike(temp.dir, {"XXQRMXX0", "VRL"}).empty());
  }
}

// Fills the drive of dir with one file until less than leaveBytes are free; false when it
// cannot.
bool FillDisk(const std::string& path, const std::string& dir, ULONGLONG leaveBytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> chunk(64 * 1024, 0x5A);
  while (FreeBytes(dir) > leaveBytes) {
    DWORD written = 0;
    if (!WriteFile(f, chunk.data(), DWORD(chunk.size()), &written, nullptr) || written == 0) break;
  }
  CloseHandle(f);
  return FreeBytes(dir) <= leaveBytes;
}

BOOL CALLBACK FindPreview(HWND w, LPARAM out) {
  if (IsWindowVisible(w) && GetDlgItem(w, 659)) {
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
  }
  return TRUE;
}

// The preview's Prescan as the dialog hears a click; the prescan runs inside it.
bool PressPrescan() {
  HWND preview = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindPreview, reinterpret_cast<LPARAM>(&preview));
  if (!preview) return false;
  SendMessageA(preview, WM_COMMAND, MAKEWPARAM(659, BN_CLICKED), LPARAM(GetDlgItem(preview, 659)));
  return true;
}

// Prescan on a drive with half a megabyte left (the 50 dpi glass is 1.5 MB): the user is told
// once that the disk is full, no part-written image or spool stays to hold the space, and once
// the disk is freed the next prescan makes its image.
TEST(DiskFull, APrescanOnAFullDiskIsToldOnceAndLeavesNoPartImage) {
  const std::string drive = SmallDrive();
  if (drive.empty()) GTEST_SKIP() << "HV_SMALL_DRIVE is not set (run through disk_full.sh)";
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready);
  SetEnvironmentVariableA("TMP", drive.c_str());
  SetEnvironmentVariableA("TEMP", drive.c_str());
  hvtest::PrivateTemp temp;
  hvtest::WriteSettings(temp, sim.addressValue, {{"Scan Mode", "0"}, {"Resolution", "300"}});
  hvtest::MessageCatcher catcher;
  hvtest::SourceLibrary lib;
  ASSERT_NE(lib.entry, nullptr);
  TW_IDENTITY app = hvtest::TestApplication(hvtest::kAppId);
  ASSERT_EQ(hvtest::Open(lib, &app), TWRC_SUCCESS);
  ASSERT_EQ(hvtest::Enable(lib, &app, true, GetDesktopWindow()), TWRC_SUCCESS);
  const std::string filler = temp.Path("filler.bin");
  ASSERT_TRUE(FillDisk(filler, temp.dir, 512 * 1024));

  ASSERT_TRUE(PressPrescan());
  ASSERT_EQ(catcher.boxes.size(), 1u) << (catcher.boxes.size() > 1 ? catcher.boxes[1].text : "");
  EXPECT_EQ(catcher.boxes[0].text, "T: Not enough disc space to scan !");
  EXPECT_TRUE(hvtest::FilesLike(temp.dir, {"XXQRMXX0", "VRL", "~VRLX", "A3QDRS"}).empty());

  DeleteFileA(filler.c_str());
  catcher.boxes.clear();
  ASSERT_TRUE(PressPrescan());
  EXPECT_TRUE(catcher.boxes.empty()) << catcher.boxes[0].text;
  EXPECT_TRUE(hvtest::FileExists(temp.Path("A3QDRS.TMP")));
  EXPECT_EQ(hvtest::Disable(lib, &app, true), TWRC_SUCCESS);
  EXPECT_EQ(hvtest::Close(lib, &app), TWRC_SUCCESS);
}

}  // namespace
