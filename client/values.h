// twscan's platform-free text side: parsing command-line values into TWAIN items and containers,
// and printing what a source hands back as the key=value fields of one output line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/twain_names.h"

namespace hv {

// Text in double quotes with ", \ and control bytes escaped; reads at most maxLen bytes, so an
// unterminated fixed-size field never reads past its end.
std::string Quote(const char* text, size_t maxLen = 4096);
std::string FormatFix32(TW_FIX32 v);
// The 32-bit form of a FIX32 (Whole high, Frac low), as the standard's examples give it.
int32_t Fix32Raw(TW_FIX32 v);
// "8.5", "-0.25"; rounded to the nearest 1/65536 the way the standard converts. 1 ok, 0 not.
int ParseFix32(const char* text, TW_FIX32* out);
// Decimal or 0x hexadecimal, whole text. 1 ok, 0 not.
int ParseInt(const char* text, int64_t* out);

const CapInfo* FindCapability(const char* nameOrNumber, CapInfo* scratch);
std::string CapabilityName(TW_UINT16 id);
int ItemTypeByName(const char* name);  // -1 when unknown
std::string ItemTypeName(TW_UINT16 type);
uint32_t ItemSize(TW_UINT16 type);  // 0 for a type outside the standard
std::string ReturnName(TW_UINT16 rc);
std::string ConditionName(TW_UINT16 cc);

// A value for MSG_SET as the command line gives it:
//   VALUE | TYPE:VALUE | enum:[TYPE:]V1,V2,... | array:[TYPE:]V1,V2,...
// Frames are L/T/R/B in one item (slashes, because commas separate items).
struct CapValue {
  TW_UINT16 conType = TWON_ONEVALUE;
  TW_UINT16 itemType = TWTY_UINT16;
  uint32_t count = 0;
  std::vector<uint8_t> items;  // count items, each ItemSize(itemType) bytes, little-endian
};
// 1 ok; 0 with *error set.
int ParseCapValue(const char* text, TW_UINT16 defaultType, CapValue* out, std::string* error);
// The container as the source reads it (layouts of the standard, ItemList[1] included).
std::vector<uint8_t> BuildContainer(const CapValue& v);
// " con=enum type=uint16 count=3 current=1 default=0 items=0,1,2" for a container block of
// `block.size()` bytes; never reads outside it (a count that the block cannot hold is cut and
// reported as truncated=1).
std::string FormatContainer(TW_UINT16 conType, std::span<const uint8_t> block, TW_UINT16 capId);
std::string FormatItem(TW_UINT16 type, std::span<const uint8_t> item);

// "L,T,R,B" in the current unit. 1 ok, 0 not.
int ParseFrame(const char* text, TW_FRAME* out);
std::string FormatFrame(const TW_FRAME& f);

// A file name for page n: the first "%d" becomes n; without one, pages after the first get
// "-n" before the extension.
std::string PageFileName(const std::string& pattern, int page);

}  // namespace hv
