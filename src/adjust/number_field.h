// The rules of the tools' number boxes: which characters a typed number may hold, what the box
// then reads, and whether the number lies within its bounds. The Win32 side beeps, rewrites
// the box or shows the warning as the result says.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hv {

inline constexpr size_t kNumberFieldChars = 4;  // a 5-byte read

enum NumberFieldResult : int {
  kNumberValid = 1,       // within low..high
  kNumberBadChar = 0,     // beep; the box gets `text` back, all selected
  kNumberOutOfRange = 2,  // warning box; the tool clamps its value and rewrites the box
};

struct NumberFieldCheck {
  int result;       // NumberFieldResult
  int32_t value;    // the decimal value of the text (empty text is 0)
  char text[kNumberFieldChars + 1];  // for kNumberBadChar: the text cut at the bad character
};

// Checks at most the first 4 characters of text: digits anywhere, "+" or "-" only first. A
// bad first character becomes "0" (the rest kept), a later one ends the text.
NumberFieldCheck CheckNumberField(const char* text, int32_t low, int32_t high);

// "<prefix> [low, high]", cut to size.
void NumberWarningText(const char* prefix, int32_t low, int32_t high, char* out, size_t size);

}  // namespace hv
