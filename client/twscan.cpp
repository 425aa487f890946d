// twscan: a small TWAIN application of ours. It drives a data source through a Data Source
// Manager (Wine's TWAIN_32.DLL, or the TWAIN Working Group's TWAINDSM.DLL) from its command line and prints one key=value line per step,
// so that people and tests can read what the source answered.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/box_catcher.h"
#include "client/image_files.h"
#include "client/values.h"
#include "common/text.h"

namespace hv {
namespace {

// Main prints this text to stderr and exits with 2 in two cases: ParseOptions returned 0, which
// --help does too, or RunCommand returned -1. The parsing lives in those two functions, so a new
// command or option has to be added there as well as here.
constexpr char kUsage[] =
    "usage: twscan [options] [command ...]\n"
    "Each command may be one argument (\"cap set ICAP_PIXELTYPE 1\") or several words.\n"
    "commands:\n"
    "  list                         the sources the manager knows, ours selected\n"
    "  open | close | identity | status\n"
    "  cap get|getcurrent|getdefault|reset|query NAME\n"
    "  cap set NAME VALUE           VALUE: v | TYPE:v | enum:[TYPE:]v1,v2 | array:[TYPE:]v1,v2\n"
    "  layout get|getcurrent|getdefault | layout set|reset L,T,R,B   (current units)\n"
    "  imageinfo | setupmem | setupfile get|getdefault | setupfile set NAME bmp|tiff\n"
    "  customdata get FILE | customdata set FILE\n"
    "                               the source's saved settings (DAT_CUSTOMDSDATA) into FILE,\n"
    "                               or back from it\n"
    "  enable [--ui]                enable and wait for MSG_XFERREADY\n"
    "  pending [get|endxfer|reset] | disable\n"
    "  scan                         transfer every pending page (--xfer, --out)\n"
    "options:\n"
    "  --xfer native|memory|file    transfer mechanism of scan; alone it runs\n"
    "                               open enable scan disable close\n"
    "  --out PATTERN                page files, %d is the page number (default scan-%d.bmp)\n"
    "  --format bmp|tiff            file format of file transfers (default bmp)\n"
    "  --pages N                    stop after N pages\n"
    "  --ui                         enable with the source's user interface\n"
    "  --settings-only              with --ui: enable with MSG_ENABLEDSUIONLY (the dialogs set up\n"
    "                               the settings; their Scan button is OK, which ends in\n"
    "                               MSG_CLOSEDSOK)\n"
    "  --press prescan|scan|ok|close\n"
    "                               with --ui: click the source's Prescan, Scan (OK) or Close button\n"
    "                               once its dialogs are up, as a person would; repeated, the\n"
    "                               buttons are clicked in order\n"
    "  --press-after FILE           the press before it waits until FILE exists (a script\n"
    "                               looks first)\n"
    "  --tool brightness|sharp|hue-saturation\n"
    "                               with --ui: open that adjustment tool from the Manual scan\n"
    "                               dialog before the first Scan or Close press (after any\n"
    "                               Prescan), and press its OK once that press's FILE exists\n"
    "  --tool-after FILE            open the tool only once FILE exists\n"
    "  --timeout SECONDS            wait for MSG_XFERREADY (default 10; with --ui, forever)\n"
    "  --source NAME                product name of the source (default ours)\n"
    "  --app NAME                   our own product name (default twscan)\n"
    "  --dsm twaindsm|twain_32      the manager to load: TWAINDSM.DLL (the default of the\n"
    "                               64-bit build, which has no other) or TWAIN_32.DLL (the\n"
    "                               default of the 32-bit build)\n"
    "  --interactive                leave message boxes and dialogs to the user\n"
    "  --batch                      with --ui: an unattended run, which dismisses the source's\n"
    "                               message boxes (without it they wait for an answer)\n"
    "  --keep-going                 go on after a failed command\n";

// FindSource compares this with the ProductName that the manager lists, so it must equal the
// source's own product name exactly, capitals included, unless --source gives another.
constexpr char kOurSource[] = "HALDEN VIRKOSA Q72 PCL TWAIN";

using DsmEntryProc = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16,
                                        TW_UINT16, TW_MEMREF);

// ParseOptions fills this once before the manager is loaded; afterwards the commands read it
// through Session::opt.
struct Options {
  std::string xfer;  // empty: no batch asked for
  std::string out;
  // Read by file transfers only. Native and memory pages are framed as BMP whatever is set here.
  TW_UINT16 fileFormat = TWFF_BMP;
  // 0 means no limit of the user's, which is why --pages refuses 0. CmdScan still stops by itself
  // at page 10000.
  int maxPages = 0;
  bool ui = false;
  // With ui: the source's buttons to click, in order, once its dialogs are up; each waits for
  // its file to appear when one is given.
  struct Press {
    // ParseOptions also lets "ok" through, and PressButton treats it as "scan", since both are the
    // same button (681).
    std::string which;  // prescan, scan or close
    std::string after;
  };
  std::vector<Press> presses;
  std::string firstAfter;  // a --press-after given before any --press
  std::string tool;       // with ui: the adjustment tool to open before the first Scan or Close
  std::string toolAfter;  // a file whose appearance the tool waits for
  // -1 means not given: CmdEnable and CmdScan then wait 10 seconds without the user interface and
  // without end with it. 0 is a real value: the queue is emptied once and the wait is over.
  int timeoutSeconds = -1;
  std::string source = kOurSource;
  std::string app = "twscan";
  // A 64-bit process has only the Working Group's manager.
  std::string dsm = sizeof(void*) == 8 ? "twaindsm" : "twain_32";
  // This wins over batch: Main tests it first when it chooses the policy for message boxes.
  bool interactive = false;
  bool batch = false;  // with ui: nobody is there to answer the source's message boxes
  bool keepGoing = false;
  bool settingsOnly = false;
};

// The flags follow how far the TWAIN session has got: source open, enabled, ready to transfer. The
// commands change them as the source answers. Main's cleanup decides from enabled and sourceOpen
// what still has to be undone, and Result decides from sourceOpen whom to ask for a condition
// code.
struct Session {
  Options opt;
  HMODULE dsmModule = nullptr;
  DsmEntryProc dsm = nullptr;
  HWND window = nullptr;
  TW_IDENTITY app{};
  // Copied from the manager's list by FindSource and handed to the manager again on MSG_OPENDS.
  // From then on it is the destination of every ToSource call.
  TW_IDENTITY source{};
  bool dsmOpen = false, found = false, sourceOpen = false, enabled = false;
  // PumpUntilEvent sets both, and its wait ends as soon as either is true. CmdEnable clears them
  // before it enables, so that an event of an earlier round cannot end the new wait at once.
  bool xferReady = false, closeRequested = false;
  bool closeOk = false;  // MSG_CLOSEDSOK (settings only); closeRequested is set with it
  // Kept in the session because MSG_DISABLEDS is sent with the same structure that enabled the
  // source.
  TW_USERINTERFACE ui{};
};

// Each line is flushed, so a script reading through a pipe sees a step when it happens, and in the
// right order with the lines the box catcher prints to the same stream.
void Line(const std::string& text) {
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

std::string Num(int64_t v) { return std::to_string(v); }

// Sends one triplet to the selected source. It does not look at sourceOpen; a call made too early
// simply comes back with the return code that the command then prints.
TW_UINT16 ToSource(Session& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  return s.dsm(&s.app, &s.source, dg, dat, msg, data);
}
// A null destination addresses the manager itself. The data group is fixed because opening,
// closing, listing and status are all DG_CONTROL.
TW_UINT16 ToManager(Session& s, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  return s.dsm(&s.app, nullptr, DG_CONTROL, dat, msg, data);
}

// " rc=NAME" and, after a failure, " cc=NAME" from whoever can say: the source while it is open,
// else the manager.
std::string Result(Session& s, TW_UINT16 rc) {
  std::string out = " rc=" + ReturnName(rc);
  // TWRC_CHECKSTATUS is not a failure, but it too has a condition code that explains it. Reading
  // DAT_STATUS clears the code in TWAIN, so Result has to be called right after the operation it
  // reports on and before any other.
  if (rc == TWRC_FAILURE || rc == TWRC_CHECKSTATUS) {
    TW_STATUS st{};
    // The flag has to show the state the failed call was made in. CmdOpen therefore sets it only
    // after Result, so a failed open is explained by the manager, and CmdClose clears it only
    // after Result.
    TW_UINT16 r = s.sourceOpen ? ToSource(s, DG_CONTROL, DAT_STATUS, MSG_GET, &st)
                               : ToManager(s, DAT_STATUS, MSG_GET, &st);
    out += r == TWRC_SUCCESS ? " cc=" + ConditionName(st.ConditionCode) : " cc=unknown";
    if (!s.sourceOpen) out += " from=manager";
  }
  return out;
}

// The texts are fixed arrays inside the structure, so Quote is given the width of the field along
// with each of them.
std::string IdentityFields(const TW_IDENTITY& id) {
  return "id=" + Num(id.Id) + " product=" + Quote(id.ProductName, sizeof(TW_STR32)) +
         " family=" + Quote(id.ProductFamily, sizeof(TW_STR32)) +
         " manufacturer=" + Quote(id.Manufacturer, sizeof(TW_STR32)) + " version=" +
         Num(id.Version.MajorNum) + "." + Num(id.Version.MinorNum) +
         " info=" + Quote(id.Version.Info, sizeof(TW_STR32)) + " protocol=" +
         Num(id.ProtocolMajor) + "." + Num(id.ProtocolMinor) +
         " groups=" + Num(id.SupportedGroups) + " language=" + Num(id.Version.Language) +
         " country=" + Num(id.Version.Country);
}

// Nothing is handled here: the source's events are recognised in PumpUntilEvent, before a message
// is dispatched to any window procedure.
LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

int OpenManager(Session& s) {
  const char* file = s.opt.dsm == "twaindsm" ? "TWAINDSM.DLL" : "TWAIN_32.DLL";
  s.dsmModule = LoadLibraryA(file);
  // The cast goes by way of void (*)() because GCC's -Wcast-function-type warns about a direct
  // cast from FARPROC to an unrelated function type, but accepts this one as an intermediate step.
  if (s.dsmModule)
    s.dsm = reinterpret_cast<DsmEntryProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(s.dsmModule, "DSM_Entry")));
  // The pointer starts as null, so this one test covers both a DLL that did not load and a DLL
  // without the entry point.
  if (!s.dsm) {
    Line(std::string("dsm rc=FAILURE note=\"") + file + " or its DSM_Entry not found\"");
    return 0;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "twscan parent";
  RegisterClassA(&wc);
  // Never shown: the manager and the source only need a window to own their windows and to
  // post the manager's event message to.
  s.window = CreateWindowExA(0, wc.lpszClassName, "twscan", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, wc.hInstance, nullptr);
  s.app.Version.MajorNum = 1;
  s.app.Version.MinorNum = 0;
  s.app.Version.Language = TWLG_USA;
  s.app.Version.Country = TWCY_USA;
  CopyText(s.app.Version.Info, sizeof(TW_STR32), "twscan test client");
  // An application that declares protocol 1.9, without the DF_APP2 flag, exchanges memory as
  // GlobalAlloc handles and gets its events through MSG_PROCESSEVENT. TakeContainer, NativePage
  // and PumpUntilEvent are written for that, so raising the version means changing them too.
  s.app.ProtocolMajor = 1;
  s.app.ProtocolMinor = 9;
  s.app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyText(s.app.Manufacturer, sizeof(TW_STR32), "hvscan project");
  CopyText(s.app.ProductFamily, sizeof(TW_STR32), "test client");
  CopyText(s.app.ProductName, sizeof(TW_STR32), s.opt.app.c_str());
  // DAT_PARENT takes the address of a window handle, not the handle itself. Main passes the
  // address of s.window in the same way when it closes the manager.
  HWND parent = s.window;
  TW_UINT16 rc = ToManager(s, DAT_PARENT, MSG_OPENDSM, &parent);
  if (rc != TWRC_SUCCESS) {
    Line("dsm msg=opendsm" + Result(s, rc));
    return 0;
  }
  s.dsmOpen = true;
  return 1;
}

// Walks the manager's list; prints each identity when `print`, and remembers ours.
int FindSource(Session& s, bool print) {
  TW_IDENTITY id{};
  int count = 0;
  // Reset first, so that a repeated list selects afresh and does not keep a source that has gone.
  s.found = false;
  TW_UINT16 rc = ToManager(s, DAT_IDENTITY, MSG_GETFIRST, &id);
  // The bound ends the walk even if a manager never answers with the end of its list.
  while (rc == TWRC_SUCCESS && count < 1000) {
    ++count;
    if (print) Line("source " + IdentityFields(id));
    // The first match wins. strncmp over the whole field includes the terminating zero, so a name
    // that is only the beginning of a longer one does not match.
    if (!s.found && strncmp(id.ProductName, s.opt.source.c_str(), sizeof(TW_STR32)) == 0) {
      s.source = id;
      s.found = true;
    }
    // Cleared between calls, so that nothing of the previous identity shows in fields the manager
    // leaves alone.
    memset(&id, 0, sizeof id);
    rc = ToManager(s, DAT_IDENTITY, MSG_GETNEXT, &id);
  }
  if (print) {
    // TWRC_ENDOFLIST is how a walk normally ends, also for an empty list (count=0), and
    // TWRC_SUCCESS remains only when the bound of 1000 was reached. Both print as success; another
    // code goes through Result.
    std::string line = "list" + (rc == TWRC_ENDOFLIST || rc == TWRC_SUCCESS
                                     ? std::string(" rc=SUCCESS")
                                     : Result(s, rc));
    line += " count=" + Num(count) + " selected=" + (s.found ? "1" : "0") +
            " wanted=" + Quote(s.opt.source.c_str());
    Line(line);
  }
  // The list command succeeds only if the wanted source was found. A walk that went well but lacks
  // it prints rc=SUCCESS selected=0, and the run still exits with 1.
  return s.found;
}

// Takes every message from the queue, thread messages included, and offers it to the source
// first: Wine's manager announces a queued MSG_XFERREADY with a registered message that it posts
// both to our window and to the thread. Returns when the source asked for a transfer or to be
// closed, or at the time-out (timeoutMs < 0: no time-out).
void PumpUntilEvent(Session& s, int timeoutMs, std::string* via) {
  DWORD start = GetTickCount();
  // With an event already noted this returns at once and leaves the queue as it is, so callers may
  // pump again without checking first.
  while (!s.xferReady && !s.closeRequested) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TW_EVENT ev{&msg, MSG_NULL};
      TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev);
      // TWRC_DSEVENT says that the message belonged to the source and has been dealt with, so it
      // must not be dispatched a second time. TWMessage may still be MSG_NULL then, in which case
      // the loop just goes on.
      if (rc == TWRC_DSEVENT) {
        if (ev.TWMessage == MSG_XFERREADY) s.xferReady = true;
        if (ev.TWMessage == MSG_CLOSEDSREQ) s.closeRequested = true;
        // Both flags are set, so this ends the wait like any close request, while closeOk keeps
        // the OK apart from a plain close.
        if (ev.TWMessage == MSG_CLOSEDSOK) s.closeRequested = s.closeOk = true;
        if ((ev.TWMessage == MSG_XFERREADY || ev.TWMessage == MSG_CLOSEDSREQ || ev.TWMessage == MSG_CLOSEDSOK) &&
            via->empty())
          *via = msg.hwnd ? "window" : "thread";
      } else if (msg.message != WM_QUIT) {
        // What the source declined takes the ordinary way to its window. WM_QUIT is dropped here
        // and does not end the wait.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // Leaves at the first event. Messages behind it stay queued for the next pump, so the
      // transfer can start without working through them.
      if (s.xferReady || s.closeRequested) return;
    }
    // The unsigned difference stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
    // present value of 0x10 give 32 ms.
    DWORD waited = GetTickCount() - start;
    if (timeoutMs >= 0 && waited >= DWORD(timeoutMs)) return;
    // Waits at most 100 ms at a time and never past the time-out: with 250 ms allowed and 230
    // gone, the slice is 20. The queue has to be empty before the wait, because
    // MsgWaitForMultipleObjects wakes only for input that has arrived since the queue was last
    // looked at.
    DWORD slice = timeoutMs < 0 ? 100 : DWORD(timeoutMs) - waited;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, slice < 100 ? slice : 100, QS_ALLINPUT);
  }
}

