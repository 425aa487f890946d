// A stand-in data source for twscan's end-to-end tests: the smallest source that opens, sends
// MSG_XFERREADY through the manager on enable, and hands out three pages of a known 37 x 5 RGB
// pattern by native, memory and file transfer, so twscan's batch can be checked pixel by pixel.
#include <windows.h>

#include <cstring>

#include "twain/twain_types.h"

using namespace hv;

namespace {

// Acts as a TWAIN source built on a small state machine held in globals, so it serves one session
// at a time. DS_Entry resets the condition code and routes each request to Control or Image.
// gState is 3 when closed, 4 when open, 6 while pages can be transferred and 5 once they are used
// up; enabling goes straight from 4 to 6. Native, Memory and File draw the current page through
// Pixel without moving on: only MSG_ENDXFER advances to the next page.
constexpr char kName[] = "hv e2e fake source";
constexpr int kWidth = 37, kHeight = 5, kPages = 3;
// Rows are padded to a multiple of four bytes, as a DIB requires: 37 pixels take 111 bytes, so the
// stride is 112 with one padding byte.
constexpr int kRowBytes = kWidth * 3, kStride = (kRowBytes + 3) / 4 * 4;
constexpr TW_UINT32 kMemPointer = 0x8;  // TWMF_POINTER

TW_IDENTITY gSelf, gApp;
int gState = 3, gPagesLeft = kPages, gPage = 1, gRowsSent = 0;
TW_UINT16 gCondition = 0;
char gFileName[256] = "TWAIN.TMP";

using DsmEntryProc = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16,
                                        TW_UINT16, TW_MEMREF);

// The pattern the tests compare with: red, green, blue of pixel (x, y) on a page.
void Pixel(int page, int x, int y, uint8_t rgb[3]) {
  // The sums wrap at 256: x = 36 on page 1 gives 252 + 50 = 302, stored as 46. The page terms make
  // the same pixel differ from page to page.
  rgb[0] = uint8_t(x * 7 + page * 50);
  rgb[1] = uint8_t(y * 40 + x);
  rgb[2] = uint8_t(x * y + 3 * page);
}

// The code stays readable through DAT_STATUS until the next request of another kind clears it.
TW_UINT16 Fail(TW_UINT16 cc) {
  gCondition = cc;
  return TWRC_FAILURE;
}

void Notify(TW_UINT16 msg) {
  HMODULE dsm = LoadLibraryA("TWAIN_32.DLL");
  auto entry = dsm ? reinterpret_cast<DsmEntryProc>(
                         reinterpret_cast<void*>(GetProcAddress(dsm, "DSM_Entry")))
                   : nullptr;
  // The source is the origin and the application the destination. When the manager or its entry
  // point is not found, nothing is sent and the enable still succeeds.
  if (entry) entry(&gSelf, &gApp, DG_CONTROL, DAT_NULL, msg, nullptr);
  if (dsm) FreeLibrary(dsm);
}

// A bottom-up 24-bit DIB of the current page: header, then rows in blue-green-red order.
void FillDib(uint8_t* p) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = kStride * kHeight;
  memcpy(p, &h, sizeof h);
  uint8_t* rows = p + sizeof h;
  // Zeroing first gives the padding byte of each row a fixed value.
  memset(rows, 0, kStride * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t rgb[3];
      Pixel(gPage, x, y, rgb);
      // The top row is stored last: y = 0 lands at offset 4 * 112 = 448, y = 4 at 0.
      uint8_t* d = rows + (kHeight - 1 - y) * kStride + 3 * x;
      d[0] = rgb[2];
      d[1] = rgb[1];
      d[2] = rgb[0];
    }
}

TW_UINT16 Native(TW_MEMREF data) {
  if (gState != 6) return Fail(TWCC_SEQERROR);
  HGLOBAL h = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + kStride * kHeight);
  FillDib(static_cast<uint8_t*>(GlobalLock(h)));
  // Unlocked but not freed: under TWAIN the application owns the handle after the transfer.
  GlobalUnlock(h);
  *static_cast<TW_UINTPTR*>(data) = reinterpret_cast<TW_UINTPTR>(h);
  return TWRC_XFERDONE;
}

