// The saved settings a TWAIN application keeps for the source (DAT_CUSTOMDSDATA): one versioned,
// checksummed block holding the settings section's "key=value" lines and the adjustment map.
// Platform-free and fixed in layout (little-endian, no pointers), so a block saved by the 32-bit
// source restores in the 64-bit one and back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace hv {

// Layout: "HVSD", version u16, header size u16, text bytes u32, map bytes u32, CRC-32 u32 of
// everything after the header; then the text (lines ending in '\n'), then the map.
inline constexpr char kSettingsBlobMagic[4] = {'H', 'V', 'S', 'D'};
inline constexpr uint16_t kSettingsBlobVersion = 1;
inline constexpr size_t kSettingsBlobHeaderBytes = 20;
// Far above what the section holds (two dozen short lines) and what the map is (4034 bytes).
inline constexpr size_t kSettingsBlobMaxText = 16384, kSettingsBlobMaxMap = 65536;

enum class BlobCheck { kOk, kShort, kMagic, kVersion, kLength, kChecksum, kText };

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
uint32_t Crc32(std::span<const uint8_t> bytes);

// The size of the block for that much text and map; 0 when either is over its limit.
size_t SettingsBlobSize(size_t textBytes, size_t mapBytes);

// Writes the block into out (exactly SettingsBlobSize bytes); false when the sizes do not fit or
// the text is not a run of well-formed lines (SettingsLineOk).
bool WriteSettingsBlob(std::span<uint8_t> out, std::string_view text, std::span<const uint8_t> map);

// Checks a block from the application: the magic, the version, that the header's lengths add
// up to exactly the block's length, the checksum, and every line of the text; kOk gives the
// text and the map, which point into the block.
BlobCheck ReadSettingsBlob(std::span<const uint8_t> block, std::string_view* text,
                           std::span<const uint8_t>* map);

// A line of the settings section: a key of letters, digits, spaces, '_', '-' or '.', an '=',
// and a value of printable characters; never a section header or a comment.
bool SettingsLineOk(std::string_view line);

}  // namespace hv
