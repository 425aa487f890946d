// HVSCANDS-setup.exe under Wine, in a prefix of its own: a silent install that Wine's manager
// lists and scans with, the installed-programs entry, the file properties, a reinstall and an
// uninstall that leave the user's settings alone, and the faults (an unwritable TWAIN folder,
// files removed by hand, the source loaded by an application).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "e2e_support.h"
#include "sim_process.h"

using hve2e::Fields;
using hve2e::RunTwscan;

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\HVSCANDS";

std::string WindowsDir() {
  char win[MAX_PATH];
  UINT n = GetWindowsDirectoryA(win, sizeof win);
  return std::string(win, n < sizeof win ? n : 0);
}
std::string TwainDir() { return WindowsDir() + "\\twain_32"; }
std::string InstallDir() { return TwainDir() + "\\HVSCANDS"; }
std::string InstalledDll() { return InstallDir() + "\\HVSCANDS.ds"; }
std::string Uninstaller() { return InstallDir() + "\\HVSCANDS-uninstall.exe"; }
std::string SetupExe() { return hve2e::BinDir() + "\\HVSCANDS-setup.exe"; }
// Where 64-bit applications' manager finds sources; setup writes it on 64-bit Windows only.
std::string InstallDir64() { return WindowsDir() + "\\twain_64\\HVSCANDS"; }
std::string InstalledDll64() { return InstallDir64() + "\\HVSCANDS.ds"; }

// This test runs in a 64-bit prefix (as a 32-bit process under WoW64) or in a 32-bit one.
bool On64BitWindows() {
  BOOL wow = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

// The machine field of a PE file's header: 0x14c i686, 0x8664 x86-64; 0 when unreadable.
unsigned PeMachine(const std::string& path) {
  std::string b;
  if (!hve2e::ReadWholeFile(path, &b) || b.size() < 0x40) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  const uint32_t pe = p[0x3c] | p[0x3d] << 8 | p[0x3e] << 16 | uint32_t(p[0x3f]) << 24;
  if (pe > b.size() - 6 || memcmp(p + pe, "PE\0\0", 4) != 0) return 0;
  return p[pe + 4] | p[pe + 5] << 8;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Bytes(const std::string& path) {
  std::string b;
  return hve2e::ReadWholeFile(path, &b) ? b : std::string("<missing>");
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

struct Ran {
  int exitCode = -1;  // -1: did not start, or did not end in time
  std::string errText;
};

// Runs a command line and waits until it and every process it started have ended (the
// uninstaller hands its work to a copy of itself and returns at once), inside a job object.
// Its standard error is collected.
Ran RunAndWait(const std::string& commandLine, int timeoutMs = 120000) {
  Ran ran;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return ran;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{job, port};
  SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &link, sizeof link);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  std::string cmd = commandLine;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (started) {
    AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    std::thread reader([&] {
      char buf[4096];
      DWORD got = 0;
      while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got) ran.errText.append(buf, got);
    });
    DWORD deadline = GetTickCount() + DWORD(timeoutMs);
    bool allEnded = false;
    while (!allEnded) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED data = nullptr;
      DWORD left = deadline - GetTickCount();
      if (int(left) <= 0 || !GetQueuedCompletionStatus(port, &message, &key, &data, left)) break;
      allEnded = message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO;
    }
    if (allEnded) {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      ran.exitCode = int(code);
    } else {
      TerminateJobObject(job, 99);
    }
    reader.join();
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  CloseHandle(port);
  CloseHandle(job);
  return ran;
}

Ran RunSetup() { return RunAndWait("\"" + SetupExe() + "\" /S"); }

bool EntryExists() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A value of the entry as its type and bytes; false when the entry or the value is missing.
bool EntryValue(const char* name, DWORD* type, std::string* bytes) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buf[1024];
  DWORD size = sizeof buf;
  LONG rc = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return false;
  bytes->assign(buf, size);
  return true;
}

std::string EntryText(const char* name) {
  DWORD type = 0;
  std::string bytes;
  if (!EntryValue(name, &type, &bytes) || type != REG_SZ) return "<missing>";
  return bytes.substr(0, bytes.find('\0'));
}

DWORD EntryNumber(const char* name) {
  DWORD type = 0, value = 0;
  std::string bytes;
  if (!EntryValue(name, &type, &bytes) || type != REG_DWORD || bytes.size() != sizeof value) return DWORD(-1);
  memcpy(&value, bytes.data(), sizeof value);
  return value;
}

