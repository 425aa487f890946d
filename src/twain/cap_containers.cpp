// Container layouts: writers for the source's blocks, bounds-checked readers for the
// application's.
#include "twain/cap_containers.h"

#include <cstring>

#include "common/bytes.h"

namespace hv {

namespace {

// Expects a size of 1, 2 or 4. Anything else falls through to a four-byte store, so both callers
// turn away size 0 before they get here.
void StoreItem(uint8_t* p, size_t size, TW_UINT32 value) {
  if (size == 1) p[0] = uint8_t(value);
  else if (size == 2) StoreLe16(p, uint16_t(value));
  else StoreLe32(p, value);
}

// The 32-bit field of a TW_ONEVALUE or TW_RANGE: only the item's own low-order bytes are set.
TW_UINT32 FieldValue(TW_UINT16 itemType, TW_UINT32 value) {
  // A sign-extended TWTY_INT16 of -1 comes in as 0xFFFFFFFF and goes out as 0x0000FFFF, leaving
  // the field's upper two bytes zero. A type without a value size passes through unmasked.
  size_t size = ValueItemSize(itemType);
  if (size == 1) return value & 0xFF;
  if (size == 2) return value & 0xFFFF;
  return value;
}

}  // namespace

size_t ValueItemSize(TW_UINT16 itemType) {
  switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    default: return 0;
  }
}

// Three TWTY_UINT16 items need 2 * 3 + 14 + 1 = 21 bytes. A type without a value size gives 15
// whatever the count, so the result alone doesn't show that the type is usable.
size_t EnumerationBytes(TW_UINT16 itemType, TW_UINT32 numItems) {
  return ValueItemSize(itemType) * size_t(numItems) + kEnumerationHeaderBytes + 1;
}

size_t ArrayBytes(TW_UINT16 itemType, TW_UINT32 numItems) {
  return ValueItemSize(itemType) * size_t(numItems) + kArrayHeaderBytes + 1;
}

void WriteOneValue(std::span<uint8_t, kOneValueBytes> out, TW_UINT16 itemType, TW_UINT32 value) {
  StoreLe16(&out[0], itemType);
  StoreLe32(&out[2], FieldValue(itemType, value));
}

void WriteRange(std::span<uint8_t, kRangeBytes> out, TW_UINT16 itemType, TW_UINT32 minValue,
                TW_UINT32 maxValue, TW_UINT32 step, TW_UINT32 defaultValue,
                TW_UINT32 currentValue) {
  StoreLe16(&out[0], itemType);
  const TW_UINT32 fields[5] = {minValue, maxValue, step, defaultValue, currentValue};
  // The five fields follow the two-byte type without padding, at offsets 2, 6, 10, 14 and 18, and
  // the last ends at byte 22, which is kRangeBytes.
  for (size_t k = 0; k < 5; ++k) StoreLe32(&out[2 + 4 * k], FieldValue(itemType, fields[k]));
}

int WriteEnumeration(std::span<uint8_t> out, const CapEnumeration& e) {
  size_t size = ValueItemSize(e.itemType);
  // All checks come before the first store, so a refusal leaves the block untouched. The item
  // limit also bounds the reads of e.items in the loop below.
  if (size == 0 || e.numItems > kCapEnumMaxItems ||
      out.size() < EnumerationBytes(e.itemType, e.numItems))
    return 0;
  StoreLe16(&out[0], e.itemType);
  StoreLe32(&out[2], e.numItems);
  StoreLe32(&out[6], e.currentIndex);
  StoreLe32(&out[10], e.defaultIndex);
  for (TW_UINT32 k = 0; k < e.numItems; ++k)
    StoreItem(&out[kEnumerationHeaderBytes + k * size], size, e.items[k]);
  return 1;
}

int WriteArray(std::span<uint8_t> out, TW_UINT16 itemType, std::span<const TW_UINT32> items) {
  size_t size = ValueItemSize(itemType);
  // The count is compared at full width first, because the cast to TW_UINT32 would cut a larger
  // one down to a small size that might fit.
  if (size == 0 || items.size() > 0xFFFFFFFFu ||
      out.size() < ArrayBytes(itemType, TW_UINT32(items.size())))
    return 0;
  StoreLe16(&out[0], itemType);
  StoreLe32(&out[2], TW_UINT32(items.size()));
  for (size_t k = 0; k < items.size(); ++k)
    StoreItem(&out[kArrayHeaderBytes + k * size], size, items[k]);
  return 1;
}

// Does no bounds check: the caller must have ValueItemSize(itemType) bytes at p, or four for a
// type not listed here.
TW_UINT32 DecodeItem(const uint8_t* p, TW_UINT16 itemType) {
  switch (itemType) {
    case TWTY_INT8: return TW_UINT32(int32_t(int8_t(p[0])));
    case TWTY_UINT8: return p[0];
    case TWTY_INT16: return TW_UINT32(int32_t(int16_t(LoadLe16(p))));
    case TWTY_UINT16:
    case TWTY_BOOL: return LoadLe16(p);
    default: return LoadLe32(p);
  }
}

int ReadOneValue(std::span<const uint8_t> block, TW_UINT32* value, TW_UINT16* itemType) {
  if (block.size() < 2) return kReadBadBlock;
  TW_UINT16 type = LoadLe16(block.data());
  size_t size = ValueItemSize(type);
  if (size == 0) return kReadBadItemType;
  // Only the item's own bytes are required, so a four-byte block holding a TWTY_UINT16 is accepted
  // although WriteOneValue fills six.
  if (block.size() < 2 + size) return kReadBadBlock;
  *value = DecodeItem(block.data() + 2, type);
  if (itemType) *itemType = type;
  return kReadOk;
}

int ReadEnumerationCount(std::span<const uint8_t> block, TW_UINT16* itemType, TW_UINT32* count) {
  if (block.size() < kEnumerationHeaderBytes) return kReadBadBlock;
  TW_UINT16 type = LoadLe16(block.data());
  size_t size = ValueItemSize(type);
  if (size == 0) return kReadBadItemType;
  TW_UINT32 n = LoadLe32(block.data() + 2);
  // In 64 bits, so that no count can wrap the product back inside the block.
  if (uint64_t(n) * size > uint64_t(block.size() - kEnumerationHeaderBytes)) return kReadBadBlock;
  *itemType = type;
  *count = n;
  return kReadOk;
}

int ReadEnumerationItem(std::span<const uint8_t> block, TW_UINT32 n, TW_UINT32* value) {
  TW_UINT16 type = 0;
  TW_UINT32 count = 0;
  if (int r = ReadEnumerationCount(block, &type, &count); r != kReadOk) return r;
  // The count has just been checked against the block, so an index below it also lies inside: item
  // 2 of a TWTY_UINT16 list starts at 14 + 2 * 2 = 18.
  if (n >= count) return kReadBadBlock;
  *value = DecodeItem(block.data() + kEnumerationHeaderBytes + size_t(n) * ValueItemSize(type),
                      type);
  return kReadOk;
}

}  // namespace hv
