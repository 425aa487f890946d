// Containers an application hands the source are arbitrary bytes: the readers must stay
// inside the block whatever the header claims, and agree with each other on what it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "twain/cap_containers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the block is one past a heap allocation.
  uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  for (size_t i = 0; i < size; ++i) copy[i] = data[i];
  std::span<const uint8_t> block(copy, size);

  hv::TW_UINT32 value = 0;
  hv::ReadOneValue(block, &value);

  hv::TW_UINT16 itemType = 0;
  hv::TW_UINT32 count = 0;
  if (hv::ReadEnumerationCount(block, &itemType, &count) == hv::kReadOk) {
    // A count the block cannot hold must have been refused.
    if (hv::EnumerationBytes(itemType, count) - 1 > size) abort();
    for (hv::TW_UINT32 n = 0; n < count && n < 4096; ++n)
      if (hv::ReadEnumerationItem(block, n, &value) != hv::kReadOk) abort();
  }
  hv::ReadEnumerationItem(block, 0xFFFFFFFFu, &value);
  free(copy);
  return 0;
}
