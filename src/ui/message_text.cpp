// Composition of string-table messages with a '$' insert.
#include "ui/message_text.h"

#include <cstring>

#include "common/text.h"

namespace hv {

// Joins the text before the '$', the insert and the text after it, or copies the text unchanged
// when there is nothing to insert.
size_t ComposeMessageText(char* out, size_t size, const char* text, const char* insert) {
  if (size == 0) return 0;
  if (!text) text = "";
  const char* dollar = insert ? strchr(text, '$') : nullptr;
  if (!dollar) return CopyText(out, size, text);
  size_t head = size_t(dollar - text);
  const char* tail = dollar + 1;
  size_t tailLen = strlen(tail);
  if (head + tailLen + 1 > size) return CopyText(out, size, text);  // cannot happen for table texts
  memcpy(out, text, head);
  // With size 192, 10 characters before the '$' and 20 after, 161 are left for the insert. The
  // check above keeps this unsigned subtraction from wrapping.
  size_t room = size - 1 - head - tailLen;
  size_t insLen = strnlen(insert, room);
  memcpy(out + head, insert, insLen);
  memcpy(out + head + insLen, tail, tailLen);
  out[head + insLen + tailLen] = 0;
  return head + insLen + tailLen;
}

}  // namespace hv
