// Starts and ends a native scanner-sim from a Windows test under Wine. Wine runs a Linux
// program given to CreateProcess directly, but its process handle can neither be waited on nor
// terminated, so the simulator's life is followed through its ready file (present while it
// serves) and it is ended by running /bin/kill.
#include "sim_process.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "settings/scan_settings.h"

namespace hvtest {
namespace {

// Launches a native simulator, polls files in a private folder to see how it is doing, and lets
// tests read its log, signal it and probe it. The constructor picks the folder and address, builds
// the command line and waits for a process id in the ready file; the other methods rest on the id,
// paths and address it stores. The folder has two spellings: this code opens the Windows path,
// while the simulator is handed the Unix one. Waits count only the time slept, so a slow machine
// can stretch them past their nominal limits.
constexpr int kDefaultLifetimeSeconds = 120;
constexpr int kReadyTimeoutMs = 15000;
constexpr int kAddressAttempts = 25;

int folderCounter = 0;

// The first call seeds the state from the performance counter, process id and tick count, so test
// processes started together draw different folder names and addresses.
uint64_t NextRandom() {
  static uint64_t state = 0;
  if (!state) {
    LARGE_INTEGER qpc;
    QueryPerformanceCounter(&qpc);
    state = uint64_t(qpc.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount();
  }
  // splitmix64
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string GetEnv(const char* name) {
  char buf[4096];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  // On success `n` excludes the terminator; for a value too long it is the size needed. Unset,
  // empty and overlong values therefore all come back as an empty string.
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

bool IsDirectory(const char* path) {
  DWORD a = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, so a missing path would pass the directory test if
  // it were not ruled out first.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}


// A new private folder: under /tmp (drive Z: is the Unix root) when that is reachable, else
// under the Windows temporary directory.
bool MakePrivateFolder(std::string* dir, std::string* unixDir) {
  char name[96];
  snprintf(name, sizeof name, "hvsim-%lu-%d-%08x", GetCurrentProcessId(), ++folderCounter,
           unsigned(NextRandom()));
  if (IsDirectory("Z:\\tmp")) {
    *dir = std::string("Z:\\tmp\\") + name + "\\";
    *unixDir = std::string("/tmp/") + name + "/";
    // Creation fails when the name already exists, so success means the folder is this object's
    // own. A failure here falls through to the temporary directory.
    if (CreateDirectoryA(dir->c_str(), nullptr)) return true;
  }
  char base[MAX_PATH];
  if (!GetTempPathA(sizeof base, base)) return false;
  *dir = std::string(base) + name + "\\";
  if (!CreateDirectoryA(dir->c_str(), nullptr)) return false;
  *unixDir = UnixPathOf(*dir);
  if (unixDir->empty()) return false;
  // Callers append file names directly, so both spellings must end in their separator.
  if (unixDir->back() != '/') *unixDir += '/';
  return true;
}

// An empty argument becomes a pair of quotes, so it still counts as an argument; a b"c becomes "a
// b\"c".
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A missing file and an empty one both give an empty string, which lets callers poll for a file
// that has yet to appear.
std::string ReadWholeFile(const std::string& path) {
  std::string out;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
  CloseHandle(h);
  return out;
}

void RemoveFolder(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // The entries "." and ".." carry the directory attribute and are skipped here. The files
      // must go first because RemoveDirectoryA takes only an empty folder.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir + fd.cFileName).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

}  // namespace

std::string UnixPathOf(const std::string& windowsPath) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  // Looked up at run time because only Wine's kernel32 exports this function; elsewhere the lookup
  // gives null and the result is empty.
  auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  wchar_t wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH)) return {};
  char* unix = toUnix(wide);
  if (!unix) return {};
  std::string out = unix;
  // The returned string was allocated on the process heap, so it is copied and then freed here.
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

bool RunUnixCommand(const std::string& commandLine) {
  // CreateProcessA wants a command line it may write to, hence the copy.
  std::string cmd = commandLine;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Wine starts a Linux program without a process or thread object and fills `pi` from locals
  // it never set: its handles are whatever lay in the stack, often a live handle of this
  // process. So they are never closed, and CREATE_SUSPENDED keeps Wine from resuming the
  // "thread" (a Linux program cannot be held suspended; it starts all the same).
  return CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                        &pi) != FALSE;
}

// Failures are printed and leave `ready` false rather than throwing, so a test must check `ready`
// before relying on the simulator.
SimProcess::SimProcess(const std::vector<std::string>& options) {
  std::string sim = GetEnv("HV_SCANNER_SIM_OVERRIDE");
  if (sim.empty()) sim = GetEnv("HV_SCANNER_SIM");
  if (sim.empty()) {
    fprintf(stderr, "SimProcess: neither HV_SCANNER_SIM_OVERRIDE nor HV_SCANNER_SIM is set\n");
    return;
  }
  if (!MakePrivateFolder(&dir, &unixDir)) {
    fprintf(stderr, "SimProcess: cannot make a private folder\n");
    return;
  }
  logPath = dir + "sim.log";

  bool discovery = false, lifetimeGiven = false;
  std::string fixedListen, extra;
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i] == "--discovery") {
      discovery = true;
      continue;
    }
    if (options[i] == "--listen" && i + 1 < options.size()) {
      fixedListen = options[++i];
      continue;
    }
    // Only the flag is noted; its value is appended on the next pass. {"--lifetime", "30"} leaves
    // `extra` as " --lifetime 30" and suppresses the default.
    if (options[i] == "--lifetime") lifetimeGiven = true;
    extra += " " + Quote(options[i]);
  }

