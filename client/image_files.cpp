// BMP framing for twscan's native and memory transfers.
#include "client/image_files.h"

#include <cstring>

#include "common/bytes.h"
#include "common/checked_math.h"

namespace hv {

namespace {
constexpr uint32_t kFileHeader = 14, kInfoHeader = 40;
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;
}  // namespace

// Works through the header in an order where each check protects the arithmetic after it. Returns
// 1 with `out` filled, or 0 with a reason in `error`; `out` is written only on success, so a
// caller's old facts survive a failure.
int CheckPackedDib(std::span<const uint8_t> block, DibFacts* out, std::string* error) {
  if (block.size() < kInfoHeader) {
    *error = "block smaller than a bitmap header";
    return 0;
  }
  const uint8_t* p = block.data();
  uint32_t biSize = LoadLe32(p);
  DibFacts d;
  d.width = int32_t(LoadLe32(p + 4));
  d.height = int32_t(LoadLe32(p + 8));
  uint16_t planes = LoadLe16(p + 12);
  d.bitCount = LoadLe16(p + 14);
  uint32_t compression = LoadLe32(p + 16);
  uint32_t clrUsed = LoadLe32(p + 32);
  // The fixed fields above are readable because the block holds at least 40 bytes. This check also
  // turns away the older 12-byte core header, whose fields lie elsewhere.
  if (biSize < kInfoHeader || biSize > block.size()) {
    *error = "header size " + std::to_string(biSize) + " does not fit the block";
    return 0;
  }
  // A negative height means top-down rows and is accepted. INT32_MIN is refused because it has no
  // positive counterpart, so the negation for `rows` would overflow.
  if (planes != 1 || d.width <= 0 || d.height == 0 || d.height == INT32_MIN) {
    *error = "bad planes or size";
    return 0;
  }
  uint16_t bits = d.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    *error = "bit count " + std::to_string(bits);
    return 0;
  }
  if (compression != kBiRgb && !(compression == kBiBitfields && (bits == 16 || bits == 32))) {
    *error = "compressed DIB (" + std::to_string(compression) + ")";
    return 0;
  }
  // Zero means a full table at up to 8 bits (4 bits gives 16 entries) but no table at higher
  // depths. The caps also keep `colours * 4` within 32 bits.
  uint32_t colours = clrUsed;
  if (bits <= 8) {
    if (colours == 0) colours = 1u << bits;
    if (colours > (1u << bits)) {
      *error = "colour table of " + std::to_string(colours) + " entries";
      return 0;
    }
  } else if (colours > 65536) {
    *error = "colour table of " + std::to_string(colours) + " entries";
    return 0;
  }
  // With a plain 40-byte header the three 4-byte channel masks follow it; a longer header is taken
  // to hold them already.
  uint32_t masks = (compression == kBiBitfields && biSize == kInfoHeader) ? 12 : 0;
  uint32_t rows = uint32_t(d.height < 0 ? -d.height : d.height);
  uint32_t bitsPerRow = 0, padded = 0, header = 0, total = 0;
  bool fits = MulU32(uint32_t(d.width), bits, &bitsPerRow) && AddU32(bitsPerRow, 31, &padded);
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, plus 31 is 271, giving 8 words
  // or 32 bytes.
  uint32_t stride = (padded / 32) * 4;
  fits = fits && MulU32(stride, rows, &d.imageBytes) && AddU32(biSize, masks, &header) &&
         AddU32(header, colours * 4, &header) && AddU32(header, d.imageBytes, &total);
  if (!fits || total > block.size()) {
    *error = "rows of " + std::to_string(d.width) + "x" + std::to_string(rows) + "x" +
             std::to_string(bits) + " do not fit the block of " + std::to_string(block.size());
    return 0;
  }
  d.headerBytes = header;
  *out = d;
  return 1;
}

std::vector<uint8_t> BmpFileHeader(uint32_t fileBytes, uint32_t pixelOffset) {
  std::vector<uint8_t> h(kFileHeader, 0);
  h[0] = 'B';
  h[1] = 'M';
  StoreLe32(h.data() + 2, fileBytes);
  StoreLe32(h.data() + 10, pixelOffset);
  return h;
}

