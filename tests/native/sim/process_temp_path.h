// A temporary file of this process's own (two runs of the suite at once never share one),
// removed when the test that named it ends, passed or failed, so runs leave nothing in /tmp.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

struct ProcessTempFile {
  std::string path;
  explicit ProcessTempFile(const char* name)
      : path(testing::TempDir() + std::to_string(getpid()) + "_" + name) {}
  ~ProcessTempFile() { std::remove(path.c_str()); }
  ProcessTempFile(const ProcessTempFile&) = delete;
  ProcessTempFile& operator=(const ProcessTempFile&) = delete;
};