int CmdOpen(Session& s) {
  // Looks the source up quietly if no list command has selected one, so open works as the first
  // command.
  if (!s.found && !FindSource(s, false)) {
    Line("open rc=FAILURE note=" +
         Quote(("the manager lists no source named " + s.opt.source).c_str()));
    return 0;
  }
  if (s.sourceOpen) {
    Line("open rc=FAILURE note=\"already open\"");
    return 0;
  }
  TW_UINT16 rc = ToManager(s, DAT_IDENTITY, MSG_OPENDS, &s.source);
  std::string line = "open" + Result(s, rc);
  if (rc == TWRC_SUCCESS) {
    s.sourceOpen = true;
    line += " id=" + Num(s.source.Id) + " product=" + Quote(s.source.ProductName, sizeof(TW_STR32));
  }
  Line(line);
  return rc == TWRC_SUCCESS;
}

int CmdClose(Session& s, bool cleanup) {
  TW_UINT16 rc = ToManager(s, DAT_IDENTITY, MSG_CLOSEDS, &s.source);
  // Wine's manager forgets the source whatever it answered.
  std::string line = "close" + Result(s, rc) + (cleanup ? " cleanup=1" : "");
  // Cleared even after a failed close, so Main's cleanup does not close the source a second time.
  // This has to come after Result, which asks the source only while sourceOpen is true.
  s.sourceOpen = s.enabled = s.xferReady = false;
  Line(line);
  return rc == TWRC_SUCCESS;
}

