// Bounded C-string helpers.
#include "common/text.h"

namespace hv {

// Cuts text to fit the buffer; AppendText finds the end of the text and leaves the copy to
// CopyText.
size_t CopyText(char* dst, size_t size, const char* src) {
  if (size == 0) return 0;
  size_t n = 0;
  if (src)
    for (; n + 1 < size && src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
  return n;
}

size_t AppendText(char* dst, size_t size, const char* src) {
  size_t n = 0;
  while (n < size && dst[n]) ++n;
  // No terminator within size: nothing is written and size itself is returned.
  if (n >= size) return n;
  return n + CopyText(dst + n, size - n, src);
}

}  // namespace hv
