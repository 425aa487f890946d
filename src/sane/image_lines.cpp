// Raw line conversion for the SANE backend.
#include "sane/image_lines.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HV_SANE_SSSE3 1
#endif

#include "sane/scan_options.h"

namespace hv::sane {

namespace {

// Reads n bytes from each plane and writes 3 * n to out, which must not overlap them.
void InterleaveScalar(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, out += 3) {
    out[0] = r[x];
    out[1] = g[x];
    out[2] = b[x];
  }
}

#if HV_SANE_SSSE3
// The shuffle that takes channel c's bytes to their places in output block o (16 bytes of the
// 48 that 16 pixels make); 0x80 elsewhere.
struct ShuffleMasks {
  uint8_t m[3][3][16];  // [block][channel][byte]
};
constexpr ShuffleMasks MakeMasks() {
  ShuffleMasks s{};
  for (int o = 0; o < 3; ++o)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 16; ++k) {
        // j is the byte's place within the 48. For block 1, byte 0, j is 16: 16 % 3 = 1 picks the
        // second channel and 16 / 3 = 5 its sixth byte.
        const int j = 16 * o + k;
        s.m[o][c][k] = j % 3 == c ? uint8_t(j / 3) : uint8_t(0x80);
      }
  return s;
}
constexpr ShuffleMasks kMasks = MakeMasks();

// 16 pixels a step with byte shuffles; the rest in the plain loop. Gives the same bytes.
__attribute__((target("ssse3"))) void InterleaveSsse3(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                                       uint8_t* out, uint32_t n) {
  __m128i mask[3][3];
  for (int o = 0; o < 3; ++o)
    for (int c = 0; c < 3; ++c) mask[o][c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.m[o][c]));
  uint32_t x = 0;
  // Runs only while 16 whole pixels remain, so no load or store passes the end. With n = 20 it
  // makes one step and leaves 4 pixels.
  for (; x + 16 <= n; x += 16, out += 48) {
    const __m128i planes[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x))};
    for (int o = 0; o < 3; ++o) {
      // A mask byte of 0x80 makes the shuffle write zero. Each output byte is thus set by exactly
      // one channel, and OR merges the three.
      __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0], mask[o][0]), _mm_shuffle_epi8(planes[1], mask[o][1])),
                               _mm_shuffle_epi8(planes[2], mask[o][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * o), v);
    }
  }
  // Only the planes need the offset x; out has already moved on by 48 bytes a step.
  InterleaveScalar(r + x, g + x, b + x, out, n - x);
}

bool HasSsse3() {
  // The processor is asked once and the answer kept, as this runs for each line.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

// `plain` forces the scalar loop even where SSSE3 is present; the output is the same.
void InterleavePlanes(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, uint32_t n, bool plain) {
#if HV_SANE_SSSE3
  if (!plain && HasSsse3()) return InterleaveSsse3(r, g, b, out, n);
#endif
  InterleaveScalar(r, g, b, out, n);
}

// Positive contrast shifts down and then scales up, negative scales down and then shifts up. For
// contrast 10, c is 100 and f is 1.3, so 128 becomes (128 - 9.6) * 1.3 = 153.92, stored as 153.
// For -10, f is about 0.769 and 128 becomes 108.
ContrastTable BuildContrastTable(int32_t contrast) {
  ContrastTable t{};
  t.identity = contrast == 0;
  const float c = float(contrast) * 10.0f;
  const float f = c >= 0 ? (3.0f * c + 1000.0f) / 1000.0f : 1000.0f / (1000.0f - 3.0f * c);
  for (int i = 0; i < 256; ++i) {
    float out = c >= 0 ? (float(i) - 0.096f * c) * f : float(i) * f - 0.096f * c;
    int v = int(out);  // truncates toward zero
    // Clamped before the cast, which would otherwise wrap: at contrast 10, 255 comes out as 319
    // and must stay 255.
    t.map[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  if (t.identity)
    for (int i = 0; i < 256; ++i) t.map[i] = uint8_t(i);
  return t;
}

uint32_t RowBytes(int32_t mode, uint32_t pixels) {
  // Any mode other than the two named is taken as bi-level, rounded up to whole bytes: 10 pixels
  // need 2.
  return mode == kModeColor ? 3 * pixels : mode == kModeGray ? pixels : (pixels + 7) / 8;
}

uint32_t RawBytes(int32_t mode, uint32_t rawPixels) {
  return mode == kModeColor ? 3 * rawPixels : mode == kModeGray ? rawPixels : (rawPixels + 7) / 8;
}

bool ConvertRawLine(int32_t mode, std::span<const uint8_t> raw, uint32_t rawPixels, uint32_t imagePixels,
                    const ContrastTable& contrast, std::span<uint8_t> row) {
  // All sizes are checked before the first write, so a refused line leaves row untouched.
  if (imagePixels > rawPixels || raw.size() < RawBytes(mode, rawPixels) || row.size() < RowBytes(mode, imagePixels))
    return false;
  const uint8_t* map = contrast.map;
  if (mode == kModeColor) {
    const uint8_t* r = raw.data();
    // The planes lie rawPixels apart, not imagePixels. When the image is narrower, the surplus at
    // the end of each plane is skipped.
    const uint8_t* g = r + rawPixels;
    const uint8_t* b = g + rawPixels;
    uint8_t* out = row.data();
    if (contrast.identity) {
      InterleavePlanes(r, g, b, out, imagePixels, false);
    } else {
      for (uint32_t x = 0; x < imagePixels; ++x, out += 3) {
        out[0] = map[r[x]];
        out[1] = map[g[x]];
        out[2] = map[b[x]];
      }
    }
  } else if (mode == kModeGray) {
    if (contrast.identity)
      memcpy(row.data(), raw.data(), imagePixels);
    else
      for (uint32_t x = 0; x < imagePixels; ++x) row[x] = map[raw[x]];
  } else {
    // The device's bits are already SANE's: most significant first, 1 = black.
    const uint32_t bytes = (imagePixels + 7) / 8;
    memcpy(row.data(), raw.data(), bytes);
    // Clears the bits after the last pixel, which may hold surplus raw pixels. For 10 pixels, 0xFF
    // << 6 cut to a byte is 0xC0, which keeps the top two bits of the second byte.
    if (imagePixels % 8) row[bytes - 1] &= uint8_t(0xFF << (8 - imagePixels % 8));
  }
  return true;
}

}  // namespace hv::sane
