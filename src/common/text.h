// Bounded C-string helpers for the fixed-size text buffers of the TWAIN structures and the
// settings: they always terminate and never write past the destination.
#pragma once
#include <cstddef>

namespace hv {

// Copies at most size-1 characters of src and terminates; returns the copied length.
size_t CopyText(char* dst, size_t size, const char* src);
// Appends src behind the text already in dst, within size; returns the new length.
size_t AppendText(char* dst, size_t size, const char* src);

}  // namespace hv