int CmdIdentity(Session& s) {
  TW_IDENTITY id{};
  // Asks the source for its own identity, which may differ from the copy the manager gave to
  // FindSource.
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id);
  Line("identity" + Result(s, rc) + (rc == TWRC_SUCCESS ? " " + IdentityFields(id) : ""));
  return rc == TWRC_SUCCESS;
}

int CmdStatus(Session& s) {
  TW_STATUS st{};
  // The status is the answer itself here, so the line is built without Result, which would ask for
  // the status again after a failure.
  TW_UINT16 rc = s.sourceOpen ? ToSource(s, DG_CONTROL, DAT_STATUS, MSG_GET, &st)
                              : ToManager(s, DAT_STATUS, MSG_GET, &st);
  Line("status rc=" + ReturnName(rc) + " cc=" + ConditionName(st.ConditionCode) +
       (s.sourceOpen ? "" : " from=manager"));
  return rc == TWRC_SUCCESS;
}

struct MsgName {
  const char* name;
  TW_UINT16 msg;
};
// Shared by cap, layout and setupfile. Each of them turns away the messages that make no sense for
// it, so a new entry here becomes a valid word for all three unless they exclude it.
constexpr MsgName kCapMessages[] = {{"get", MSG_GET},       {"getcurrent", MSG_GETCURRENT},
                                    {"getdefault", MSG_GETDEFAULT}, {"set", MSG_SET},
                                    {"reset", MSG_RESET},   {"query", MSG_QUERYSUPPORT}};

int FindMessage(const std::string& word, TW_UINT16* msg) {
  for (const MsgName& m : kCapMessages)
    if (word == m.name) {
      *msg = m.msg;
      return 1;
    }
  return 0;
}

// Reads and frees the container a source handed back in cap->hContainer.
std::string TakeContainer(const TW_CAPABILITY& cap) {
  if (!cap.hContainer) return " container=none";
  HGLOBAL h = static_cast<HGLOBAL>(cap.hContainer);
  // The size of the real block goes along as the bound for reading, since the item counts inside
  // the container come from the source.
  SIZE_T size = GlobalSize(h);
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(h));
  std::string out = p ? FormatContainer(cap.ConType, std::span(p, size), cap.Cap)
                      : " container=unlockable";
  if (p) GlobalUnlock(h);
  // A container handed back by the source belongs to the application under TWAIN, so it is freed
  // here once its text has been taken, and also when it could not be locked.
  GlobalFree(h);
  return out;
}

int CmdCap(Session& s, const std::string& msgWord, const std::string& name, const char* value) {
  TW_UINT16 msg = 0;
  CapInfo scratch{};
  const CapInfo* info = FindCapability(name.c_str(), &scratch);
  std::string head = "cap msg=" + msgWord + " name=" + (info ? CapabilityName(info->id) : name);
  if (!FindMessage(msgWord, &msg) || !info) {
    Line(head + " rc=FAILURE note=\"unknown message or capability\"");
    return 0;
  }
  char id[16];
  snprintf(id, sizeof id, " id=0x%04X", info->id);
  head += id;
  // With TWON_DONTCARE16 a get leaves the choice of container type to the source. A set replaces
  // both the type and the handle further down.
  TW_CAPABILITY cap{info->id, TWON_DONTCARE16, nullptr};
  HGLOBAL ours = nullptr;
  if (msg == MSG_SET) {
    CapValue v;
    std::string error;
    // Parsed before anything is allocated or sent, so a malformed value never reaches the source.
    // RunCommand passes a null value for the other messages, which is why only a set may look at
    // it.
    if (!ParseCapValue(value, info->itemType, &v, &error)) {
      Line(head + " rc=FAILURE note=" + Quote(error.c_str()));
      return 0;
    }
    std::vector<uint8_t> block = BuildContainer(v);
    ours = GlobalAlloc(GHND, block.size());
    void* p = ours ? GlobalLock(ours) : nullptr;
    if (!p) {
      if (ours) GlobalFree(ours);
      Line(head + " rc=FAILURE note=\"no memory for the container\"");
      return 0;
    }
    memcpy(p, block.data(), block.size());
    // Unlocked before the call, since the source receives a movable handle and locks it for
    // itself.
    GlobalUnlock(ours);
    cap.ConType = v.conType;
    cap.hContainer = ours;
    head += " value=" + Quote(value) + FormatContainer(v.conType, block, info->id);
  }
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_CAPABILITY, msg, &cap);
  std::string line = head + Result(s, rc);
  if (ours) {
    // What we sent stays ours; a source that answers a set with a container of its own hands
    // that one over.
    if (cap.hContainer != ours) line += TakeContainer(cap);
    GlobalFree(ours);
  } else if (rc == TWRC_SUCCESS) {
    line += TakeContainer(cap);
  } else if (cap.hContainer) {
    // With a code other than success, TWRC_CHECKSTATUS included, a get may still leave a container
    // behind. The call is made only to free it; its text is dropped.
    TakeContainer(cap);
  }
  Line(line);
  return rc == TWRC_SUCCESS;
}