// Keeps two row sizes: `rowBytes` is the data alone, `stride` the padded BMP row. Ten bi-level
// pixels give 2 and 4. `out` is left untouched on failure.
int MakeRowImage(uint32_t width, uint32_t height, uint16_t bitsPerPixel, RowImage* out) {
  if (width == 0 || height == 0 || height > 0x7FFFFFFF ||
      (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24))
    return 0;
  RowImage img;
  img.width = width;
  img.height = height;
  img.bitsPerPixel = bitsPerPixel;
  uint32_t bits = 0, total = 0;
  if (!MulU32(width, bitsPerPixel, &bits) || !AddU32(bits, 31, &total)) return 0;
  img.rowBytes = (bits + 7) / 8;
  img.stride = (total / 32) * 4;
  uint32_t imageBytes = 0;
  // Reserves room for the largest header, 1078 bytes with 256 colours, so the file size summed in
  // RowBmpHeader cannot wrap.
  if (!MulU32(img.stride, height, &imageBytes) || !AddU32(imageBytes, 14 + 40 + 1024, &total))
    return 0;
  *out = img;
  return 1;
}

// Expects an image that passed MakeRowImage. Pixels start at byte 62 for bi-level, 1078 for grey
// and 54 for colour.
std::vector<uint8_t> RowBmpHeader(const RowImage& img) {
  uint32_t colours = img.bitsPerPixel == 24 ? 0 : (1u << img.bitsPerPixel);
  uint32_t offset = kFileHeader + kInfoHeader + colours * 4;
  std::vector<uint8_t> h = BmpFileHeader(offset + img.stride * img.height, offset);
  h.resize(offset, 0);
  uint8_t* info = h.data() + kFileHeader;
  StoreLe32(info, kInfoHeader);
  StoreLe32(info + 4, img.width);
  StoreLe32(info + 8, uint32_t(-int32_t(img.height)));  // rows arrive top row first
  StoreLe16(info + 12, 1);
  StoreLe16(info + 14, img.bitsPerPixel);
  StoreLe32(info + 20, img.stride * img.height);
  StoreLe32(info + 32, colours);
  // Grey levels in order; for bi-level that is 0 black, 1 white, the rows' own polarity.
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t v = uint8_t(colours == 2 ? i * 255 : i);
    uint8_t* e = info + kInfoHeader + 4 * i;
    e[0] = e[1] = e[2] = v;
  }
  return h;
}

int CheckStrip(const RowImage& img, const Strip& s, std::string* error) {
  // Summed in 64 bits, so a huge offset cannot wrap round and pass the height check.
  uint64_t rowsEnd = uint64_t(s.yOffset) + s.rows;
  if (s.compression != 0) *error = "compressed strip";
  else if (s.columns != img.width || s.xOffset != 0)
    *error = "strip of " + std::to_string(s.columns) + " columns at x " + std::to_string(s.xOffset);
  else if (s.bytesPerRow < img.rowBytes)
    *error = "BytesPerRow " + std::to_string(s.bytesPerRow) + " below the row's " +
             std::to_string(img.rowBytes);
  else if (rowsEnd > img.height)
    *error = "rows " + std::to_string(s.yOffset) + "+" + std::to_string(s.rows) +
             " beyond the image height " + std::to_string(img.height);
  else if (uint64_t(s.bytesPerRow) * s.rows > s.bytesWritten || s.bytesWritten > s.bufferLength)
    *error = "BytesWritten " + std::to_string(s.bytesWritten) + " does not hold the rows or " +
             "exceeds the buffer of " + std::to_string(s.bufferLength);
  else return 1;
  return 0;
}

// `src` must hold `rowBytes` and `dst` a full `stride`. They must not overlap, since `dst` is
// cleared first to zero the padding.
void ConvertRow(const RowImage& img, const uint8_t* src, uint8_t* dst) {
  memset(dst, 0, img.stride);
  if (img.bitsPerPixel != 24) {
    memcpy(dst, src, img.rowBytes);
    return;
  }
  // BMP stores blue first, so the outer two bytes of each pixel change places.
  for (uint32_t x = 0; x < img.width; ++x) {
    dst[3 * x] = src[3 * x + 2];
    dst[3 * x + 1] = src[3 * x + 1];
    dst[3 * x + 2] = src[3 * x];
  }
}

}  // namespace hv
