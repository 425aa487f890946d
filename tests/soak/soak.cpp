// Long use in one application process: N whole sessions against a simulator of its own, each a
// fresh load of HVSCANDS.ds as a manager that unloads closed sources gives it (open, negotiate,
// one page by each transfer mechanism, disable, close, unload), every other one with the
// source's dialogs (Prescan and a Brightness/Contrast round trip before its first page). Every
// `--every` sessions it prints what the process and the device hold; with --check it ends 1
// when any of them grew between the first report and the last.
//   soak.exe N [--every K] [--check]
// Run under tools/wine-run with HV_DLLOVERRIDES=twain_32=n (our recording TWAIN_32.DLL tells
// it of MSG_XFERREADY) and HV_SCANNER_SIM naming the simulator.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_dsm/fake_dsm.h"
#include "private_temp.h"
#include "process_counts.h"
#include "sim_process.h"
#include "transfer/memory_xfer.h"
#include "twain/capability_tables.h"
#include "twain/twain_types.h"

using namespace hv;
using hvtest::FakeDsmCall;
using hvtest::FakeDsmCountProc;
using hvtest::FakeDsmGetProc;
using hvtest::FakeDsmResetProc;
using hvtest::HandleCount;
using hvtest::ThreadCount;

namespace {

using DsEntryProc = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

// Control ids of the source's dialogs that the sessions press.
constexpr int kPrescanButton = 659, kScanButton = 681, kBrightnessButton = 712;
constexpr DWORD kWaitMs = 60000;

template <typename Proc>
Proc Export(HMODULE m, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

// ---- what the process holds ----------------------------------------------------------------

// GDI objects: what the system counts, and where it counts none (Wine answers 0) the live
// entries of the process's GDI handle table, found by asking each table index for its type
// (a handle with no generation names whatever lives at that index).
DWORD GdiObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
  DWORD n = 0;
  for (uintptr_t index = 1; index < 0x10000; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index))) ++n;
  return n;
}

BOOL CALLBACK CountWindow(HWND w, LPARAM count) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == GetCurrentProcessId()) {
    ++*reinterpret_cast<DWORD*>(count);
    EnumChildWindows(w, CountWindow, count);
  }
  return TRUE;
}

// USER objects: what the system counts, and where it counts none (Wine) the windows of the
// process, child windows included.
DWORD UserObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) return n;
  DWORD n = 0;
  EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&n));
  return n;
}

// The address space in use (reserved and committed) and the private memory committed in it,
// in KB.
struct AddressSpace {
  uint64_t usedKb, committedKb;
};
AddressSpace MeasureAddressSpace() {
  uint64_t used = 0, committed = 0;
  MEMORY_BASIC_INFORMATION mbi;
  for (uintptr_t a = 0x10000; VirtualQuery(reinterpret_cast<void*>(a), &mbi, sizeof mbi) == sizeof mbi;) {
    if (mbi.State != MEM_FREE) used += mbi.RegionSize;
    if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) committed += mbi.RegionSize;
    const uintptr_t next = uintptr_t(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= a) break;
    a = next;
  }
  return {used / 1024, committed / 1024};
}

// The files (not folders) in the temporary folder.
int TempFiles(const std::string& dir, std::string* names) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  int n = 0;
  names->clear();
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++n;
    *names += (names->empty() ? "" : ",") + std::string(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return n;
}

