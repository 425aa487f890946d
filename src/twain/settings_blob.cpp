// The saved-settings block of DAT_CUSTOMDSDATA: its layout, checksum and checks.
#include "twain/settings_blob.h"

#include <array>
#include <cstring>

#include "common/bytes.h"

namespace hv {
namespace {

// Packs settings text and a map into one block and takes such a block apart again. Writer and
// reader share SettingsBlobSize for the limits and exact length, and TextOk for the lines, so a
// block the writer accepts also passes the reader's checks. The reader checks the header, then the
// checksum, then the text, and sets its outputs only after all of them pass.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Eight steps shift the index out bit by bit: 128 becomes 1 after seven, and the eighth leaves
    // 0xEDB88320 as its entry.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

bool KeyCharOk(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_' || c == '-' || c == '.';
}

bool TextOk(std::string_view text) {
  // Empty text passes, but an empty line fails because it has no '='.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends in '\n'
    if (!SettingsLineOk(text.substr(0, end))) return false;
    text.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool SettingsLineOk(std::string_view line) {
  // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c"; an empty value is
  // allowed.
  const size_t eq = line.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  for (size_t i = 0; i < eq; ++i)
    if (!KeyCharOk(line[i])) return false;
  // Bytes above 0x7E fail whether char is signed or not, and so does the '\r' of a CRLF ending.
  for (size_t i = eq + 1; i < line.size(); ++i)
    if (line[i] < 0x20 || line[i] > 0x7E) return false;
  return true;
}

size_t SettingsBlobSize(size_t textBytes, size_t mapBytes) {
  // Zero can only mean refusal, since an empty text and map still give 20.
  if (textBytes > kSettingsBlobMaxText || mapBytes > kSettingsBlobMaxMap) return 0;
  return kSettingsBlobHeaderBytes + textBytes + mapBytes;
}

bool WriteSettingsBlob(std::span<uint8_t> out, std::string_view text, std::span<const uint8_t> map) {
  const size_t size = SettingsBlobSize(text.size(), map.size());
  if (size == 0 || out.size() != size || !TextOk(text)) return false;
  uint8_t* p = out.data();
  memcpy(p, kSettingsBlobMagic, 4);
  StoreLe16(p + 4, kSettingsBlobVersion);
  StoreLe16(p + 6, uint16_t(kSettingsBlobHeaderBytes));
  StoreLe32(p + 8, uint32_t(text.size()));
  StoreLe32(p + 12, uint32_t(map.size()));
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!text.empty()) memcpy(p + kSettingsBlobHeaderBytes, text.data(), text.size());
  if (!map.empty()) memcpy(p + kSettingsBlobHeaderBytes + text.size(), map.data(), map.size());
  // Comes last because it sums the text and map already copied into out.
  StoreLe32(p + 16, Crc32(out.subspan(kSettingsBlobHeaderBytes)));
  return true;
}

BlobCheck ReadSettingsBlob(std::span<const uint8_t> block, std::string_view* text,
                           std::span<const uint8_t>* map) {
  if (block.size() < kSettingsBlobHeaderBytes) return BlobCheck::kShort;
  const uint8_t* p = block.data();
  if (memcmp(p, kSettingsBlobMagic, 4) != 0) return BlobCheck::kMagic;
  if (LoadLe16(p + 4) != kSettingsBlobVersion || LoadLe16(p + 6) != kSettingsBlobHeaderBytes)
    return BlobCheck::kVersion;
  const uint32_t textBytes = LoadLe32(p + 8), mapBytes = LoadLe32(p + 12);
  // Each length is bounded before they are added, so the sum cannot wrap.
  const size_t size = SettingsBlobSize(textBytes, mapBytes);
  if (size == 0 || size != block.size()) return BlobCheck::kLength;
  if (Crc32(block.subspan(kSettingsBlobHeaderBytes)) != LoadLe32(p + 16)) return BlobCheck::kChecksum;
  const std::string_view t(reinterpret_cast<const char*>(p + kSettingsBlobHeaderBytes), textBytes);
  if (!TextOk(t)) return BlobCheck::kText;
  *text = t;
  *map = block.subspan(kSettingsBlobHeaderBytes + textBytes, mapBytes);
  return BlobCheck::kOk;
}

}  // namespace hv