int CmdLayout(Session& s, const std::string& msgWord, const char* frame) {
  TW_UINT16 msg = 0;
  if (!FindMessage(msgWord, &msg) || msg == MSG_QUERYSUPPORT) {
    Line("layout msg=" + msgWord + " rc=FAILURE note=\"unknown message\"");
    return 0;
  }
  TW_IMAGELAYOUT layout{};
  std::string head = "layout msg=" + msgWord;
  // On this command line reset carries a frame just as set does. Both need all four numbers, and
  // nothing is sent when they do not parse.
  if (msg == MSG_SET || msg == MSG_RESET) {
    if (!frame || !ParseFrame(frame, &layout.Frame)) {
      Line(head + " rc=FAILURE note=\"frame wanted as L,T,R,B\"");
      return 0;
    }
    head += " set=" + FormatFrame(layout.Frame);
  }
  TW_UINT16 rc = ToSource(s, DG_IMAGE, DAT_IMAGELAYOUT, msg, &layout);
  std::string line = head + Result(s, rc);
  // After a set this prints the structure as the source left it, so a frame it adjusted can be
  // compared with the set= part of the same line. The raw fix32 numbers show differences that
  // rounded decimals could hide.
  if (rc == TWRC_SUCCESS) {
    const TW_FRAME& f = layout.Frame;
    line += " frame=" + FormatFrame(f) + " fix32=" + Num(Fix32Raw(f.Left)) + "," +
            Num(Fix32Raw(f.Top)) + "," + Num(Fix32Raw(f.Right)) + "," + Num(Fix32Raw(f.Bottom)) +
            " document=" + Num(layout.DocumentNumber) + " page=" + Num(layout.PageNumber) +
            " frameno=" + Num(layout.FrameNumber);
  }
  Line(line);
  return rc == TWRC_SUCCESS;
}

std::string InfoFields(const TW_IMAGEINFO& ii) {
  std::string bps;
  // BitsPerSample always has eight entries, used or not: a source that fills in three samples of 8
  // bits and leaves the rest zero gives 8,8,8,0,0,0,0,0.
  for (int i = 0; i < 8; ++i) bps += (i ? "," : "") + Num(ii.BitsPerSample[i]);
  return " width=" + Num(ii.ImageWidth) + " height=" + Num(ii.ImageLength) +
         " xres=" + FormatFix32(ii.XResolution) + " yres=" + FormatFix32(ii.YResolution) +
         " spp=" + Num(ii.SamplesPerPixel) + " bps=" + bps + " bpp=" + Num(ii.BitsPerPixel) +
         " planar=" + Num(ii.Planar) + " pixeltype=" + Num(ii.PixelType) +
         " compression=" + Num(ii.Compression);
}

int GetImageInfo(Session& s, TW_IMAGEINFO* ii, TW_UINT16* rc) {
  // Zeroed first, so that a failed call cannot leave the numbers of an earlier page. The return
  // code goes out separately because the callers print it through Result.
  memset(ii, 0, sizeof *ii);
  *rc = ToSource(s, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, ii);
  return *rc == TWRC_SUCCESS;
}

int CmdImageInfo(Session& s) {
  TW_IMAGEINFO ii;
  TW_UINT16 rc;
  int ok = GetImageInfo(s, &ii, &rc);
  Line("imageinfo" + Result(s, rc) + (ok ? InfoFields(ii) : ""));
  return ok;
}

int CmdSetupMem(Session& s) {
  TW_SETUPMEMXFER m{};
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &m);
  Line("setupmem" + Result(s, rc) +
       (rc == TWRC_SUCCESS ? " min=" + Num(m.MinBufSize) + " max=" + Num(m.MaxBufSize) +
                                 " preferred=" + Num(m.Preferred)
                           : ""));
  return rc == TWRC_SUCCESS;
}

// Hands the result text back and prints nothing, because CmdSetupFile makes it part of its own
// line while FilePage puts it into the page's note.
int SetupFile(Session& s, const std::string& name, TW_UINT16 format, std::string* line) {
  TW_SETUPFILEXFER f{};
  CopyText(f.FileName, sizeof f.FileName, name.c_str());
  f.Format = format;
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &f);
  *line = Result(s, rc);
  return rc == TWRC_SUCCESS;
}

// Besides the names, any number from 0 to 65535 is taken as a TWFF code, so a format without a
// name here can still be put to the source. On a bad word *format stays as it was.
int ParseFormat(const std::string& word, TW_UINT16* format) {
  int64_t v = 0;
  if (word == "bmp") *format = TWFF_BMP;
  else if (word == "tiff" || word == "tif") *format = TWFF_TIFF;
  else if (ParseInt(word.c_str(), &v) && v >= 0 && v <= 0xFFFF) *format = TW_UINT16(v);
  else return 0;
  return 1;
}

int CmdSetupFile(Session& s, const std::vector<std::string>& args) {
  std::string msgWord = args.empty() ? "get" : args[0];
  TW_UINT16 msg = 0;
  if (msgWord == "set") {
    TW_UINT16 format = 0;
    // The count is checked before args[1] and args[2] are read. RunCommand already makes sure of
    // it for typed commands, but this function does not depend on that.
    if (args.size() < 3 || !ParseFormat(args[2], &format)) {
      Line("setupfile msg=set rc=FAILURE note=\"setupfile set NAME bmp|tiff\"");
      return 0;
    }
    std::string result;
    int ok = SetupFile(s, args[1], format, &result);
    Line("setupfile msg=set name=" + Quote(args[1].c_str()) + " format=" + Num(format) + result);
    return ok;
  }
  if (!FindMessage(msgWord, &msg) || msg == MSG_SET || msg == MSG_QUERYSUPPORT) {
    Line("setupfile msg=" + msgWord + " rc=FAILURE note=\"unknown message\"");
    return 0;
  }
  TW_SETUPFILEXFER f{};
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_SETUPFILEXFER, msg, &f);
  Line("setupfile msg=" + msgWord + Result(s, rc) +
       (rc == TWRC_SUCCESS
            ? " name=" + Quote(f.FileName, sizeof f.FileName) + " format=" + Num(f.Format)
            : ""));
  return rc == TWRC_SUCCESS;
}

// The source's scan dialog among the windows of our thread: the visible dialog that has the
// Scan button (681) and Close (IDCANCEL); its preview: the one with the Prescan button (659).
struct DialogSearch {
  // A second control of 0 means that the first one is enough to recognise the dialog.
  int first, second;
  HWND found;
};
BOOL CALLBACK FindSourceDialog(HWND w, LPARAM data) {
  auto* d = reinterpret_cast<DialogSearch*>(data);
  // Returning FALSE ends the enumeration at the first match. If no window fits, found keeps the
  // null it started with, and that is how the callers tell.
  if (IsWindowVisible(w) && GetDlgItem(w, d->first) && (!d->second || GetDlgItem(w, d->second))) {
    d->found = w;
    return FALSE;
  }
  return TRUE;
}

// Clicks a button of the source's dialogs the way a person does: the click arrives as mouse
// messages through our message loop, which hands them to the source.
std::string PressButton(const std::string& which) {
  const bool prescan = which == "prescan";
  // The preview is known by 659 alone. The scan dialog must have both 681 and IDCANCEL, and it is
  // searched for the close press too, because its Close button is that IDCANCEL.
  DialogSearch search{prescan ? 659 : 681, prescan ? 0 : IDCANCEL, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindSourceDialog, reinterpret_cast<LPARAM>(&search));
  HWND dialog = search.found;
  if (!dialog)
    return " press=" + which + (prescan ? " note=\"no preview of the source is up\"" : " note=\"no scan dialog of the source is up\"");
  HWND button = GetDlgItem(dialog, prescan ? 659 : which == "scan" || which == "ok" ? 681 : IDCANCEL);
  // A button that is missing or disabled gives a note in the enable line and nothing more;
  // CmdEnable goes on with the next press.
  if (!button || !IsWindowEnabled(button)) return " press=" + which + " note=\"the button is not enabled\"";
  // Posted, not sent: a sent click would run the handler, and any modal loop it opens, inside this
  // call. The press therefore takes effect only when messages are next pumped.
  PostMessageA(button, BM_CLICK, 0, 0);
  return " press=" + which;
}

// The tool buttons of the Manual scan dialog.
int ToolButton(const std::string& name) {
  // ParseOptions uses the 0 at the end to refuse an unknown --tool, so OpenTool can rely on a real
  // control number.
  if (name == "brightness") return 712;
  if (name == "sharp") return 713;
  if (name == "hue-saturation") return 717;
  return 0;
}