// Connections the simulator accepted and has not seen end, once it has had time to see them
// end (a turned-away busy greeting is closed as it is logged).
int OpenConnections(const hvtest::SimProcess& sim) {
  sim.WaitIdle(5000);
  const std::string text = sim.LogText();
  auto count = [&](const char* what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  return count("# connect #") - count("# disconnect #") - count("busy greeting, closed");
}

struct Figures {
  DWORD handles, gdi, user;
  AddressSpace address;
  int threads, tempFiles, connections;
};

Figures Measure(const std::string& tempDir, const hvtest::SimProcess& sim, std::string* names) {
  return {HandleCount(), GdiObjects(), UserObjects(), MeasureAddressSpace(), ThreadCount(),
          TempFiles(tempDir, names), OpenConnections(sim)};
}

void Print(int session, const Figures& f, const std::string& names) {
  printf("soak session=%d handles=%lu gdi=%lu user=%lu address_kb=%llu committed_kb=%llu "
         "threads=%d temp_files=%d connections=%d files=\"%s\"\n",
         session, f.handles, f.gdi, f.user, (unsigned long long)f.address.usedKb,
         (unsigned long long)f.address.committedKb, f.threads, f.tempFiles, f.connections,
         names.c_str());
  fflush(stdout);
}

// ---- the application ---------------------------------------------------------------------

struct App {
  DsEntryProc entry = nullptr;
  mutable TW_IDENTITY app{};
  HWND window = nullptr;
  FakeDsmCountProc notices = nullptr;
  FakeDsmGetProc notice = nullptr;
  FakeDsmResetProc forget = nullptr;
  std::string fault;  // the first thing that went wrong

  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) const {
    return entry(&app, dg, dat, msg, data);
  }
  TW_UINT16 Condition() const {
    TW_STATUS s{};
    Call(DG_CONTROL, DAT_STATUS, MSG_GET, &s);
    return s.ConditionCode;
  }
  bool Fail(const std::string& what) {
    if (fault.empty()) fault = what;
    return false;
  }
  bool Expect(TW_UINT16 rc, TW_UINT16 want, const char* what) {
    if (rc == want) return true;
    return Fail(std::string(what) + " rc=" + std::to_string(rc) + " cc=" + std::to_string(Condition()));
  }
  // Every message goes through the source first, as a TWAIN application hands them on.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TW_EVENT ev = {&msg, MSG_NULL};
      if (entry && Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // MSG_XFERREADY from the source, through the recording manager.
  bool WaitXferReady() {
    const DWORD start = GetTickCount();
    for (;;) {
      for (int i = 0, n = notices(); i < n; ++i) {
        FakeDsmCall c{};
        if (notice(i, &c) && c.dat == DAT_NULL && c.msg == MSG_XFERREADY) {
          forget();
          return true;
        }
      }
      if (GetTickCount() - start > kWaitMs) return Fail("no MSG_XFERREADY");
      Pump();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  bool SetOne(TW_UINT16 capId, TW_UINT16 itemType, TW_UINT32 item) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!h) return Fail("no memory");
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = itemType;
    one->Item = item;
    GlobalUnlock(h);
    TW_CAPABILITY cap = {capId, TWON_ONEVALUE, h};
    TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    GlobalFree(h);
    return Expect(rc, TWRC_SUCCESS, "cap set");
  }
  bool Get(TW_UINT16 capId) {
    TW_CAPABILITY cap = {capId, TWON_DONTCARE16, nullptr};
    if (!Expect(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS, "cap get")) return false;
    GlobalFree(static_cast<HGLOBAL>(cap.hContainer));  // the application owns it
    return true;
  }
};

struct DialogSearch {
  int id;
  HWND found;
};
BOOL CALLBACK FindDialog(HWND w, LPARAM data) {
  auto* d = reinterpret_cast<DialogSearch*>(data);
  if (IsWindowVisible(w) && GetDlgItem(w, d->id)) {
    d->found = w;
    return FALSE;
  }
  return TRUE;
}
HWND SourceDialog(int buttonId) {
  DialogSearch d{buttonId, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&d));
  return d.found;
}

// A click as the dialog hears it, handled before this returns (a Prescan runs inside it).
bool Press(App& a, int buttonId) {
  HWND dialog = SourceDialog(buttonId);
  HWND button = dialog ? GetDlgItem(dialog, buttonId) : nullptr;
  if (!button || !IsWindowEnabled(button)) return a.Fail("button " + std::to_string(buttonId) + " not up");
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), LPARAM(button));
  return true;
}

// The tool runs a modal loop of its own: its OK is pressed from a thread timer inside it.
HWND toolOwner = nullptr;
int toolOksSent = 0;
BOOL CALLBACK FindTool(HWND w, LPARAM out) {
  if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == toolOwner && GetDlgItem(w, IDOK)) {
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
  }
  return TRUE;
}
void CALLBACK ToolOkTick(HWND, UINT, UINT_PTR id, DWORD) {
  HWND tool = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindTool, reinterpret_cast<LPARAM>(&tool));
  if (!tool) return;
  KillTimer(nullptr, id);
  ++toolOksSent;
  PostMessageA(tool, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(tool, IDOK)));
}

bool ToolRoundTrip(App& a) {
  toolOwner = SourceDialog(kBrightnessButton);
  if (!toolOwner) return a.Fail("no Manual scan dialog");
  const int before = toolOksSent;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, ToolOkTick);
  const bool pressed = Press(a, kBrightnessButton);  // returns when the tool has ended
  if (toolOksSent == before) KillTimer(nullptr, timer);
  if (pressed && toolOksSent == before) return a.Fail("the tool did not come up");
  return pressed;
}

bool TransferNative(App& a) {
  TW_UINTPTR handle = 0;
  if (!a.Expect(a.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE, "native")) return false;
  GlobalFree(reinterpret_cast<HGLOBAL>(uintptr_t(handle)));
  return true;
}