  for (int attempt = 0; attempt < kAddressAttempts; ++attempt) {
    std::string listen;
    if (!fixedListen.empty()) {
      listen = fixedListen;
      address = listen.substr(0, listen.find(':'));
    } else {
      uint64_t r = NextRandom();
      // The second and last octets stay within 1..254 and the third within 0..255. For r =
      // 0x030201 this gives b = 18, c = 2, d = 4, so 127.18.2.4.
      unsigned b = 1 + unsigned(r % 254), c = unsigned((r >> 8) % 256), d = 1 + unsigned((r >> 16) % 254);
      char text[32];
      snprintf(text, sizeof text, "127.%u.%u.%u", b, c, d);
      address = text;
      listen = address + ":4567";
    }
    unsigned a[4] = {};
    if (sscanf(address.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) == 4)
      addressValue = (a[0] << 24) | (a[1] << 16) | (a[2] << 8) | a[3];

    std::string readyPath = dir + "ready";
    // Text left by an earlier attempt would otherwise be taken for this one's answer.
    DeleteFileA(readyPath.c_str());
    std::string cmd = Quote(sim) + " --listen " + listen + " --ready-file " + Quote(unixDir + "ready") +
                      " --log " + Quote(unixDir + "sim.log");
    if (!discovery) cmd += " --no-discovery";
    if (!lifetimeGiven) cmd += " --lifetime " + std::to_string(kDefaultLifetimeSeconds);
    cmd += extra;
    if (!RunUnixCommand(cmd)) {
      fprintf(stderr, "SimProcess: cannot start %s (error %lu)\n", sim.c_str(), GetLastError());
      return;
    }
    std::string text;
    for (int waited = 0; waited < kReadyTimeoutMs; waited += 5) {
      text = ReadWholeFile(readyPath);
      // The newline marks a complete answer; stopping earlier could read "12" out of "1234" and
      // later signal the wrong process.
      if (!text.empty() && text.back() == '\n') break;
      Sleep(5);
    }
    // A leading digit means a process id; other text is the simulator's failure message.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      pid = atoi(text.c_str());
      ready = pid > 0;
      return;
    }
    DeleteFileA(readyPath.c_str());
    if (text.empty()) {
      fprintf(stderr, "SimProcess: %s did not become ready (a simulator without --ready-file? rebuild the native preset)\n", cmd.c_str());
      return;
    }
    // "failed: ..." — most likely the address is taken; another address is tried.
    if (!fixedListen.empty()) {
      fprintf(stderr, "SimProcess: %s", text.c_str());
      return;
    }
  }
  fprintf(stderr, "SimProcess: no free loopback address found\n");
}

void SimProcess::Stop() {
  if (pid > 0) {
    std::string readyPath = dir + "ready";
    RunUnixCommand("/bin/kill -TERM " + std::to_string(pid));
    int waited = 0;
    // The ready file's disappearance is the sign that the simulator has ended.
    for (; waited < 5000 && GetFileAttributesA(readyPath.c_str()) != INVALID_FILE_ATTRIBUTES; waited += 5)
      Sleep(5);
    if (waited >= 5000) {
      // SIGKILL cannot be caught, so the simulator gets no chance to remove its ready file; a
      // fixed pause replaces the polling.
      RunUnixCommand("/bin/kill -KILL " + std::to_string(pid));
      Sleep(100);
    }
    pid = 0;
  }
  ready = false;
}

