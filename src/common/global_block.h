// The one guard of movable global memory (Win32): a block allocated zero-filled and locked
// while its owner holds it, unlocked and freed on every path unless handed on with Release.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace hv {

struct GlobalBlock {
  HGLOBAL memory = nullptr;
  uint8_t* data = nullptr;
  size_t bytes = 0;

  GlobalBlock() = default;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() { Free(); }

  // A new block of `size` bytes, locked; false, with nothing held, when it cannot be had.
  bool Alloc(size_t size) {
    Free();
    memory = GlobalAlloc(GHND, size);
    if (memory) data = static_cast<uint8_t*>(GlobalLock(memory));
    if (!data) {
      Free();
      return false;
    }
    bytes = size;
    return true;
  }
  // Unlocks the block and gives it to its new owner (the application, a capability's container).
  HGLOBAL Release() {
    if (data) GlobalUnlock(memory);
    HGLOBAL handed = memory;
    memory = nullptr;
    data = nullptr;
    bytes = 0;
    return handed;
  }
  // Gives the block up still locked, to a record that unlocks and frees it itself.
  void Disown() {
    memory = nullptr;
    data = nullptr;
    bytes = 0;
  }
  void Free() {
    if (HGLOBAL m = Release()) GlobalFree(m);
  }
  std::span<uint8_t> Span() const { return {data, bytes}; }
};

// A lock on a block that someone else owns, for one scope.
struct GlobalLockScope {
  HGLOBAL memory;
  uint8_t* data;
  explicit GlobalLockScope(HGLOBAL m) : memory(m), data(m ? static_cast<uint8_t*>(GlobalLock(m)) : nullptr) {}
  ~GlobalLockScope() {
    if (data) GlobalUnlock(memory);
  }
  size_t Size() const { return memory ? GlobalSize(memory) : 0; }
  GlobalLockScope(const GlobalLockScope&) = delete;
  GlobalLockScope& operator=(const GlobalLockScope&) = delete;
};

}  // namespace hv