bool TransferMemory(App& a) {
  TW_SETUPMEMXFER setup{};
  if (!a.Expect(a.Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS, "setupmem")) return false;
  std::vector<uint8_t> buffer(setup.Preferred);
  for (int strips = 0; strips < 100000; ++strips) {
    TW_IMAGEMEMXFER mx{};
    mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
    TW_UINT16 rc = a.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
    if (rc == TWRC_XFERDONE) return true;
    if (!a.Expect(rc, TWRC_SUCCESS, "memory strip")) return false;
  }
  return a.Fail("memory transfer without end");
}

bool TransferFile(App& a, const std::string& path) {
  TW_SETUPFILEXFER setup{};
  lstrcpynA(setup.FileName, path.c_str(), sizeof setup.FileName);
  setup.Format = TWFF_BMP;
  if (!a.Expect(a.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS, "setupfile")) return false;
  const bool done = a.Expect(a.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE, "file");
  if (done && !DeleteFileA(path.c_str())) return a.Fail("no file written");
  return done;
}

// One whole session on a fresh load of the library.
bool Session(App& a, int number, bool ui, const std::string& outFile) {
  HMODULE lib = LoadLibraryA("HVSCANDS.ds");
  if (!lib) return a.Fail("HVSCANDS.ds did not load");
  a.entry = Export<DsEntryProc>(lib, "DS_Entry");
  bool ok = a.entry != nullptr;
  TW_IDENTITY source{};
  ok = ok && a.Expect(a.Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &source), TWRC_SUCCESS, "identity");
  source.Id = 2;
  ok = ok && a.Expect(a.Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS, "open");
  const bool opened = ok;
  // A small colour page at 150 dpi, one page a batch; the UI sessions in the Manual form.
  ok = ok && a.SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB) &&
       a.SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 150) && a.SetOne(CAP_XFERCOUNT, TWTY_INT16, 1) &&
       a.SetOne(ICAP_BRIGHTNESS, TWTY_FIX32, ui ? 10 : 0) && a.Get(CAP_SUPPORTEDCAPS) &&
       a.Get(ICAP_PIXELTYPE) && a.Get(ICAP_BRIGHTNESS);
  TW_IMAGELAYOUT layout{};
  layout.Frame = {{1, 0}, {1, 0}, {2, 0}, {2, 0}};
  ok = ok && a.Expect(a.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS, "layout");
  for (int mode = 0; ok && mode < 3; ++mode) {
    TW_USERINTERFACE face = {TW_BOOL(ui ? 1 : 0), 0, a.window};
    ok = a.Expect(a.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &face), TWRC_SUCCESS, "enable");
    if (!ok) break;
    if (ui) {
      a.Pump();
      if (mode == 0) ok = Press(a, kPrescanButton) && ToolRoundTrip(a);
      ok = ok && Press(a, kScanButton);
    }
    ok = ok && a.WaitXferReady();
    TW_IMAGEINFO info{};
    ok = ok && a.Expect(a.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS, "imageinfo");
    ok = ok && (mode == 0 ? TransferNative(a) : mode == 1 ? TransferMemory(a) : TransferFile(a, outFile));
    TW_PENDINGXFERS pending{};
    ok = ok && a.Expect(a.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS, "endxfer");
    if (ok && pending.Count != 0) ok = a.Fail("pending count " + std::to_string(pending.Count));
    a.Pump();
    ok = a.Expect(a.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &face), TWRC_SUCCESS, "disable") && ok;
  }
  if (opened) {
    TW_IDENTITY closing{};
    ok = a.Expect(a.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &closing), TWRC_SUCCESS, "close") && ok;
  }
  a.Pump();
  a.entry = nullptr;
  FreeLibrary(lib);
  if (!ok) a.fault = "session " + std::to_string(number) + (ui ? " (ui)" : "") + ": " + a.fault;
  return ok;
}

// Boxes the source shows: there must be none; each is counted and dismissed so nothing waits.
int boxesSeen = 0;
HHOOK boxHook = nullptr;
LRESULT CALLBACK BoxWatch(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE) {
    char cls[16] = {};
    GetClassNameA(reinterpret_cast<HWND>(w), cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0 && GetDlgItem(reinterpret_cast<HWND>(w), 0xFFFF)) {
      char text[256] = {};
      GetDlgItemTextA(reinterpret_cast<HWND>(w), 0xFFFF, text, sizeof text);
      printf("soak box text=\"%s\"\n", text);
      ++boxesSeen;
      PostMessageA(reinterpret_cast<HWND>(w), WM_CLOSE, 0, 0);
    }
  }
  return CallNextHookEx(boxHook, code, w, l);
}

}  // namespace

