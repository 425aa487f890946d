// The one guard of movable global memory (Win32): a block allocated zero-filled and locked
// while its owner holds it, unlocked and freed on every path unless handed on with Release.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace hv {

// Where a block that the application will free comes from, when not from GlobalAlloc: a TWAIN 2
// manager's memory functions. alloc gives a handle (null when none can be had), lock its bytes.
struct BlockAllocator {
  HGLOBAL (*alloc)(size_t size);
  void (*free)(HGLOBAL memory);
  void* (*lock)(HGLOBAL memory);
  void (*unlock)(HGLOBAL memory);
};

struct GlobalBlock {
  HGLOBAL memory = nullptr;
  uint8_t* data = nullptr;
  size_t bytes = 0;
  const BlockAllocator* from = nullptr;  // null: GlobalAlloc and its kin

  GlobalBlock() = default;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() { Free(); }

  // A new zero-filled block of `size` bytes, locked, from `allocator` (null: GlobalAlloc);
  // false, with nothing held, when it cannot be had.
  bool Alloc(size_t size, const BlockAllocator* allocator = nullptr) {
    Free();
    from = allocator;
    memory = from ? from->alloc(size) : GlobalAlloc(GHND, size);
    if (memory) data = static_cast<uint8_t*>(from ? from->lock(memory) : GlobalLock(memory));
    if (!data) {
      Free();
      return false;
    }
    // A manager need not zero what it allocates.
    if (from) memset(data, 0, size);
    bytes = size;
    return true;
  }
  // Unlocks the block and gives it to its new owner (the application, a capability's container).
  HGLOBAL Release() {
    if (data) {
      if (from) from->unlock(memory);
      else GlobalUnlock(memory);
    }
    HGLOBAL handed = memory;
    memory = nullptr;
    data = nullptr;
    bytes = 0;
    return handed;
  }
  // Gives the block up still locked, to a record that unlocks and frees it itself.
  void Disown() {
    from = nullptr;
    memory = nullptr;
    data = nullptr;
    bytes = 0;
  }
  void Free() {
    const BlockAllocator* allocator = from;
    from = nullptr;
    if (HGLOBAL m = Release()) {
      if (allocator) allocator->free(m);
      else GlobalFree(m);
    }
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