// The open tool: a visible dialog of our thread owned by the scan dialog, with OK and Cancel.
struct ToolSearch {
  HWND scan, tool;
};
BOOL CALLBACK FindToolDialog(HWND w, LPARAM out) {
  auto* t = reinterpret_cast<ToolSearch*>(out);
  // The owner test leaves out a message box that the tool itself raises, since that box is owned
  // by the tool and not by the scan dialog.
  if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == t->scan && GetDlgItem(w, IDOK) && GetDlgItem(w, IDCANCEL)) {
    t->tool = w;
    return FALSE;
  }
  return TRUE;
}

// The tool runs its own modal loop, so its OK is pressed from a thread timer inside that loop
// once the file the press waits for exists.
std::string toolOkAfter;
// A timer procedure gets no pointer of the caller's, so the owner and the file name reach
// ToolOkTick through these globals. OpenTool sets both before it starts the timer.
HWND toolOwner = nullptr;
void CALLBACK ToolOkTick(HWND, UINT, UINT_PTR id, DWORD) {
  // An empty name means there is nothing to wait for. While a named file is missing, the timer
  // keeps running and looks again at the next tick.
  if (!toolOkAfter.empty() && GetFileAttributesA(toolOkAfter.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  ToolSearch t{toolOwner, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindToolDialog, reinterpret_cast<LPARAM>(&t));
  // The click that opens the tool is only posted, so the first ticks may come before the dialog
  // exists. The timer stays on until it does.
  if (!t.tool) return;
  // Stopped before the click is posted, so that OK is pressed once only. The id must be the one
  // passed in, because Windows picks the number of a timer that has no window.
  KillTimer(nullptr, id);
  if (HWND ok = GetDlgItem(t.tool, IDOK)) PostMessageA(ok, BM_CLICK, 0, 0);
}

std::string OpenTool(Session& s, const std::string& okAfter) {
  std::string ignored;
  // The file is looked for about every 100 ms while messages keep flowing through the source. Its
  // appearance, a transfer or a close request ends the wait; --timeout does not apply here.
  while (!s.opt.toolAfter.empty() && !s.xferReady && !s.closeRequested &&
         GetFileAttributesA(s.opt.toolAfter.c_str()) == INVALID_FILE_ATTRIBUTES)
    PumpUntilEvent(s, 100, &ignored);
  DialogSearch search{681, IDCANCEL, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindSourceDialog, reinterpret_cast<LPARAM>(&search));
  HWND dialog = search.found;
  HWND button = dialog ? GetDlgItem(dialog, ToolButton(s.opt.tool)) : nullptr;
  if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button))
    return " tool=" + s.opt.tool + " note=\"the tool button is not available\"";
  toolOwner = dialog;
  toolOkAfter = okAfter;
  // Started before the click is posted: once the tool's modal loop runs, this code does not get
  // control back until the tool closes, and only the timer can act inside that loop.
  SetTimer(nullptr, 0, 100, ToolOkTick);
  PostMessageA(button, BM_CLICK, 0, 0);
  return " tool=" + s.opt.tool;
}

int CmdEnable(Session& s, bool ui) {
  s.ui = TW_USERINTERFACE{TW_BOOL(ui ? 1 : 0), TW_BOOL(ui ? 1 : 0), s.window};
  s.xferReady = s.closeRequested = s.closeOk = false;
  const bool settingsOnly = ui && s.opt.settingsOnly;
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_USERINTERFACE, settingsOnly ? MSG_ENABLEDSUIONLY : MSG_ENABLEDS, &s.ui);
  std::string line = std::string("enable ui=") + (ui ? "1" : "0") + (settingsOnly ? " settings-only=1" : "") +
                     Result(s, rc);
  // TWRC_CHECKSTATUS counts as enabled: TWAIN uses it for a source that could not do without its
  // user interface and was enabled with it after all. Such a source has to be disabled later like
  // any other.
  if (rc != TWRC_SUCCESS && rc != TWRC_CHECKSTATUS) {
    if (ui) line += " note=\"the user interface is not available yet\"";
    Line(line);
    return 0;
  }
  s.enabled = true;
  // True from the start when there is nothing to open. Otherwise the first press that is not a
  // prescan opens the tool, so a run with only prescan presses never does.
  bool toolOpened = !ui || s.opt.tool.empty();
  for (const Options::Press& press : ui ? s.opt.presses : std::vector<Options::Press>{}) {
    // The dialogs stay alive while we wait: every message goes through the source.
    std::string ignored;
    // Once the source is ready or wants to be closed, the remaining presses are dropped, as its
    // dialogs may no longer be there.
    if (s.xferReady || s.closeRequested) break;
    // The tool opens after any prescan, so its thumbnails show the prescan image, and its OK
    // waits for the same file as the press after it.
    if (!toolOpened && press.which != "prescan") {
      line += OpenTool(s, press.after);
      toolOpened = true;
    }
    while (!press.after.empty() && !s.xferReady && !s.closeRequested &&
           GetFileAttributesA(press.after.c_str()) == INVALID_FILE_ATTRIBUTES)
      PumpUntilEvent(s, 100, &ignored);
    line += PressButton(press.which);
    // A prescan runs inside the click: it is over before the next press waits.
    if (press.which == "prescan") PumpUntilEvent(s, 200, &ignored);
  }
  // --timeout 5 gives 5000 ms; without it the wait is 10000 ms, or endless (-1) with the user
  // interface. The clock starts after the presses, so the time they waited for files is neither
  // limited nor counted in wait_ms.
  int timeout = s.opt.timeoutSeconds >= 0 ? s.opt.timeoutSeconds * 1000 : (ui ? -1 : 10000);
  DWORD start = GetTickCount();
  std::string via;
  PumpUntilEvent(s, timeout, &via);
  // closeOk has to be tested before closeRequested, because an OK sets both and would otherwise be
  // printed as a plain close request.
  line += std::string(" event=") +
          (s.xferReady ? "XFERREADY" : s.closeOk ? "CLOSEDSOK" : s.closeRequested ? "CLOSEDSREQ" : "none") +
          (via.empty() ? "" : " via=" + via) + " wait_ms=" + Num(GetTickCount() - start);
  if (!s.xferReady && !s.closeRequested) line += " note=\"no MSG_XFERREADY within the time-out\"";
  Line(line);
  // A close request is the user's answer too: the run then disables and closes the source.
  return s.xferReady || s.closeRequested;
}

int CmdDisable(Session& s, bool cleanup) {
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &s.ui);
  // The flags change only on success, so after a refused disable Main's cleanup still sees an
  // enabled source and tries once more. That second line carries cleanup=1.
  if (rc == TWRC_SUCCESS) s.enabled = s.xferReady = false;
  Line("disable" + Result(s, rc) + (cleanup ? " cleanup=1" : ""));
  return rc == TWRC_SUCCESS;
}

int Pending(Session& s, TW_UINT16 msg, TW_UINT16* count, std::string* result) {
  // Zeroed, so that a call which fills nothing in reports a count of 0. TWAIN uses 0xFFFF for
  // "more, number unknown"; it prints as 65535 and keeps CmdScan's loop going like any other count
  // above 0.
  TW_PENDINGXFERS p{};
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
  *count = p.Count;
  *result = Result(s, rc);
  return rc == TWRC_SUCCESS;
}

int CmdPending(Session& s, const std::string& msgWord) {
  // endxfer ends the current page and moves on to the next, while reset discards whatever is still
  // pending. The count printed is what remains after the message.
  TW_UINT16 msg = msgWord == "endxfer" ? MSG_ENDXFER
                  : msgWord == "reset" ? MSG_RESET
                  : msgWord == "get"   ? MSG_GET
                                       : 0;
  if (!msg) {
    Line("pending msg=" + msgWord + " rc=FAILURE note=\"get, endxfer or reset\"");
    return 0;
  }
  TW_UINT16 count = 0;
  std::string result;
  int ok = Pending(s, msg, &count, &result);
  Line("pending msg=" + msgWord + result + " count=" + Num(count));
  return ok;
}

