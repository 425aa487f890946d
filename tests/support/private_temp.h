// A temporary folder of the test's own, made the process's TMP and TEMP, so that tests running in
// parallel in one Wine prefix never share settings or temporary files.
#pragma once
#include <string>

namespace hvtest {

struct PrivateTemp {
  std::string dir;  // ends in a backslash
  PrivateTemp();
  ~PrivateTemp();  // removes the files in it and the folder, restores TMP and TEMP
  PrivateTemp(const PrivateTemp&) = delete;
  PrivateTemp& operator=(const PrivateTemp&) = delete;
  std::string Path(const char* name) const { return dir + name; }
};

bool FileExists(const std::string& path);
bool WriteFileBytes(const std::string& path, const void* data, size_t size);
std::string ReadFileBytes(const std::string& path);

}  // namespace hvtest
