// Hundredths text in the locale's form, and the code-page font choice.
#include "settings/hundredths.h"

#include <cstdint>

namespace hv {

int FormatHundredths(char* buf, size_t size, int value, char separator) {
  if (!buf || size == 0) return 0;
  // Work in 64 bits so the magnitude of INT_MIN is representable.
  int64_t v = value;
  int64_t whole = v / 100;               // truncates toward zero
  int64_t rest = v - 100 * whole;
  bool negative = v < 0;
  uint64_t mag = uint64_t(negative ? -whole : whole);
  uint64_t frac = uint64_t(rest < 0 ? -rest : rest);

  // The integer part with its sign, of which at most the first 5 characters are kept. The sign
  // goes in front of the whole number, so -5 reads "-0.05" rather than "0.-5".
  char digits[24];
  int n = 0;
  do {
    digits[n++] = char('0' + mag % 10);
    mag /= 10;
  } while (mag);
  char text[kHundredthsTextSize];
  size_t len = 0;
  if (negative) text[len++] = '-';
  while (n > 0 && len < 5) text[len++] = digits[--n];
  text[len++] = separator;
  text[len++] = char('0' + frac / 10);
  text[len++] = char('0' + frac % 10);

  if (len + 1 > size) {
    buf[0] = 0;
    return 0;
  }
  for (size_t i = 0; i < len; ++i) buf[i] = text[i];
  buf[len] = 0;
  return int(len);
}

int ParseHundredths(const char* text, char separator) {
  if (!text) return kHundredthsBad;
  const char* p = text;
  while (*p == ' ' || *p == '0') ++p;
  if (!*p) return 0;

  // Saturating: anything beyond this is out of every caller's range anyway.
  constexpr int64_t kCap = int64_t(INT32_MAX) / 100 + 1;
  int64_t whole = 0;
  for (; *p; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      whole = whole * 10 + (c - '0');
      if (whole > kCap) whole = kCap;
      continue;
    }
    if (c == '.' || c == separator) break;
    return kHundredthsBad;
  }
  int64_t frac = 0;
  if (*p) {
    ++p;  // past the separator
    // Two fraction digits, padded with zeros; what follows them is dropped unread. A fraction
    // character that is not a digit is refused like one in the integer part.
    for (int i = 0; i < 2; ++i) {
      if (!*p) {
        frac *= 10;
        continue;
      }
      if (*p < '0' || *p > '9') return kHundredthsBad;
      frac = frac * 10 + (*p - '0');
      ++p;
    }
  }
  int64_t r = whole * 100 + frac;
  return r > INT32_MAX ? INT32_MAX : int(r);
}

int CharsetForCodePage(uint32_t codePage) {
  switch (codePage) {
    case 1252: return 0;    // ANSI
    case 874: return 222;   // Thai
    case 932: return 128;   // Shift-JIS
    case 936: return 134;   // GB2312
    case 949: return 129;   // Hangul
    case 950: return 136;   // Big5
    case 1256: return 178;  // Arabic
    case 1251: return 204;  // Cyrillic
    case 1254: return 162;  // Turkish
    default: return 1;      // the default character set
  }
}

const char* DialogFaceName(uint32_t codePage, int windowsVersionCode) {
  if (codePage == 932) return windowsVersionCode >= 2500 ? "MS Shell Dlg" : "MS UI Gothic";
  return "MS Sans Serif";
}

int WindowsVersionCode(uint32_t platformId, uint32_t major, uint32_t minor) {
  if (platformId == kPlatformWin9x) {
    if (major != 4) return 0;
    switch (minor) {
      case 0: return 1400;
      case 10: return 1410;
      case 90: return 1490;
      default: return 0;
    }
  }
  if (platformId == kPlatformNt) {
    if (major < 5) return 2400;
    if (major == 5 && minor == 0) return 2500;
    if (major == 5 && minor == 1) return 2501;
    return 2502;
  }
  return 0;
}

}  // namespace hv