TW_UINT16 Memory(TW_IMAGEMEMXFER* mx) {
  if (gState != 6) return Fail(TWCC_SEQERROR);
  // Only whole rows are sent. A 336-byte buffer takes 3 rows with TWRC_SUCCESS, then the remaining
  // 2 with TWRC_XFERDONE.
  int rows = int(mx->Memory.Length / kStride);
  if (rows > kHeight - gRowsSent) rows = kHeight - gRowsSent;
  // A buffer shorter than one stride yields zero rows and is refused, as is memory passed by
  // handle instead of by pointer.
  if (rows <= 0 || !(mx->Memory.Flags & kMemPointer)) return Fail(TWCC_BADVALUE);
  auto* out = static_cast<uint8_t*>(mx->Memory.TheMem);
  memset(out, 0, size_t(rows) * kStride);
  // Unlike the DIB, strips run from the top down in red-green-blue order.
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < kWidth; ++x) Pixel(gPage, x, gRowsSent + r, out + r * kStride + 3 * x);
  mx->Compression = 0;
  mx->BytesPerRow = kStride;
  mx->Columns = kWidth;
  mx->Rows = TW_UINT32(rows);
  mx->XOffset = 0;
  // The offset is the count of rows sent before this strip, so it must be stored before gRowsSent
  // grows.
  mx->YOffset = TW_UINT32(gRowsSent);
  mx->BytesWritten = TW_UINT32(rows * kStride);
  gRowsSent += rows;
  if (gRowsSent < kHeight) return TWRC_SUCCESS;
  // Back to the top, so that the next memory transfer starts with row 0.
  gRowsSent = 0;
  return TWRC_XFERDONE;
}

