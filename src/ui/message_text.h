// Composition rules of the string-table message boxes (platform-free).
#pragma once
#include <cstddef>

#include "resources/string_ids.h"

namespace hv {

// Buffer sizes: a table text is at most 127 characters; with an insert at most 191.
inline constexpr size_t kMessageTextSize = 128;
inline constexpr size_t kComposedMessageSize = 192;

// Writes text into out, with insert in place of the first '$' when both are there. An insert
// too long for the buffer is cut so that the text after the '$' still fits.
size_t ComposeMessageText(char* out, size_t size, const char* text, const char* insert);

// Ids from Illegal Number to Memory is not enough are notices (warning icon); every other id is
// an error.
constexpr bool IsWarningMessage(int id) {
  return id >= ids::kWarningIconFirst && id <= ids::kWarningIconLast;
}

}  // namespace hv