// RAII for a FILE*, so a page file is closed on every path.
struct FileGuard {
  // Null when fopen failed. The users test it before they write, and the destructor then has
  // nothing to close.
  FILE* f = nullptr;
  ~FileGuard() {
    if (f) fclose(f);
  }
};

// DAT_CUSTOMDSDATA: get writes the source's block into the file as it is; set hands the file's
// bytes to the source in a block of our own.
int CmdCustomData(Session& s, const std::string& msg, const std::string& path) {
  if (msg == "get") {
    TW_CUSTOMDSDATA data{0, nullptr};
    TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, &data);
    std::string line = "customdata msg=get" + Result(s, rc);
    // Success without a handle counts as a failure, because there is nothing to save.
    bool ok = rc == TWRC_SUCCESS && data.hData;
    if (ok) {
      HGLOBAL h = static_cast<HGLOBAL>(data.hData);
      const void* p = GlobalLock(h);
      FileGuard file{fopen(path.c_str(), "wb")};
      // InfoLength is the source's own claim, so it is held against the real size of the block
      // before a byte is read. The file has been opened for writing by then, so a failure can
      // leave it empty.
      ok = p && data.InfoLength <= GlobalSize(h) && file.f &&
           fwrite(p, 1, data.InfoLength, file.f) == data.InfoLength;
      if (p) GlobalUnlock(h);
      GlobalFree(h);
      line += " bytes=" + Num(data.InfoLength) + (ok ? " file=" + Quote(path.c_str()) : " note=\"not written\"");
    }
    Line(line);
    return ok;
  }
  std::vector<uint8_t> bytes;
  {
    FileGuard file{fopen(path.c_str(), "rb")};
    if (!file.f) {
      Line("customdata msg=set rc=FAILURE note=\"cannot read the file\"");
      return 0;
    }
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file.f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  }
  // A movable block of size 0 cannot be locked, so an empty file gets a block of one byte.
  // InfoLength still says 0.
  HGLOBAL h = GlobalAlloc(GHND, bytes.empty() ? 1 : bytes.size());
  if (void* p = h ? GlobalLock(h) : nullptr) {
    if (!bytes.empty()) memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  TW_CUSTOMDSDATA data{TW_UINT32(bytes.size()), h};
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &data);
  // The block stays ours whatever the source answered, so it is freed after the call in every
  // case.
  if (h) GlobalFree(h);
  Line("customdata msg=set" + Result(s, rc) + " bytes=" + Num(int64_t(bytes.size())));
  return rc == TWRC_SUCCESS;
}

// One page by native transfer: the DIB the source hands over, written behind a file header.
TW_UINT16 NativePage(Session& s, const std::string& path, uint64_t* bytes, std::string* note) {
  TW_UINTPTR handle = 0;  // receives the DIB's handle: pointer-wide in both builds
  TW_UINT16 rc = ToSource(s, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
  if (!handle) {
    if (rc == TWRC_XFERDONE) *note = "XFERDONE without a handle";
    return rc;
  }
  HGLOBAL h = reinterpret_cast<HGLOBAL>(uintptr_t(handle));
  // The DIB is read only after TWRC_XFERDONE, but a handle that comes with any other code is still
  // freed below.
  if (rc == TWRC_XFERDONE) {
    SIZE_T size = GlobalSize(h);
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(h));
    DibFacts dib;
    std::string error;
    if (!p) {
      *note = "the DIB handle cannot be locked";
    } else if (!CheckPackedDib(std::span(p, size), &dib, &error)) {
      *note = "bad DIB: " + error;
    } else {
      // The length comes from the checked header, since GlobalSize may round the block up. An
      // 8-bit page of 2480 x 3508 has 1064 header bytes and 8699840 image bytes: total is 8700904,
      // the file 8700918 bytes and the pixel offset 1078.
      uint32_t total = dib.headerBytes + dib.imageBytes;
      std::vector<uint8_t> head = BmpFileHeader(14 + total, 14 + dib.headerBytes);
      FileGuard file{fopen(path.c_str(), "wb")};
      if (!file.f || fwrite(head.data(), 1, head.size(), file.f) != head.size() ||
          fwrite(p, 1, total, file.f) != total)
        *note = "cannot write " + path;
      *bytes = total;
    }
    if (p) GlobalUnlock(h);
  }
  GlobalFree(h);
  // The code stays TWRC_XFERDONE even when the page could not be checked or written. CmdScan has
  // to look at the note as well to know that the page failed.
  return rc;
}

