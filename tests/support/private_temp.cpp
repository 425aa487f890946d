// Private temporary folders for the Windows tests.
#include "private_temp.h"

#include <windows.h>

#include <cstdio>

namespace hvtest {
namespace {
// Points the process's TMP and TEMP at a newly made folder and puts them back at the end, with
// whole-file helpers beside it. The saved values are shared, so one PrivateTemp must end before
// the next begins.
std::string savedTmp, savedTemp;
int counter = 0;

std::string GetEnv(const char* name) {
  char buf[MAX_PATH];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}
}  // namespace

PrivateTemp::PrivateTemp() {
  savedTmp = GetEnv("TMP");
  savedTemp = GetEnv("TEMP");
  char base[MAX_PATH];
  // GetTempPathA itself reads TMP, so this has to come before the variables change.
  GetTempPathA(sizeof base, base);
  char name[MAX_PATH];
  // The counter keeps two folders made within one tick apart.
  snprintf(name, sizeof name, "%shvt-%lu-%lu-%d\\", base, GetCurrentProcessId(), GetTickCount(),
           ++counter);
  CreateDirectoryA(name, nullptr);
  dir = name;
  SetEnvironmentVariableA("TMP", dir.c_str());
  SetEnvironmentVariableA("TEMP", dir.c_str());
}

PrivateTemp::~PrivateTemp() {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir + fd.cFileName).c_str());
    } while (FindNextFileA(h, &fd));
    // An open search handle would keep the folder from being removed.
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
  // Null deletes the variable, so one that was unset becomes unset again.
  SetEnvironmentVariableA("TMP", savedTmp.empty() ? nullptr : savedTmp.c_str());
  SetEnvironmentVariableA("TEMP", savedTemp.empty() ? nullptr : savedTemp.c_str());
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // Closing comes first, so the file is closed after a short write too, and a failed flush counts
  // as failure.
  return fclose(f) == 0 && ok;
}

std::string ReadFileBytes(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

}  // namespace hvtest
