// Installing sources and running twscan.exe for the end-to-end tests.
#include "e2e_support.h"

#include <windows.h>

#include <cstdio>
#include <thread>

namespace hve2e {

// Runs a child program with its output captured through a pipe, kills it when it outlasts its
// limit, and splits the text into lines that Find searches and Fields breaks into values.
// RunTwscan goes through RunProgram with a path built from BinDir. InstallSource has to come
// before a run that is meant to load the copied source. Calls share no variables: each run hands
// back its own Run.
std::string BinDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

bool InstallSource(const std::string& dll) {
  char win[MAX_PATH];
  UINT n = GetWindowsDirectoryA(win, sizeof win);
  if (n == 0 || n >= sizeof win) return false;
  std::string twain = std::string(win) + "\\twain_32";
  // The results are not checked because a folder left by an earlier run also makes these calls
  // fail; the copies below decide success, and they overwrite older files.
  CreateDirectoryA(twain.c_str(), nullptr);
  CreateDirectoryA((twain + "\\HVSCANDS").c_str(), nullptr);
  return CopyFileA(dll.c_str(), (twain + "\\HVSCANDS\\HVSCANDS.ds").c_str(), FALSE) &&
         CopyFileA(dll.c_str(), (twain + "\\sane.ds").c_str(), FALSE);
}

std::string TempDir() {
  char buf[MAX_PATH];
  DWORD n = GetTempPathA(sizeof buf, buf);
  return std::string(buf, n);
}

std::string Run::Find(const std::string& word, const std::string& has) const {
  // The word must end at a space or at the line's end, so "page" finds "page 1" but not "pages 3".
  for (const std::string& l : lines)
    if (l.compare(0, word.size(), word) == 0 && (l.size() == word.size() || l[word.size()] == ' ') &&
        (has.empty() || l.find(has) != std::string::npos))
      return l;
  return "";
}

std::string Run::Text() const {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

Run RunTwscan(const std::string& args, int timeoutMs) { return RunProgram(BinDir() + "\\twscan.exe", args, timeoutMs); }

Run RunProgram(const std::string& exe, const std::string& args, int timeoutMs) {
  Run run;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  // A failed pipe or a failed start returns the Run as built: exit code -1 and no lines.
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string cmd = "\"" + exe + "\" " + args;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &si, &pi);
  // Our copy of the write end has to go before reading starts, or ReadFile would never see the end
  // of the pipe and the join would hang.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return run;
  }
  // Read on a thread of the pipe's own, so a child that writes much never blocks on us while we
  // wait for it to end.
  std::string text;
  std::thread reader([&] {
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got) text.append(buf, got);
  });
  if (WaitForSingleObject(pi.hProcess, DWORD(timeoutMs)) != WAIT_OBJECT_0) {
    // A killed child keeps exit code -1, not 99, and what it wrote until then is still returned.
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
  } else {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    run.exitCode = int(code);
  }
  // The pipe ends when the last holder of its write end (the child, or a process it started)
  // is gone.
  reader.join();
  CloseHandle(readEnd);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  std::string line;
  for (char c : text) {
    // Dropping the carriage return makes both line endings equal; "a\r\n\nb" gives "a", "" and
    // "b", the last without a newline.
    if (c == '\r') continue;
    if (c == '\n') {
      run.lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) run.lines.push_back(line);
  return run;
}

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t eq = line.find('=', i), sp = line.find(' ', i);
    if (eq == std::string::npos || (sp != std::string::npos && sp < eq)) {
      i = sp == std::string::npos ? line.size() : sp;  // a bare word (the command)
      continue;
    }
    std::string key = line.substr(i, eq - i), value;
    i = eq + 1;
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ') value += line[i++];
    }
    // A repeated key keeps its last value.
    f[key] = value;
  }
  return f;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // Cleared only once the file is open, so a failed open leaves the caller's bytes as they were.
  bytes->clear();
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  fclose(f);
  return true;
}

}  // namespace hve2e