// One page by memory transfer into buffers of our own, framed as a top-down BMP.
TW_UINT16 MemoryPage(Session& s, const TW_IMAGEINFO& ii, const std::string& path,
                     uint64_t* bytes, std::string* note) {
  TW_SETUPMEMXFER setup{};
  TW_UINT16 rc = ToSource(s, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
  if (rc != TWRC_SUCCESS) {
    *note = "DAT_SETUPMEMXFER failed";
    return rc;
  }
  // The preferred size where it is sane, else the largest, within 64 MiB of our own.
  uint32_t size = setup.Preferred ? setup.Preferred : setup.MaxBufSize;
  // With a preferred size of 0, a largest of 65536 and a smallest of 4096 the buffer gets 65536
  // bytes; with a preferred size of 2048 it is raised to 4096.
  if (size < setup.MinBufSize) size = setup.MinBufSize;
  // A size above 67108864 bytes is refused, not cut down. That also catches 0xFFFFFFFF, TWAIN's
  // "don't care" value.
  if (size == 0 || size > (64u << 20)) {
    *note = "buffer sizes " + Num(setup.MinBufSize) + "/" + Num(setup.MaxBufSize) + "/" +
            Num(setup.Preferred) + " out of reach";
    return TWRC_FAILURE;
  }
  RowImage img;
  // The sizes are signed and TWAIN gives a length of -1 when it is not known in advance. Such a
  // page cannot be framed, because the header with the height is written before the first strip;
  // unchecked, the cast would turn -1 into 4294967295.
  if (ii.ImageWidth <= 0 || ii.ImageLength <= 0 ||
      !MakeRowImage(uint32_t(ii.ImageWidth), uint32_t(ii.ImageLength), uint16_t(ii.BitsPerPixel),
                    &img)) {
    *note = "image info gives no geometry a BMP can hold";
    return TWRC_FAILURE;
  }
  std::vector<uint8_t> buffer(size), row(img.stride);
  FileGuard file{fopen(path.c_str(), "wb")};
  std::vector<uint8_t> head = RowBmpHeader(img);
  if (!file.f || fwrite(head.data(), 1, head.size(), file.f) != head.size()) {
    *note = "cannot write " + path;
    return TWRC_FAILURE;
  }
  uint64_t rowsWritten = 0;
  int emptyStrips = 0;
  for (;;) {
    TW_IMAGEMEMXFER mx{};
    // The flags say that the memory is a plain pointer owned by the application. The same buffer
    // serves every strip, so its rows must be on file before the next call.
    mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, size, buffer.data()};
    rc = ToSource(s, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
    // A cancel or failure leaves the loop with its code and an empty note. CmdScan then decides
    // from the code how to end the transfer.
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
    Strip strip{mx.Compression, mx.BytesPerRow, mx.Columns,     mx.Rows,
                mx.XOffset,     mx.YOffset,     mx.BytesWritten, size};
    std::string error;
    // This has to come before the seek and the row loop, which use the source's offsets, row count
    // and row length unchecked. The buffer length handed in is our own size, not the one in
    // mx.Memory.
    if (!CheckStrip(img, strip, &error)) {
      *note = "strip at row " + Num(mx.YOffset) + ": " + error;
      // The source still holds the rest of the image; it is discarded with MSG_RESET later.
      return TWRC_FAILURE;
    }
    // Each strip is placed by its own YOffset, so strips need not arrive in order. With a head of
    // 54 bytes and a stride of 7440, row 128 begins at 54 + 952320 = 952374. The sum is done in 64
    // bits.
    if (_fseeki64(file.f, int64_t(head.size() + uint64_t(mx.YOffset) * img.stride), SEEK_SET) != 0) {
      *note = "cannot seek in " + path;
      return TWRC_FAILURE;
    }
    for (uint32_t r = 0; r < mx.Rows; ++r) {
      // The step between source rows is the strip's BytesPerRow, which may be padded differently
      // from the BMP stride that is written out.
      ConvertRow(img, buffer.data() + size_t(r) * mx.BytesPerRow, row.data());
      if (fwrite(row.data(), 1, row.size(), file.f) != row.size()) {
        *note = "cannot write " + path;
        return TWRC_FAILURE;
      }
    }
    rowsWritten += mx.Rows;
    *bytes += mx.BytesWritten;
    // Tested only now because TWRC_XFERDONE comes with the last strip, whose rows still had to be
    // written.
    if (rc == TWRC_XFERDONE) break;
    // A source that keeps answering SUCCESS without rows would hold us here for ever.
    emptyStrips = mx.Rows ? 0 : emptyStrips + 1;
    // Counts strips without rows that follow each other; any strip with rows sets it back to 0.
    if (emptyStrips > 100) {
      *note = "100 strips without rows";
      return TWRC_FAILURE;
    }
  }
  // A source may report the end with rows missing. The note makes CmdScan count the page as failed
  // although the code is TWRC_XFERDONE.
  if (rc == TWRC_XFERDONE && rowsWritten != img.height)
    *note = "rows received " + Num(int64_t(rowsWritten)) + " of " + Num(img.height);
  return rc;
}

// One page by file transfer: the source writes the file itself.
TW_UINT16 FilePage(Session& s, const std::string& path, uint64_t* bytes, std::string* note) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // GetFullPathNameA returns the length it needs when the buffer is too small, hence the second
  // test. The third is stricter: a path of 257 characters fits the buffer but not the TWAIN field.
  if (n == 0 || n >= sizeof full || n > 255) {
    *note = "the file name does not fit the 255 characters of DAT_SETUPFILEXFER";
    return TWRC_FAILURE;
  }
  std::string result;
  if (!SetupFile(s, full, s.opt.fileFormat, &result)) {
    *note = "DAT_SETUPFILEXFER MSG_SET answered" + result;
    return TWRC_FAILURE;
  }
  // No data goes with this call, since the source takes name and format from the DAT_SETUPFILEXFER
  // just sent. That is why SetupFile runs again for every page.
  TW_UINT16 rc = ToSource(s, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (rc == TWRC_XFERDONE) {
    if (GetFileAttributesExA(full, GetFileExInfoStandard, &a))
      *bytes = (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    else
      *note = "XFERDONE but no file";
  }
  return rc;
}

// Every pending page, until DAT_PENDINGXFERS reports 0.
int CmdScan(Session& s) {
  std::string mode = s.opt.xfer.empty() ? "native" : s.opt.xfer;
  if (!s.enabled) {
    Line("scan xfer=" + mode + " rc=FAILURE note=\"the source is not enabled\"");
    return 0;
  }
  // The enable command has usually noted the event already. Otherwise, as after an enable that
  // timed out under --keep-going, the scan waits once more under the same time-out rule.
  if (!s.xferReady) {
    std::string via;
    int timeout = s.opt.timeoutSeconds >= 0 ? s.opt.timeoutSeconds * 1000 : (s.opt.ui ? -1 : 10000);
    PumpUntilEvent(s, timeout, &via);
    if (!s.xferReady) {
      Line("scan xfer=" + mode + " rc=FAILURE note=\"no MSG_XFERREADY\"");
      return 0;
    }
  }
  std::string pattern = s.opt.out;
  if (pattern.empty()) pattern = mode == "file" && s.opt.fileFormat == TWFF_TIFF ? "scan-%d.tif" : "scan-%d.bmp";
  int page = 0, ok = 1;
  for (;;) {
    ++page;
    std::string path = PageFileName(pattern, page);
    TW_IMAGEINFO ii;
    TW_UINT16 rc;
    std::string line = "page n=" + Num(page) + " xfer=" + mode;
    // Asked again for each page, as size and pixel type may change within a batch and MemoryPage
    // builds its file from these numbers.
    if (!GetImageInfo(s, &ii, &rc)) {
      Line(line + " step=imageinfo" + Result(s, rc));
      ok = 0;
      break;
    }
    uint64_t bytes = 0;
    std::string note;
    if (mode == "memory") rc = MemoryPage(s, ii, path, &bytes, &note);
    else if (mode == "file") rc = FilePage(s, path, &bytes, &note);
    else rc = NativePage(s, path, &bytes, &note);
    // Result is called before Pending, because the next call to the source could replace the
    // condition code that explains this page.
    line += Result(s, rc) + " width=" + Num(ii.ImageWidth) + " height=" + Num(ii.ImageLength) +
            " pixeltype=" + Num(ii.PixelType) + " bpp=" + Num(ii.BitsPerPixel) +
            " xres=" + FormatFix32(ii.XResolution) + " yres=" + FormatFix32(ii.YResolution) +
            " bytes=" + Num(int64_t(bytes));
    if (rc == TWRC_XFERDONE && note.empty()) line += " file=" + Quote(path.c_str());
    if (!note.empty()) line += " note=" + Quote(note.c_str());
    TW_UINT16 count = 0;
    std::string result;
    bool done = rc == TWRC_XFERDONE || rc == TWRC_CANCEL;
    // With three pages waiting and --pages 2, page 1 sends MSG_ENDXFER, gets a count of 2 and goes
    // on; page 2 meets the limit, sends MSG_RESET and ends the loop. Reaching the limit does not
    // make the scan a failure.
    bool limit = s.opt.maxPages > 0 && page >= s.opt.maxPages;
    // After a failed page, or at the page limit, the rest of the batch is discarded.
    TW_UINT16 msg = done && note.empty() && !limit ? MSG_ENDXFER : MSG_RESET;
    int pendingOk = Pending(s, msg, &count, &result);
    line += std::string(" pending=") + Num(count) + (pendingOk ? "" : " pending_rc=FAILURE");
    Line(line);
    // A cancelled page counts as failed here, although it is ended with MSG_ENDXFER like a
    // finished one and the loop may go on to the next page.
    if (rc != TWRC_XFERDONE || !note.empty()) ok = 0;
    if (!pendingOk || msg == MSG_RESET || count == 0 || page >= 10000) break;
  }
  // The event has been used up, so a second scan command waits for a new one.
  s.xferReady = false;
  Line("scan xfer=" + mode + " pages=" + Num(page) + " rc=" + (ok ? "SUCCESS" : "FAILURE"));
  return ok;
}

// Splits the command arguments into words; 'single quotes' keep blanks inside one word.
std::vector<std::string> Words(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& a : args) {
    std::string w;
    // `any` tells an empty word from none: '' gives an empty word, while a run of blanks gives
    // nothing. "setupfile set 'my scan.bmp' bmp" becomes four words. Both flags start afresh for
    // each argument, so an open quote ends with its argument.
    bool quoted = false, any = false;
    for (char c : a) {
      if (c == '\'') {
        quoted = !quoted;
        any = true;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        if (any) words.push_back(w);
        w.clear();
        any = false;
      } else {
        w += c;
        any = true;
      }
    }
    if (any) words.push_back(w);
  }
  return words;
}

// Runs the command starting at words[i]; advances i past its arguments. -1 for a usage error.
int RunCommand(Session& s, const std::vector<std::string>& words, size_t& i) {
  // The index moves on before anything else, so every call uses up at least one word and Main's
  // loop comes to an end.
  const std::string& c = words[i++];
  auto arg = [&](const char* fallback) -> std::string {
    return i < words.size() ? words[i++] : fallback;
  };
  auto optional = [&](std::initializer_list<const char*> accepted) -> std::string {
    // Takes the next word only if it is one of those accepted. In "pending disable" the second
    // word is left in place and runs as a command of its own.
    if (i < words.size())
      for (const char* a : accepted)
        if (words[i] == a) return words[i++];
    return "";
  };
  if (c == "list") return FindSource(s, true);
  if (c == "open") return CmdOpen(s);
  if (c == "close") return CmdClose(s, false);
  if (c == "identity") return CmdIdentity(s);
  if (c == "status") return CmdStatus(s);
  if (c == "imageinfo") return CmdImageInfo(s);
  if (c == "setupmem") return CmdSetupMem(s);
  if (c == "disable") return CmdDisable(s, false);
  if (c == "scan") return CmdScan(s);
  // A separate --ui argument is taken by ParseOptions and holds for the whole run. The form read
  // here comes from a command given as one argument, "enable --ui", or from the plain word ui.
  if (c == "enable") return CmdEnable(s, s.opt.ui || !optional({"--ui", "ui"}).empty());
  if (c == "pending") {
    std::string m = optional({"get", "endxfer", "reset"});
    return CmdPending(s, m.empty() ? "get" : m);
  }
  if (c == "endxfer") return CmdPending(s, "endxfer");
  if (c == "cap") {
    // Words that are missing give -1, which ends the run with the usage text even under
    // --keep-going, unlike a command that the source refuses.
    if (i + 2 > words.size()) return -1;
    std::string msg = arg(""), name = arg("");
    if (msg == "set") {
      if (i >= words.size()) return -1;
      std::string value = arg("");
      return CmdCap(s, msg, name, value.c_str());
    }
    return CmdCap(s, msg, name, nullptr);
  }
  if (c == "layout") {
    std::string msg = optional({"get", "getcurrent", "getdefault", "set", "reset"});
    if (msg.empty()) msg = "get";
    if (msg == "set" || msg == "reset") {
      if (i >= words.size()) return -1;
      std::string frame = arg("");
      return CmdLayout(s, msg, frame.c_str());
    }
    return CmdLayout(s, msg, nullptr);
  }
  if (c == "customdata") {
    std::string m = optional({"get", "set"});
    if (m.empty() || i >= words.size()) return -1;
    return CmdCustomData(s, m, arg(""));
  }
  if (c == "setupfile") {
    std::vector<std::string> a;
    std::string m = optional({"get", "getcurrent", "getdefault", "reset", "set"});
    if (!m.empty()) a.push_back(m);
    if (m == "set") {
      if (i + 2 > words.size()) return -1;
      a.push_back(arg(""));
      a.push_back(arg(""));
    }
    return CmdSetupFile(s, a);
  }
  fprintf(stderr, "twscan: unknown command %s\n", c.c_str());
  return -1;
}

int ParseOptions(int argc, char** argv, Options* o, std::vector<std::string>* commands) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves on to the next argument and returns it, or null at the end of the line, in which case
    // each option that needs a value gives up with 0.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    int64_t n = 0;
    if (a == "--help" || a == "-h") return 0;
    if (a == "--ui") o->ui = true;
    else if (a == "--press") {
      if (!(v = value())) return 0;
      const std::string which = v;
      if (which != "prescan" && which != "scan" && which != "ok" && which != "close") return 0;
      // "--press-after a --press prescan --press scan --press-after b" makes prescan wait for a
      // and scan for b: the first press takes firstAfter over, later ones start without a file,
      // and a following --press-after fills in the last one.
      o->presses.push_back({which, o->presses.empty() ? o->firstAfter : std::string()});
    } else if (a == "--press-after") {
      if (!(v = value())) return 0;
      (o->presses.empty() ? o->firstAfter : o->presses.back().after) = v;
    } else if (a == "--tool") {
      if (!(v = value())) return 0;
      o->tool = v;
      if (!ToolButton(o->tool)) return 0;
    } else if (a == "--tool-after") {
      if (!(v = value())) return 0;
      o->toolAfter = v;
    }
    else if (a == "--interactive") o->interactive = true;
    else if (a == "--batch") o->batch = true;
    else if (a == "--settings-only") o->settingsOnly = true;
    else if (a == "--keep-going") o->keepGoing = true;
    else if (a == "--xfer") {
      if (!(v = value())) return 0;
      o->xfer = v;
      if (o->xfer != "native" && o->xfer != "memory" && o->xfer != "file") return 0;
    } else if (a == "--out") {
      if (!(v = value())) return 0;
      o->out = v;
    } else if (a == "--format") {
      if (!(v = value()) || !ParseFormat(v, &o->fileFormat)) return 0;
    } else if (a == "--pages") {
      if (!(v = value()) || !ParseInt(v, &n) || n < 1 || n > 10000) return 0;
      o->maxPages = int(n);
    } else if (a == "--timeout") {
      if (!(v = value()) || !ParseInt(v, &n) || n < 0 || n > 86400) return 0;
      o->timeoutSeconds = int(n);
    } else if (a == "--source") {
      if (!(v = value())) return 0;
      o->source = v;
    } else if (a == "--app") {
      if (!(v = value())) return 0;
      o->app = v;
    } else if (a == "--dsm") {
      if (!(v = value())) return 0;
      o->dsm = v;
      if (o->dsm != "twaindsm" && o->dsm != "twain_32") return 0;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      // Only arguments beginning with two dashes are refused as unknown options. One dash passes
      // through as a command word, so a negative capability value can be typed as it is.
      return 0;
    } else {
      commands->push_back(a);
    }
  }
  return 1;
}

