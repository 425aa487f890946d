// A Win32 file handle closed on every path out of the scope that owns it, and a whole write
// (Win32 code only; the platform-free core never includes this).
#pragma once
#include <windows.h>

#include "common/scan_status.h"

namespace hv {

struct FileHandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) : h(handle) {}
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// One write that took every byte (a short write is a full disk, and says so in the last error).
inline bool WriteAll(HANDLE file, const void* data, DWORD bytes) {
  DWORD written = 0;
  if (!WriteFile(file, data, bytes, &written, nullptr)) return false;
  if (written == bytes) return true;
  SetLastError(ERROR_DISK_FULL);
  return false;
}

// What a failed write (error: its last error) tells the user: that the disk is full, or that
// the write failed.
inline ScanStatus WriteFaultStatus(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? StatusDiskFull
                                                                     : StatusWriteFailed;
}

}  // namespace hv