TW_UINT16 File() {
  if (gState != 6) return Fail(TWCC_SEQERROR);
  static uint8_t dib[sizeof(BITMAPINFOHEADER) + kStride * kHeight];
  FillDib(dib);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  // 14 + 40 + 560 = 614 bytes in all, with the pixels starting at 54.
  fh.bfSize = sizeof fh + sizeof dib;
  fh.bfOffBits = sizeof fh + sizeof(BITMAPINFOHEADER);
  HANDLE f = CreateFileA(gFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return Fail(TWCC_DISKWRITE);
  DWORD put = 0;
  WriteFile(f, &fh, sizeof fh, &put, nullptr);
  WriteFile(f, dib, sizeof dib, &put, nullptr);
  CloseHandle(f);
  return TWRC_XFERDONE;
}

TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_IDENTITY:
      if (msg == MSG_GET) {
        memcpy(data, &gSelf, sizeof gSelf);
        return TWRC_SUCCESS;
      }
      if (msg == MSG_OPENDS) {
        if (gState != 3) return Fail(TWCC_SEQERROR);
        // The identity as the manager passes it replaces our own, and Notify later sends it as the
        // origin.
        memcpy(&gSelf, data, sizeof gSelf);
        gState = 4;
        gPagesLeft = kPages;
        gPage = 1;
        return TWRC_SUCCESS;
      }
      if (msg == MSG_CLOSEDS) {
        gState = 3;
        memset(&gApp, 0, sizeof gApp);
        return TWRC_SUCCESS;
      }
      break;
    case DAT_USERINTERFACE:
      if (msg == MSG_ENABLEDS) {
        if (gState != 4) return Fail(TWCC_SEQERROR);
        // There is no dialog to show, so a request for one fails and the source stays in state 4.
        if (static_cast<TW_USERINTERFACE*>(data)->ShowUI) return Fail(TWCC_LOWMEMORY);
        // The state must be 6 before the notification, because the application may ask for image
        // data while this call is still running.
        gState = 6;
        Notify(MSG_XFERREADY);  // during the call, as a source without dialogs does
        return TWRC_SUCCESS;
      }
      if (msg == MSG_DISABLEDS) {
        gState = 4;
        return TWRC_SUCCESS;
      }
      break;
    case DAT_EVENT:
      return TWRC_NOTDSEVENT;
    case DAT_STATUS:
      static_cast<TW_STATUS*>(data)->ConditionCode = gCondition;
      return TWRC_SUCCESS;
    case DAT_PENDINGXFERS: {
      auto* p = static_cast<TW_PENDINGXFERS*>(data);
      // Three calls of MSG_ENDXFER report 2, 1 and 0 pages left; the check keeps the count from
      // going below zero.
      if (msg == MSG_ENDXFER && gPagesLeft > 0) {
        --gPagesLeft;
        ++gPage;
      } else if (msg == MSG_RESET) {
        gPagesLeft = 0;
      }
      p->Count = TW_UINT16(gPagesLeft);
      // Asking with MSG_GET leaves the state alone; ending or resetting the transfers moves to 5
      // once no page is left, and image requests then fail with a sequence error.
      if (gPagesLeft == 0 && msg != MSG_GET) gState = 5;
      return TWRC_SUCCESS;
    }
    case DAT_SETUPMEMXFER: {
      // A preferred size of three rows makes the five rows come in two strips.
      auto* m = static_cast<TW_SETUPMEMXFER*>(data);
      // One row is the least Memory can deliver.
      m->MinBufSize = kStride;
      m->MaxBufSize = 65535;
      m->Preferred = 3 * kStride;
      return TWRC_SUCCESS;
    }
    case DAT_SETUPFILEXFER: {
      auto* f = static_cast<TW_SETUPFILEXFER*>(data);
      if (msg == MSG_SET) {
        if (f->Format != 2) return Fail(TWCC_BADVALUE);
        memcpy(gFileName, f->FileName, sizeof gFileName);
        // CreateFileA needs a terminated name, even when the caller filled the whole field.
        gFileName[sizeof gFileName - 1] = 0;
      } else {
        memcpy(f->FileName, gFileName, sizeof gFileName);
        f->Format = 2;
      }
      return TWRC_SUCCESS;
    }
  }
  return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  switch (dat) {
    case DAT_IMAGEINFO: {
      if (gState != 6) return Fail(TWCC_SEQERROR);
      auto* ii = static_cast<TW_IMAGEINFO*>(data);
      // Fields not set below, such as the fractions of the resolutions, read as zero.
      memset(ii, 0, sizeof *ii);
      ii->XResolution.Whole = ii->YResolution.Whole = 150;
      ii->ImageWidth = kWidth;
      ii->ImageLength = kHeight;
      ii->SamplesPerPixel = 3;
      ii->BitsPerSample[0] = ii->BitsPerSample[1] = ii->BitsPerSample[2] = 8;
      ii->BitsPerPixel = 24;
      ii->PixelType = 2;
      return TWRC_SUCCESS;
    }
    case DAT_IMAGENATIVEXFER: return Native(data);
    case DAT_IMAGEMEMXFER: return Memory(static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGEFILEXFER: return File();
  }
  return Fail(TWCC_BADPROTOCOL);
}

}  // namespace

extern "C" TW_UINT16 WINAPI DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat,
                                     TW_UINT16 msg, TW_MEMREF data) {
  if (msg == MSG_PROCESSEVENT) return TWRC_NOTDSEVENT;
  // A status request must not clear the code it is about to read.
  if (!(dg == DG_CONTROL && dat == DAT_STATUS)) gCondition = 0;
  // Stored before Control runs, since Notify needs the application's identity as its destination.
  if (msg == MSG_OPENDS && origin) memcpy(&gApp, origin, sizeof gApp);
  if (dg == DG_CONTROL) return Control(dat, msg, data);
  if (dg == DG_IMAGE) return Image(dat, msg, data);
  return Fail(TWCC_BADPROTOCOL);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Filled at load, because the identity can be asked for before the source is opened.
    memset(&gSelf, 0, sizeof gSelf);
    gSelf.Version.MajorNum = 1;
    gSelf.Version.Language = TWLG_USA;
    gSelf.Version.Country = TWCY_USA;
    gSelf.ProtocolMajor = 1;
    gSelf.ProtocolMinor = 9;
    gSelf.SupportedGroups = DG_CONTROL | DG_IMAGE;
    memcpy(gSelf.ProductName, kName, sizeof kName);
  }
  return TRUE;
}
