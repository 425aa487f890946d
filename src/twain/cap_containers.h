// The byte layouts of the four TWAIN containers: what the source writes into the blocks it
// hands out, and the bounds-checked reading of the blocks an application hands in.
// Platform-free: blocks are byte spans, every field little-endian and unaligned.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "twain/capability_tables.h"
#include "twain/twain_types.h"

namespace hv {

// Bytes allocated for each container (the enumeration and array counts include the one-item
// ItemList of the classic declaration).
inline constexpr size_t kOneValueBytes = 6;
inline constexpr size_t kRangeBytes = 22;
inline constexpr size_t kEnumerationHeaderBytes = 14;
inline constexpr size_t kArrayHeaderBytes = 6;

// Size in bytes of one item of a numeric or boolean item type (1, 2 or 4); 0 for TWTY_FRAME,
// the strings and unknown types, which carry no value a capability reads.
size_t ValueItemSize(TW_UINT16 itemType);

size_t EnumerationBytes(TW_UINT16 itemType, TW_UINT32 numItems);  // items + 15
size_t ArrayBytes(TW_UINT16 itemType, TW_UINT32 numItems);        // items + 7

// The writers fill a zeroed block of the size above; a value fills the low-order bytes of its
// field. WriteEnumeration and WriteArray give 0 (and write nothing) when out is too small or
// the item type has no value size.
void WriteOneValue(std::span<uint8_t, kOneValueBytes> out, TW_UINT16 itemType, TW_UINT32 value);
void WriteRange(std::span<uint8_t, kRangeBytes> out, TW_UINT16 itemType, TW_UINT32 minValue,
                TW_UINT32 maxValue, TW_UINT32 step, TW_UINT32 defaultValue,
                TW_UINT32 currentValue);
int WriteEnumeration(std::span<uint8_t> out, const CapEnumeration& e);
int WriteArray(std::span<uint8_t> out, TW_UINT16 itemType, std::span<const TW_UINT32> items);

// One item at p as a 32-bit value: INT8 and INT16 sign-extended, the unsigned types and BOOL
// zero-extended, the 4-byte types as they are.
TW_UINT32 DecodeItem(const uint8_t* p, TW_UINT16 itemType);

// Reader results.
inline constexpr int kReadOk = 1;
inline constexpr int kReadBadBlock = 0;      // the block is shorter than its own fields claim
inline constexpr int kReadBadItemType = -1;  // an item type with no value to read

// The Item of a TW_ONEVALUE block, and its item type when itemType is given.
int ReadOneValue(std::span<const uint8_t> block, TW_UINT32* value, TW_UINT16* itemType = nullptr);

// The item type and item count of a TW_ENUMERATION block, checked against the block: a count
// whose items do not all lie inside the block is kReadBadBlock.
int ReadEnumerationCount(std::span<const uint8_t> block, TW_UINT16* itemType, TW_UINT32* count);
// Item n of a TW_ENUMERATION block whose count ReadEnumerationCount accepted (n < count).
int ReadEnumerationItem(std::span<const uint8_t> block, TW_UINT32 n, TW_UINT32* value);

}  // namespace hv