struct VersionFacts {
  DWORD fileMS = 0, fileLS = 0;
  std::string fileVersion, productName;
  WORD language = 0;
};

// The file properties Windows shows: the fixed version and two of the US English strings.
bool ReadVersion(const std::string& path, VersionFacts* v) {
  DWORD ignored = 0, size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (!size) return false;
  std::string block(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len) || len < sizeof *fixed)
    return false;
  v->fileMS = fixed->dwFileVersionMS;
  v->fileLS = fixed->dwFileVersionLS;
  // The strings of the first translation the file lists, as Explorer picks them.
  WORD* translation = nullptr;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len) ||
      len < 2 * sizeof(WORD))
    return false;
  char table[64];
  snprintf(table, sizeof table, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  char* text = nullptr;
  if (VerQueryValueA(block.data(), (table + std::string("FileVersion")).c_str(), reinterpret_cast<void**>(&text), &len))
    v->fileVersion = text;
  if (VerQueryValueA(block.data(), (table + std::string("ProductName")).c_str(), reinterpret_cast<void**>(&text), &len))
    v->productName = text;
  v->language = translation[0];
  return true;
}

// Wine's TWAIN_32.DLL loads only twain_32\sane.ds, so the installed file is also put there.
bool ExposeToWinesManager() {
  return CopyFileA(InstalledDll().c_str(), (TwainDir() + "\\sane.ds").c_str(), FALSE);
}

// A copy of the uninstaller run with _?= works in place and returns its own exit code, the way
// a script waits for it; the copy is removed again.
Ran RunUninstallerCopy() {
  std::string copy = hve2e::TempDir() + "hv-uninstall-copy.exe";
  if (!CopyFileA(Uninstaller().c_str(), copy.c_str(), FALSE)) return {};
  Ran ran = RunAndWait("\"" + copy + "\" /S _?=" + InstallDir());
  DeleteFileA(copy.c_str());
  return ran;
}

