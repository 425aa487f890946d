// Number box rules.
#include "adjust/number_field.h"

#include <cstdio>

namespace hv {

NumberFieldCheck CheckNumberField(const char* text, int32_t low, int32_t high) {
  NumberFieldCheck c{kNumberValid, 0, {}};
  size_t n = 0;
  while (text && n < kNumberFieldChars && text[n]) ++n;
  for (size_t i = 0; i < n; ++i) c.text[i] = text[i];
  c.text[n] = 0;
  for (size_t i = 0; i < n; ++i) {
    const char ch = c.text[i];
    const bool ok = (ch >= '0' && ch <= '9') || (i == 0 && (ch == '+' || ch == '-'));
    if (ok) continue;
    if (i == 0) c.text[0] = '0';
    else c.text[i] = 0;
    c.result = kNumberBadChar;
    break;
  }
  // The decimal value of what the box holds now (sign, then digits up to the first other).
  const char* p = c.text;
  int sign = 1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  int32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');  // at most 4 digits: no overflow
  c.value = sign * v;
  if (c.result == kNumberBadChar) return c;
  c.result = c.value >= low && c.value <= high ? kNumberValid : kNumberOutOfRange;
  return c;
}

void NumberWarningText(const char* prefix, int32_t low, int32_t high, char* out, size_t size) {
  if (!out || size == 0) return;
  snprintf(out, size, "%s [%d, %d]", prefix ? prefix : "", int(low), int(high));
}

}  // namespace hv
