// A temporary path of this process's own: two runs of the suite at once never share a file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string ProcessTempPath(const char* name) {
  return testing::TempDir() + std::to_string(getpid()) + "_" + name;
}
