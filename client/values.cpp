// Parsing and printing of TWAIN items and containers for twscan's command line and output.
#include "client/values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/bytes.h"

namespace hv {

// Wraps the text in quotes and escapes as it goes; a null pointer gives an empty pair of quotes.
// The loop tests maxLen before it reads text[i], and that order is what lets a fixed-size field
// without a terminator be passed in.
std::string Quote(const char* text, size_t maxLen) {
  std::string out = "\"";
  for (size_t i = 0; text && i < maxLen && text[i]; ++i) {
    // Unsigned, so that bytes from 0x80 up compare as large values and pass through unchanged; as
    // a negative char they would fall under the 0x20 test and be escaped.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

int32_t Fix32Raw(TW_FIX32 v) {
  // Whole goes through uint16_t first, or a negative value would sign-extend and overwrite the
  // result's upper bits before the shift. For -0.25, Whole is -1 and Frac is 0xC000, giving
  // 0xFFFFC000, which is -16384, or -0.25 * 65536.
  return int32_t((uint32_t(uint16_t(v.Whole)) << 16) | v.Frac);
}

std::string FormatFix32(TW_FIX32 v) {
  double d = double(Fix32Raw(v)) / 65536.0;
  char buf[32];
  // Four decimals hide the binary rounding: 8.28 is stored as 542638/65536, about 8.279999, and
  // still prints as 8.28. The fixed decimals also guarantee a point in the text, which stops the
  // zero-stripping loop before it reaches the zeros of 300.
  snprintf(buf, sizeof buf, "%.4f", d);
  // Trailing zeros say nothing: 300.0000 prints as 300, 8.2800 as 8.28.
  char* end = buf + strlen(buf);
  while (end > buf && end[-1] == '0') *--end = 0;
  if (end > buf && end[-1] == '.') *--end = 0;
  // A tiny negative such as -1/65536 rounds to -0.0000 and is stripped down to -0, so the sign is
  // dropped here.
  if (strcmp(buf, "-0") == 0) return "0";
  return buf;
}

int ParseFix32(const char* text, TW_FIX32* out) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  double d = strtod(text, &end);
  // The whole text must be consumed, so 8.5in is refused. strtod also accepts inf and nan, which
  // isfinite rejects, and the bounds are those of a signed 16-bit whole part.
  if (!end || *end || !std::isfinite(d) || d < -32768.0 || d >= 32768.0) return 0;
  // The standard's conversion: scale, round half away from zero, split into the two halves.
  double scaled = d * 65536.0 + (d < 0 ? -0.5 : 0.5);
  int32_t n = int32_t(scaled);
  // The shift rounds down, so Frac is always a positive addition to Whole: -0.25 scales to -16384,
  // which splits into Whole -1 and Frac 49152, that is -1 + 0.75.
  out->Whole = TW_INT16(n >> 16);
  out->Frac = TW_UINT16(n & 0xFFFF);
  return 1;
}

int ParseInt(const char* text, int64_t* out) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  // Base 0 picks the radix from the prefix, so 0x10 gives 16. Input beyond 64 bits comes back
  // clamped to the int64_t limits, which the narrower range checks in FindCapability and ParseItem
  // still refuse.
  long long v = strtoll(text, &end, 0);
  if (!end || *end) return 0;
  *out = v;
  return 1;
}

// Tries the name without regard to case, then the number. The result points either into
// kCapabilities or at the caller's scratch, so scratch must live as long as the result is used.
// scratch is written only for an id missing from the table, and its name is then null.
// nameOrNumber must not be null, since strcasecmp sees it first.
const CapInfo* FindCapability(const char* nameOrNumber, CapInfo* scratch) {
  for (const CapInfo& c : kCapabilities)
    if (strcasecmp(c.name, nameOrNumber) == 0) return &c;
  int64_t id = 0;
  if (!ParseInt(nameOrNumber, &id) || id < 0 || id > 0xFFFF) return nullptr;
  for (const CapInfo& c : kCapabilities)
    if (c.id == id) return &c;
  // A capability twscan has no name for (a custom one, say) is still asked; its items are sent
  // as unsigned 16-bit values unless the value names a type.
  *scratch = {nullptr, TW_UINT16(id), TWTY_UINT16};
  return scratch;
}

std::string CapabilityName(TW_UINT16 id) {
  for (const CapInfo& c : kCapabilities)
    if (c.id == id) return c.name;
  char buf[16];
  snprintf(buf, sizeof buf, "0x%04X", id);
  return buf;
}

// The position in kItemTypeNames is itself the TWTY number, so the order of that table must follow
// the type constants.
int ItemTypeByName(const char* name) {
  for (size_t i = 0; i < std::size(kItemTypeNames); ++i)
    if (strcasecmp(kItemTypeNames[i], name) == 0) return int(i);
  return -1;
}

std::string ItemTypeName(TW_UINT16 type) {
  if (type < std::size(kItemTypeNames)) return kItemTypeNames[type];
  return std::to_string(type);
}

// Zero doubles as the mark of an unknown type: ParseItem, FormatItem and FormatContainer test for
// it before they touch item bytes or divide by the size.
uint32_t ItemSize(TW_UINT16 type) { return type < std::size(kItemSizes) ? kItemSizes[type] : 0; }

std::string ReturnName(TW_UINT16 rc) {
  if (rc < std::size(kReturnNames)) return kReturnNames[rc];
  return std::to_string(rc);
}

std::string ConditionName(TW_UINT16 cc) {
  if (cc < std::size(kConditionNames)) return kConditionNames[cc];
  return std::to_string(cc);
}

namespace {

// Keeps empty pieces and always returns at least one: "1,,2" gives three parts and empty text
// gives one empty part. Callers rely on this to count the pieces and to have the empty ones
// refused by the number parsers.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

void StoreFix32(uint8_t* p, TW_FIX32 f) {
  StoreLe16(p, uint16_t(f.Whole));
  StoreLe16(p + 2, f.Frac);
}

// One item of `type` from text into `size` bytes at p.
int ParseItem(TW_UINT16 type, const std::string& text, uint8_t* p, std::string* error) {
  int64_t v = 0;
  switch (type) {
    case TWTY_INT8: case TWTY_UINT8: case TWTY_INT16: case TWTY_UINT16:
    case TWTY_INT32: case TWTY_UINT32: {
      if (!ParseInt(text.c_str(), &v)) break;
      // Both tables are indexed by the type number, in the order int8, int16, int32, uint8,
      // uint16, uint32. For example, 70000 as uint16 is compared with hi[4], 65535, and refused.
      // Parsing into 64 bits first is what lets one comparison serve both signed and unsigned
      // types.
      static constexpr int64_t lo[] = {-128, -32768, INT32_MIN, 0, 0, 0};
      static constexpr int64_t hi[] = {127, 32767, INT32_MAX, 255, 65535, UINT32_MAX};
      if (v < lo[type] || v > hi[type]) {
        *error = "value " + text + " does not fit " + ItemTypeName(type);
        return 0;
      }
      uint32_t size = ItemSize(type);
      if (size == 1) p[0] = uint8_t(v);
      else if (size == 2) StoreLe16(p, uint16_t(v));
      else StoreLe32(p, uint32_t(v));
      return 1;
    }
    case TWTY_BOOL:
      if (strcasecmp(text.c_str(), "true") == 0) v = 1;
      else if (strcasecmp(text.c_str(), "false") == 0) v = 0;
      else if (!ParseInt(text.c_str(), &v) || (v != 0 && v != 1)) break;
      StoreLe16(p, uint16_t(v));
      return 1;
    case TWTY_FIX32: {
      TW_FIX32 f;
      if (!ParseFix32(text.c_str(), &f)) break;
      StoreFix32(p, f);
      return 1;
    }
    case TWTY_FRAME: {
      std::vector<std::string> edges = Split(text, '/');
      if (edges.size() != 4) break;
      for (int i = 0; i < 4; ++i) {
        TW_FIX32 f;
        if (!ParseFix32(edges[i].c_str(), &f)) {
          *error = "bad frame edge " + edges[i];
          return 0;
        }
        // The edges are stored in the order typed, four bytes each, at offsets 0, 4, 8 and 12.
        StoreFix32(p + 4 * i, f);
      }
      return 1;
    }
    default: {
      uint32_t size = ItemSize(type);
      if (size == 0) break;
      // The comparison is >= because one byte is kept for the terminating zero: a 34-byte type
      // takes at most 33 characters. Clearing the whole field first supplies that zero and the
      // padding.
      if (text.size() >= size) {
        *error = "text longer than " + ItemTypeName(type) + " holds";
        return 0;
      }
      memset(p, 0, size);
      memcpy(p, text.data(), text.size());
      return 1;
    }
  }
  *error = "bad " + ItemTypeName(type) + " value " + Quote(text.c_str());
  return 0;
}

}  // namespace

// Strips the container prefix first, then the type prefix, then parses the items, so
// enum:uint16:1,2 works and uint16:enum:1,2 does not. The container prefixes are case-sensitive,
// unlike type names. *out is reset at the start and may be partly filled on failure; count is set
// only once every item has parsed.
int ParseCapValue(const char* text, TW_UINT16 defaultType, CapValue* out, std::string* error) {
  std::string rest = text ? text : "";
  *out = CapValue{};
  out->itemType = defaultType;
  bool list = false;
  for (auto [prefix, con] : {std::pair{"enum:", TWON_ENUMERATION}, {"array:", TWON_ARRAY}}) {
    if (rest.compare(0, strlen(prefix), prefix) == 0) {
      out->conType = con;
      rest = rest.substr(strlen(prefix));
      list = true;
    }
  }
  // A type prefix; a string item may itself hold a colon, so only a known type name counts.
  if (size_t colon = rest.find(':'); colon != std::string::npos) {
    int type = ItemTypeByName(rest.substr(0, colon).c_str());
    if (type >= 0) {
      out->itemType = TW_UINT16(type);
      rest = rest.substr(colon + 1);
    }
  }
  uint32_t size = ItemSize(out->itemType);
  // Only a list is split at commas; a single value is kept whole, so a string item may contain
  // them.
  std::vector<std::string> parts = list ? Split(rest, ',') : std::vector<std::string>{rest};
  if (parts.empty() || parts.size() > 1024) {
    *error = "between 1 and 1024 items";
    return 0;
  }
  // Sized once for all the items before parsing, so item i always lands at i * size. An unknown
  // type has size 0, leaves this empty, and is refused by ParseItem.
  out->items.assign(size * parts.size(), 0);
  for (size_t i = 0; i < parts.size(); ++i)
    if (!ParseItem(out->itemType, parts[i], out->items.data() + i * size, error)) return 0;
  out->count = uint32_t(parts.size());
  return 1;
}

// Expects a CapValue that ParseCapValue filled successfully: the one-value branch copies a whole
// item without checking that items holds one. The last branch serves arrays, the only other
// container type that ParseCapValue produces.
std::vector<uint8_t> BuildContainer(const CapValue& v) {
  uint32_t size = ItemSize(v.itemType);
  std::vector<uint8_t> block;
  if (v.conType == TWON_ONEVALUE) {
    // The item fills the low-order bytes of the 32-bit Item field; a longer item (a frame or a
    // string) runs on past it.
    block.assign(2 + (size > 4 ? size : 4), 0);
    StoreLe16(block.data(), v.itemType);
    memcpy(block.data() + 2, v.items.data(), size);
  } else if (v.conType == TWON_ENUMERATION) {
    // Three uint16 items take 14 + 6 + 1 = 21 bytes. Bytes 6 to 13, the current and default
    // indexes, stay zero, so the first item is both.
    block.assign(14 + v.items.size() + 1, 0);
    StoreLe16(block.data(), v.itemType);
    StoreLe32(block.data() + 2, v.count);
    memcpy(block.data() + 14, v.items.data(), v.items.size());
  } else {
    block.assign(6 + v.items.size() + 1, 0);
    StoreLe16(block.data(), v.itemType);
    StoreLe32(block.data() + 2, v.count);
    memcpy(block.data() + 6, v.items.data(), v.items.size());
  }
  return block;
}

// The numeric and frame cases read their fixed width without looking at item.size(), so the caller
// must pass a span of at least ItemSize(type) bytes. Strings are bounded by the span itself.
std::string FormatItem(TW_UINT16 type, std::span<const uint8_t> item) {
  const uint8_t* p = item.data();
  char buf[64];
  switch (type) {
    case TWTY_INT8: return std::to_string(int8_t(p[0]));
    case TWTY_UINT8: return std::to_string(p[0]);
    case TWTY_INT16: return std::to_string(int16_t(LoadLe16(p)));
    case TWTY_UINT16: case TWTY_BOOL: return std::to_string(LoadLe16(p));
    case TWTY_INT32: return std::to_string(int32_t(LoadLe32(p)));
    case TWTY_UINT32: return std::to_string(LoadLe32(p));
    case TWTY_FIX32: return FormatFix32({TW_INT16(LoadLe16(p)), LoadLe16(p + 2)});
    case TWTY_FRAME: {
      std::string s;
      for (int i = 0; i < 4; ++i) {
        if (i) s += '/';
        s += FormatFix32({TW_INT16(LoadLe16(p + 4 * i)), LoadLe16(p + 4 * i + 2)});
      }
      return s;
    }
    default:
      if (ItemSize(type)) return Quote(reinterpret_cast<const char*>(p), item.size());
      snprintf(buf, sizeof buf, "?");
      return buf;
  }
}

std::string FormatContainer(TW_UINT16 conType, std::span<const uint8_t> block, TW_UINT16 capId) {
  char buf[160];
  // Indexed by conType - TWON_ARRAY, as is conName, so both must keep the order of the constants.
  // Each entry is the number of bytes before the items, except for the range, whose five 4-byte
  // fields after the 2-byte type are counted too: 2 + 5 * 4 = 22.
  static constexpr uint32_t kHeader[] = {6, 14, 2, 22};  // array, enumeration, one value, range
  if (conType < TWON_ARRAY || conType > TWON_RANGE) {
    snprintf(buf, sizeof buf, " con=%u", conType);
    return buf;
  }
  const char* conName[] = {"array", "enum", "one", "range"};
  std::string out = std::string(" con=") + conName[conType - TWON_ARRAY];
  if (block.size() < 2 || block.size() < kHeader[conType - TWON_ARRAY]) {
    snprintf(buf, sizeof buf, " blocksize=%u truncated=1", unsigned(block.size()));
    return out + buf;
  }
  const uint8_t* p = block.data();
  TW_UINT16 type = LoadLe16(p);
  uint32_t size = ItemSize(type);
  out += " type=" + ItemTypeName(type);
  // Without an item size nothing after the type can be located, so the line ends here.
  if (size == 0) return out;
  if (conType == TWON_ONEVALUE) {
    if (block.size() < 2 + size) return out + " truncated=1";
    return out + " value=" + FormatItem(type, block.subspan(2, size));
  }
  if (conType == TWON_RANGE) {
    static constexpr const char* names[] = {"min", "max", "step", "default", "current"};
    for (int i = 0; i < 5; ++i) {
      uint8_t item[4];
      memcpy(item, p + 2 + 4 * i, 4);
      out += std::string(" ") + names[i] + "=" + FormatItem(type, std::span(item, 4));
    }
    return out;
  }
  uint32_t count = LoadLe32(p + 2);
  uint32_t offset = conType == TWON_ENUMERATION ? 14 : 6;
  snprintf(buf, sizeof buf, " count=%u", count);
  out += buf;
  if (conType == TWON_ENUMERATION) {
    snprintf(buf, sizeof buf, " current=%u default=%u", LoadLe32(p + 6), LoadLe32(p + 10));
    out += buf;
  }
  // The block's length, not the count it claims, limits the loop. A 21-byte enumeration of uint16
  // has room for (21 - 14) / 2 = 3 items, so a claimed count of 10 prints three items and then
  // truncated=1. The header check above keeps the subtraction from wrapping.
  uint32_t fits = uint32_t((block.size() - offset) / size);
  uint32_t shown = count < fits ? count : fits;
  out += " items=";
  for (uint32_t i = 0; i < shown; ++i) {
    if (i) out += ',';
    std::span<const uint8_t> item = block.subspan(offset + size_t(i) * size, size);
    // The supported-capabilities list reads better as capability ids.
    if (capId == 0x1005 && type == TWTY_UINT16) out += CapabilityName(LoadLe16(item.data()));
    else out += FormatItem(type, item);
  }
  if (shown < count) out += " truncated=1";
  return out;
}

// Takes commas, unlike the slashes of a frame item in ParseItem, and so reads back what
// FormatFrame prints. Edges are written as they parse, so a failure on the third leaves the first
// two already changed in *out.
int ParseFrame(const char* text, TW_FRAME* out) {
  std::vector<std::string> edges = Split(text ? text : "", ',');
  if (edges.size() != 4) return 0;
  TW_FIX32* f[] = {&out->Left, &out->Top, &out->Right, &out->Bottom};
  for (int i = 0; i < 4; ++i)
    if (!ParseFix32(edges[i].c_str(), f[i])) return 0;
  return 1;
}

std::string FormatFrame(const TW_FRAME& f) {
  return FormatFix32(f.Left) + "," + FormatFix32(f.Top) + "," + FormatFix32(f.Right) + "," +
         FormatFix32(f.Bottom);
}

std::string PageFileName(const std::string& pattern, int page) {
  std::string n = std::to_string(page);
  // The search covers the whole path, directories included, and the number is not padded: p%d.tif
  // gives p12.tif for page 12.
  if (size_t at = pattern.find("%d"); at != std::string::npos)
    return pattern.substr(0, at) + n + pattern.substr(at + 2);
  if (page == 1) return pattern;
  size_t dot = pattern.rfind('.');
  size_t slash = pattern.find_last_of("/\\");
  // A dot before the last slash belongs to a directory, not to an extension: for page 2,
  // out.d/scan becomes out.d/scan-2, while out.d/scan.png becomes out.d/scan-2.png.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return pattern + "-" + n;
  return pattern.substr(0, dot) + "-" + n + pattern.substr(dot);
}

}  // namespace hv