class Installer : public testing::Test {
 protected:
  // Every case starts with nothing of ours installed in this prefix of its own.
  void SetUp() override {
    DeleteFileA(InstallDir().c_str());  // a blocker left by the refusal case
    for (const char* name : {"HVSCANDS.ds", "QPLX.CHM", "HVSCANDS-uninstall.exe"})
      DeleteFileA((InstallDir() + "\\" + name).c_str());
    RemoveDirectoryA(InstallDir().c_str());
    DeleteFileA(InstalledDll64().c_str());
    RemoveDirectoryA(InstallDir64().c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    ASSERT_FALSE(Exists(InstallDir()));
    ASSERT_FALSE(Exists(InstallDir64()));
  }
  void TearDown() override { DeleteFileA(InstallDir().c_str()); }
};

// The user's settings, including a key the source does not know, so any rewrite shows.
std::string SettingsText(const hvtest::SimProcess& sim, int resolution) {
  return "[HALDEN VIRKOSA Q72 PCL Scanner]\r\nUseUSB=0\r\nAutoIP=" + std::to_string(sim.addressValue) +
         "\r\nScan Mode=1\r\nPaper Size=2\r\nResolution=" + std::to_string(resolution) +
         "\r\nNoteOfTheUser=kept\r\n";
}

// One native-transfer page: its width, or -1 with the run's output.
int ScanWidth(std::string* out) {
  std::string bmp = hve2e::TempDir() + "hv-installer-scan.bmp";
  DeleteFileA(bmp.c_str());
  hve2e::Run run = RunTwscan("--timeout 60 --xfer native --pages 1 --out \"" + bmp + "\"");
  *out = run.Text();
  auto page = Fields(run.Find("page", "rc=XFERDONE"));
  bool wrote = Exists(bmp);
  DeleteFileA(bmp.c_str());
  if (run.exitCode != 0 || page.empty() || !wrote) return -1;
  return atoi(page["width"].c_str());
}

TEST_F(Installer, SilentInstallScansReinstallKeepsSettingsUninstallRemovesWhatItWrote) {
  hvtest::SimProcess sim;
  ASSERT_TRUE(sim.ready) << "scanner-sim did not start";
  std::string ini = hve2e::TempDir() + "HVSCANDS.INI", map = hve2e::TempDir() + "QC2270.MAP";
  ASSERT_TRUE(WriteBytes(ini, SettingsText(sim, 300)));
  DeleteFileA(map.c_str());

  // Install: the file at its place, the uninstaller, the entry with its fields.
  Ran setup = RunSetup();
  ASSERT_EQ(setup.exitCode, 0) << setup.errText;
  ASSERT_TRUE(Exists(InstalledDll()));
  ASSERT_TRUE(Exists(Uninstaller()));
  // The user's guide beside the data source, where its Help button looks: the build's file.
  std::string guide = Bytes(hve2e::BinDir() + "\\QPLX.CHM");
  ASSERT_EQ(guide.substr(0, 4), "ITSF") << "the build has no help file";
  EXPECT_EQ(Bytes(InstallDir() + "\\QPLX.CHM"), guide);
  EXPECT_EQ(EntryText("DisplayName"), "HALDEN VIRKOSA Q72 PCL TWAIN");
  EXPECT_EQ(EntryText("DisplayVersion"), "1.6");
  EXPECT_EQ(EntryNumber("VersionMajor"), 1u);
  EXPECT_EQ(EntryNumber("VersionMinor"), 6u);
  EXPECT_EQ(EntryText("Publisher"), "HVSCANDS driver project");
  EXPECT_EQ(EntryText("InstallLocation"), InstallDir());
  EXPECT_EQ(EntryText("UninstallString"), "\"" + Uninstaller() + "\"");
  EXPECT_EQ(EntryText("QuietUninstallString"), "\"" + Uninstaller() + "\" /S");
  // The estimate covers at least the data source itself, in KB.
  std::string installed = Bytes(InstalledDll());
  EXPECT_GE(EntryNumber("EstimatedSize"), DWORD(installed.size() / 1024));
  EXPECT_LT(EntryNumber("EstimatedSize"), DWORD(16 * 1024));

  // File properties of the installed source and of setup itself read 1.6.
  for (const std::string& file : {InstalledDll(), SetupExe()}) {
    VersionFacts v;
    ASSERT_TRUE(ReadVersion(file, &v)) << file;
    EXPECT_EQ(v.fileMS, DWORD(0x00010006)) << file;
    EXPECT_EQ(v.fileLS, 0u) << file;
    EXPECT_EQ(v.fileVersion, "1.6") << file;
    EXPECT_EQ(v.productName, "HALDEN VIRKOSA Q72 PCL TWAIN") << file;
    EXPECT_EQ(v.language, 0x0409) << file;
  }

  // Wine's manager lists the installed source with the same version, and it scans.
  ASSERT_TRUE(ExposeToWinesManager());
  hve2e::Run list = RunTwscan("list");
  auto identity = Fields(list.Find("source", "product=\"HALDEN VIRKOSA Q72 PCL TWAIN\""));
  EXPECT_EQ(identity["version"], "1.6") << list.Text();
  std::string out;
  EXPECT_EQ(ScanWidth(&out), 2480) << "A4 at 300 dpi\n" << out;

  // The user changes the settings; something damages the installed file; setup runs again.
  std::string changed = SettingsText(sim, 150);
  ASSERT_TRUE(WriteBytes(ini, changed));
  std::string adjustments(4034, '\x11');
  ASSERT_TRUE(WriteBytes(map, adjustments));
  ASSERT_TRUE(WriteBytes(InstalledDll(), "damaged"));
  ASSERT_TRUE(WriteBytes(InstallDir() + "\\QPLX.CHM", "damaged"));
  setup = RunSetup();
  ASSERT_EQ(setup.exitCode, 0) << setup.errText;
  EXPECT_EQ(Bytes(InstalledDll()), installed) << "the reinstall replaces the files";
  EXPECT_EQ(Bytes(InstallDir() + "\\QPLX.CHM"), guide);
  EXPECT_EQ(Bytes(ini), changed);
  EXPECT_EQ(Bytes(map), adjustments);
  ASSERT_TRUE(ExposeToWinesManager());
  EXPECT_EQ(ScanWidth(&out), 1240) << "the reinstalled source reads the changed settings\n" << out;

  // Silent uninstall the way the entry tells an administrator to; the user's files are put
  // back as written first, whatever the scan made of them, and must come through unchanged.
  ASSERT_TRUE(WriteBytes(ini, changed));
  ASSERT_TRUE(WriteBytes(map, adjustments));
  std::string quiet = EntryText("QuietUninstallString");
  Ran removal = RunAndWait(quiet);
  EXPECT_EQ(removal.exitCode, 0) << removal.errText;
  EXPECT_FALSE(Exists(InstalledDll()));
  EXPECT_FALSE(Exists(InstallDir() + "\\QPLX.CHM"));
  EXPECT_FALSE(Exists(Uninstaller()));
  EXPECT_FALSE(Exists(InstallDir())) << "the folder setup made goes with its files";
  EXPECT_FALSE(EntryExists());
  EXPECT_EQ(Bytes(ini), changed);
  EXPECT_EQ(Bytes(map), adjustments);
}

// One setup for both widths: on 64-bit Windows the 64-bit DLL goes to twain_64 beside the 32-bit
// one in twain_32, under one installed-programs entry, and the uninstaller takes both; on 32-bit
// Windows nothing is written to twain_64.
TEST_F(Installer, BothWidthsOn64BitWindowsOneEntryBothRemoved) {
  Ran setup = RunSetup();
  ASSERT_EQ(setup.exitCode, 0) << setup.errText;
  EXPECT_EQ(PeMachine(InstalledDll()), 0x14cu);
  if (On64BitWindows()) {
    EXPECT_EQ(PeMachine(InstalledDll64()), 0x8664u) << "the 64-bit source in " << InstallDir64();
  } else {
    EXPECT_FALSE(Exists(InstallDir64())) << "32-bit Windows has no twain_64";
  }
  EXPECT_TRUE(EntryExists());
  Ran removal = RunUninstallerCopy();
  EXPECT_EQ(removal.exitCode, 0) << removal.errText;
  EXPECT_FALSE(Exists(InstalledDll()));
  EXPECT_FALSE(Exists(InstalledDll64()));
  EXPECT_FALSE(Exists(InstallDir64())) << "the folder setup made goes with its file";
  EXPECT_FALSE(EntryExists());
}

// Something in the folder's place (here a file of the same name) leaves setup nowhere to write:
// it must say so and stop before it writes or registers anything.
TEST_F(Installer, RefusesWhereTheTwainFolderCannotBeWritten) {
  ASSERT_TRUE(WriteBytes(InstallDir(), "not a folder"));
  Ran setup = RunSetup();
  EXPECT_EQ(setup.exitCode, 2) << setup.errText;
  EXPECT_NE(setup.errText.find("cannot write to the TWAIN folder " + InstallDir()), std::string::npos)
      << setup.errText;
  EXPECT_EQ(Bytes(InstallDir()), "not a folder");
  EXPECT_FALSE(EntryExists());
}

TEST_F(Installer, UninstallAfterFilesRemovedByHandStillRemovesTheEntry) {
  ASSERT_EQ(RunSetup().exitCode, 0);
  ASSERT_TRUE(DeleteFileA(InstalledDll().c_str()));
  Ran removal = RunUninstallerCopy();
  EXPECT_EQ(removal.exitCode, 0) << removal.errText;
  EXPECT_FALSE(EntryExists());
  EXPECT_FALSE(Exists(Uninstaller()));
  EXPECT_FALSE(Exists(InstallDir()));
}

// An application has the source loaded: setup cannot replace it and the uninstaller cannot
// remove it, so both say so and fail, leaving the installation whole for another try.
TEST_F(Installer, SetupAndUninstallWhileTheSourceIsLoadedFailAndKeepEverything) {
  ASSERT_EQ(RunSetup().exitCode, 0);
  HMODULE held = LoadLibraryA(InstalledDll().c_str());
  ASSERT_NE(held, nullptr);
  Ran setup = RunSetup();
  Ran removal = RunUninstallerCopy();
  FreeLibrary(held);
  EXPECT_EQ(setup.exitCode, 2) << setup.errText;
  EXPECT_NE(setup.errText.find("in use"), std::string::npos) << setup.errText;
  EXPECT_EQ(removal.exitCode, 2) << removal.errText;
  EXPECT_NE(removal.errText.find("in use"), std::string::npos) << removal.errText;
  EXPECT_TRUE(Exists(InstalledDll()));
  EXPECT_TRUE(Exists(Uninstaller()));
  EXPECT_TRUE(EntryExists());
  removal = RunUninstallerCopy();
  EXPECT_EQ(removal.exitCode, 0) << removal.errText;
  EXPECT_FALSE(Exists(InstallDir()));
  EXPECT_FALSE(EntryExists());
}

}  // namespace