int main(int argc, char** argv) {
  int sessions = 0, every = 50;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--every") && i + 1 < argc) every = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--check")) check = true;
    else sessions = atoi(argv[i]);
  }
  if (sessions <= 0 || every <= 0) {
    fprintf(stderr, "usage: soak.exe N [--every K] [--check]\n");
    return 2;
  }
  hvtest::PrivateTemp temp;
  // The simulator lives as long as the run may (about two seconds a session, far above).
  hvtest::SimProcess sim({"--lifetime", std::to_string(60 + sessions * 10)});
  if (!sim.ready) {
    fprintf(stderr, "soak: the simulator did not start\n");
    return 1;
  }
  {
    std::string ini = temp.Path("HVSCANDS.INI");
    const char* section = "HALDEN VIRKOSA Q72 PCL Scanner";
    WritePrivateProfileStringA(section, "UseUSB", "0", ini.c_str());
    WritePrivateProfileStringA(section, "AutoIP", std::to_string(sim.addressValue).c_str(), ini.c_str());
  }
  HMODULE manager = LoadLibraryA("TWAIN_32.DLL");
  App a;
  a.notices = Export<FakeDsmCountProc>(manager, "FakeDsmCount");
  a.notice = Export<FakeDsmGetProc>(manager, "FakeDsmGet");
  a.forget = Export<FakeDsmResetProc>(manager, "FakeDsmReset");
  if (!a.notices || !a.notice || !a.forget) {
    fprintf(stderr, "soak: TWAIN_32.DLL is not the recording stand-in (HV_DLLOVERRIDES=twain_32=n)\n");
    return 1;
  }
  a.app.Id = 1;
  a.app.ProtocolMajor = 1;
  a.app.ProtocolMinor = 9;
  a.app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  lstrcpyA(a.app.ProductName, "soak");
  a.window = CreateWindowA("STATIC", "soak", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  boxHook = SetWindowsHookExA(WH_CBT, BoxWatch, nullptr, GetCurrentThreadId());
  const std::string outFile = temp.Path("soak-page.bmp");

  std::string names;
  Figures first{}, last{};
  bool measured = false;
  int failed = 0;
  const DWORD start = GetTickCount();
  for (int n = 1; n <= sessions; ++n) {
    a.fault.clear();
    if (!Session(a, n, n % 2 == 0, outFile)) {
      ++failed;
      printf("soak fault=\"%s\"\n", a.fault.c_str());
      fflush(stdout);
      if (failed >= 3) break;
    }
    // The first report comes after the first two sessions (one of each kind), once what a
    // process takes on its first use (fonts, classes, the Winsock and GDI caches) is taken.
    if (n == 2 || n % every == 0 || n == sessions) {
      last = Measure(temp.dir, sim, &names);
      Print(n, last, names);
      if (!measured) first = last;
      measured = true;
    }
  }
  printf("soak sessions=%d failed=%d boxes=%d seconds=%lu\n", sessions, failed, boxesSeen,
         (GetTickCount() - start) / 1000);
  UnhookWindowsHookEx(boxHook);
  DestroyWindow(a.window);
  FreeLibrary(manager);

  int rc = failed || boxesSeen ? 1 : 0;
  if (check && measured) {
    // Memory moves with the heap's own growth and trimming: Wine's heap reserves address space
    // in regions of 64 MB at a time (seen once in a thousand sessions), so the address space
    // may take one such step; what is committed may not grow by more than a few pages' images
    // (a session's three pages are 200 KB, a leaked spool slot 1 MB).
    const struct {
      const char* name;
      long long from, to, slack;
    } rows[] = {{"handles", first.handles, last.handles, 0},
                {"gdi", first.gdi, last.gdi, 0},
                {"user", first.user, last.user, 0},
                {"threads", first.threads, last.threads, 0},
                {"temp_files", first.tempFiles, last.tempFiles, 0},
                {"connections", first.connections, last.connections, 0},
                {"committed_kb", (long long)first.address.committedKb,
                 (long long)last.address.committedKb, 2048},
                {"address_kb", (long long)first.address.usedKb, (long long)last.address.usedKb,
                 65536}};
    for (const auto& r : rows)
      if (r.to > r.from + r.slack) {
        printf("soak growth %s from=%lld to=%lld\n", r.name, r.from, r.to);
        rc = 1;
      }
    if (last.connections != 0) {
      printf("soak open connections=%d\n", last.connections);
      rc = 1;
    }
  }
  printf("soak rc=%d\n", rc);
  return rc;
}
