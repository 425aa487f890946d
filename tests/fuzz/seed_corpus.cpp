// Writes the fuzzers' seed corpora: a few well-formed inputs per target, made by the code they
// exercise, so that a short run starts from inputs that pass the first checks (a whole map file
// among them). Its output is kept under tests/fuzz/corpus/; run it again when a layout changes:
//   seed_corpus tests/fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "adjust/adjustment_map.h"
#include "adjust/adjustment_state.h"
#include "adjust/prescan_image.h"
#include "common/bytes.h"
#include "device/device_replies.h"
#include "twain/cap_containers.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Write(const std::string& dir, const char* target, const char* name, const Bytes& bytes) {
  std::string path = dir + "/" + target + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "seed_corpus: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

Bytes MapFile(const hv::AdjustmentState& state) {
  Bytes out(hv::kAdjustmentMapFileSize);
  hv::PackAdjustmentMap(state, std::span<uint8_t, hv::kAdjustmentMapFileSize>(out.data(), out.size()));
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: seed_corpus DIR (with one folder per fuzz target)\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;

  // Adjustment map: the file as a fresh install writes it, one with every tool moved off
  // neutral, and the tables alone (the record missing).
  hv::AdjustmentState state;
  hv::UnpackAdjustmentMap({}, 0, state);
  Bytes defaults = MapFile(state);
  state.brightness = 40;
  state.contrast = -25;
  state.balanceRange = 2;
  state.balance[2][0] = 30;
  state.levels[0] = {10, 240, 0, 255, 120};
  state.curves.channel = 2;
  ok &= Write(dir, "adjustment_map_fuzz", "map-defaults", defaults);
  ok &= Write(dir, "adjustment_map_fuzz", "map-adjusted", MapFile(state));
  ok &= Write(dir, "adjustment_map_fuzz", "map-tables-only",
              Bytes(defaults.begin(), defaults.begin() + hv::kAdjustmentTablesSize));

  // Capability containers: a one-value, the pixel-type enumeration and an array.
  Bytes one(hv::kOneValueBytes);
  hv::WriteOneValue(std::span<uint8_t, hv::kOneValueBytes>(one.data(), one.size()), hv::TWTY_UINT16, 300);
  Bytes enumeration(hv::EnumerationBytes(hv::kPixelTypeTemplate.itemType, hv::kPixelTypeTemplate.numItems));
  hv::WriteEnumeration(enumeration, hv::kPixelTypeTemplate);
  const hv::TW_UINT32 items[] = {150, 300, 600};
  Bytes array(hv::ArrayBytes(hv::TWTY_UINT32, 3));
  hv::WriteArray(array, hv::TWTY_UINT32, items);
  ok &= Write(dir, "cap_containers_fuzz", "onevalue-uint16", one);
  ok &= Write(dir, "cap_containers_fuzz", "enumeration-pixeltypes", enumeration);
  ok &= Write(dir, "cap_containers_fuzz", "array-uint32", array);

  // Device replies: eight bytes of request (4096 bytes asked, room for 8192, grey, local
  // address 127.0.0.1), then a reply of each fixed size as a device sends it.
  const Bytes request = {0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0x7F};
  ok &= Write(dir, "device_replies_fuzz", "geometry-a4-grey",
              Cat({request, {0x00, 0x0A, 0xB4, 0x0D, 0xB0, 0x09, 0xB4, 0x0D}}));
  ok &= Write(dir, "device_replies_fuzz", "read-header-4096",
              Cat({request, {0x00, 0x00, 0x10, 0x00, 0x00}}));
  ok &= Write(dir, "device_replies_fuzz", "condition-ready",
              Cat({request, Bytes(hv::kConditionReplyBytes, 0)}));
  ok &= Write(dir, "device_replies_fuzz", "answer-address",
              Cat({request, {'1', '2', '7', '.', '0', '.', '0', '.', '1'}}));

  // Line kernels: an operation byte, the instruction-set path, three 16-bit and two 8-bit
  // arguments, then the bytes; one seed per operation.
  for (uint8_t op = 0; op < 9; ++op) {
    Bytes k = {op, 2, 0x40, 0x00, 0x03, 0x00, 0x10, 0x00, 0x02, 0x01};
    for (int i = 0; i < 300; ++i) k.push_back(uint8_t(i * 7 + op));
    char name[32];
    snprintf(name, sizeof name, "op-%u", unsigned(op));
    ok &= Write(dir, "pipeline_kernels_fuzz", name, k);
  }

  // Rotation: each depth, both directions, a few strips of a small image.
  for (uint8_t depth = 0; depth < 3; ++depth) {
    Bytes r = {uint8_t(depth | (depth == 1 ? 4 : 0)), 2, 23, 4, 1};
    for (int i = 0; i < 23 * 12; ++i) r.push_back(uint8_t(i * 13));
    char name[32];
    snprintf(name, sizeof name, "depth-%u", unsigned(depth));
    ok &= Write(dir, "pipeline_rotate_fuzz", name, r);
  }
  // Tall strips of 8 and 24 bits: more than one tile down and across.
  for (uint8_t depth = 1; depth < 3; ++depth) {
    const uint8_t lineBytes = depth == 1 ? 50 : 96, lines = depth == 1 ? 150 : 80;
    Bytes r = {uint8_t(depth | (depth == 1 ? 4 : 0)), 3, uint8_t(lineBytes - 1), uint8_t(0x80 | (depth == 1 ? 54 : 50)), 1};
    for (int i = 0; i < lineBytes * lines; ++i) r.push_back(uint8_t(i * 13 + i / 7));
    char name[32];
    snprintf(name, sizeof name, "tall-depth-%u", unsigned(depth));
    ok &= Write(dir, "pipeline_rotate_fuzz", name, r);
  }
  // Prescan file: four bytes that choose the thumbnail's box, the image kind and the sharpness
  // (no header rewriting), then a small colour and a small grey prescan as the preview writes
  // them.
  for (uint8_t mode = 0; mode < 2; ++mode) {
    const uint16_t rows = 9, pixels = 12, length = 45;
    Bytes p = {24, 20, mode, 3, uint8_t(rows), 0, uint8_t(pixels), 0, mode, uint8_t(length), 0};
    const size_t samples = size_t(rows) * pixels * (mode == hv::kPrescanGray ? 1 : 3);
    for (size_t i = 0; i < samples; ++i) p.push_back(uint8_t(i * 29 + 7));
    ok &= Write(dir, "prescan_image_fuzz", mode == hv::kPrescanGray ? "prescan-grey" : "prescan-colour", p);
  }
  return ok ? 0 : 1;
}