int Main(int argc, char** argv) {
  Session s;
  std::vector<std::string> args;
  if (!ParseOptions(argc, argv, &s.opt, &args)) {
    fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::string> words = Words(args);
  if (words.empty())
    words = s.opt.xfer.empty() ? std::vector<std::string>{"list"}
                               : std::vector<std::string>{"open", "enable", "scan", "disable",
                                                          "close"};
  // Without the user interface nobody watches the run, so every window is dismissed; with it a
  // person (or a test's own driver) answers the source's boxes, unless the run says it is a batch.
  StartBoxCatcher(s.opt.interactive || (s.opt.ui && !s.opt.batch) ? BoxPolicy::Interactive
                  : s.opt.ui                                      ? BoxPolicy::DismissBoxes
                                                                  : BoxPolicy::DismissAll);
  int failed = 0, usage = 0;
  if (OpenManager(s)) {
    for (size_t i = 0; i < words.size();) {
      int r = RunCommand(s, words, i);
      if (r < 0) {
        usage = 1;
        break;
      }
      if (!r) failed = 1;
      // The user's close skips the remaining words; what is still open is then undone by the
      // cleanup below, whose lines carry cleanup=1. CmdEnable counts a close request as success,
      // so by itself it leaves the exit code at 0.
      if (s.closeRequested && s.sourceOpen) {
        Line(s.closeOk ? "event msg=CLOSEDSOK" : "event msg=CLOSEDSREQ");
        break;
      }
      if (failed && !s.opt.keepGoing) break;
    }
    // Whatever stopped us, the source and the manager are left closed.
    if (s.enabled) CmdDisable(s, true);
    // The order is fixed by TWAIN: disable, close the source, then close the manager. The answers
    // are printed but do not change the exit code.
    if (s.sourceOpen) CmdClose(s, true);
    ToManager(s, DAT_PARENT, MSG_CLOSEDSM, &s.window);
  } else {
    failed = 1;
  }
  // The hook stays in place through the cleanup, since the source may still raise a message box
  // while it is disabled or closed.
  StopBoxCatcher();
  // Destroyed only after the manager is closed, as the window was given to it as the parent.
  if (s.window) DestroyWindow(s.window);
  // A usage error is reported after the cleanup, and its exit code 2 takes precedence over the 1
  // of a failed command.
  if (usage) {
    fputs(kUsage, stderr);
    return 2;
  }
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace hv

int main(int argc, char** argv) { return hv::Main(argc, argv); }