SimProcess::~SimProcess() {
  // The simulator must end before its folder is emptied, since its log and ready file live there.
  Stop();
  if (!dir.empty()) RemoveFolder(dir);
}

std::string SimProcess::LogText() const { return logPath.empty() ? std::string() : ReadWholeFile(logPath); }

// For "A 01\r\n# note\nB 0" the result is just "A 01": the note is dropped and the unfinished last
// line waits for a later call.
std::vector<std::string> SimProcess::LogLines() const {
  std::vector<std::string> lines;
  std::string text = LogText();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // a line still being written
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.compare(0, 2, "# ") != 0) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// On a time-out this returns the lines there are, so callers must check the size; it can also
// return more than `count`.
std::vector<std::string> SimProcess::WaitLogLines(size_t count, int timeoutMs) const {
  std::vector<std::string> lines = LogLines();
  for (int waited = 0; lines.size() < count && waited < timeoutMs; waited += 10) {
    Sleep(10);
    lines = LogLines();
  }
  return lines;
}

bool SimProcess::WaitForText(const std::string& text, int timeoutMs) const {
  for (int waited = 0;; waited += 10) {
    if (LogText().find(text) != std::string::npos) return true;
    // Tested after the search, so even a zero time-out gets one look at the log.
    if (waited >= timeoutMs) return false;
    Sleep(10);
  }
}

bool SimProcess::WaitIdle(int timeoutMs) const {
  auto count = [](const std::string& text, const char* what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  // Three connects, two disconnects and one busy refusal balance as 3 = 2 + 1. A log with no
  // connection yet also balances, 0 = 0, and returns true at once.
  for (int waited = 0;; waited += 10) {
    std::string text = LogText();
    // A connection turned away with the busy greeting is closed as it is logged.
    if (count(text, "# connect #") == count(text, "# disconnect #") + count(text, "busy greeting, closed"))
      return true;
    if (waited >= timeoutMs) return false;
    Sleep(10);
  }
}

void SimProcess::Signal(const char* name) const {
  if (pid <= 0) return;
  auto presses = [this] {
    std::string text = LogText();
    size_t n = 0;
    for (size_t p = text.find("# Start key pressed"); p != std::string::npos; p = text.find("# Start key pressed", p + 1))
      ++n;
    return n;
  };
  bool startKey = strcmp(name, "USR1") == 0 || strcmp(name, "SIGUSR1") == 0;
  // Counted before the signal goes out, so that a quickly logged press is not missed; earlier
  // presses stay in the log, so only a changed count proves a new one.
  size_t before = startKey ? presses() : 0;
  RunUnixCommand(std::string("/bin/kill -") + name + " " + std::to_string(pid));
  if (!startKey) return;
  for (int waited = 0; waited < 5000 && presses() == before; waited += 5) Sleep(5);
}

int SimProcess::GreetingOfAnotherClient() const {
  WSADATA data;
  // Each successful WSAStartup is paired with the WSACleanup below, so Winsock use elsewhere in
  // the process keeps its own reference.
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  int result = -1;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) {
    DWORD timeout = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(4567);
    a.sin_addr.s_addr = htonl(addressValue);
    char hello[3];
    int got = 0;
    if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      // TCP may deliver the greeting in pieces, say 1 byte and then 2, so reading goes on until 3
      // have come; a close (0) or an error or time-out (negative) ends it.
      for (int r = 1; got < 3 && r > 0; got += r > 0 ? r : 0) r = recv(s, hello + got, 3 - got, 0);
    }
    if (got == 3 && hello[0] == 4 && hello[1] == 0) result = hello[2];
    closesocket(s);
  }
  WSACleanup();
  return result;
}

// Writes the process-wide settings and does not restore them, so they go on naming this address
// after `sim` is gone.
void UseSimulator(const SimProcess& sim) {
  hv::gSettings.useUsb = 0;
  hv::gSettings.autoIp = sim.addressValue;
}

}  // namespace hvtest
