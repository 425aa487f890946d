// Locale facts as pure functions: numbers in hundredths shown and read with the user's decimal
// separator, and the tooltip font chosen from the code page and the Windows version. The Win32
// side reads the separator, code page and version record and passes them in.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hv {

// ParseHundredths result for a text holding a character that is not allowed.
inline constexpr int kHundredthsBad = -32767;
// Room for the longest FormatHundredths text: 5 integer characters, separator, 2 digits, NUL.
inline constexpr size_t kHundredthsTextSize = 9;

// Writes value (in hundredths) as "<int>.<2 digits>" with separator in place of ".", e.g. 1170
// -> "11.70", 5 -> "0.05". At most 5 characters of the integer part are written (a minus sign
// counts as one). Returns the text length, or 0 (and an empty text, if size > 0) when buf
// cannot hold the whole text; never writes more than size bytes.
int FormatHundredths(char* buf, size_t size, int value, char separator);

// Reads a number with at most two decimals into hundredths: "8.27" -> 827, "8" -> 800,
// "8.5" -> 850, "12.345" -> 1234 (further digits dropped, not rounded), "" -> 0. Leading spaces
// and zeros are skipped; both "." and separator end the integer part. Any other character
// gives kHundredthsBad. Results beyond int range saturate at INT32_MAX. text is not changed
// and may be null (then kHundredthsBad).
int ParseHundredths(const char* text, char separator);

// Font character set for the system ANSI code page (1252 -> 0, 932 -> 128, ...; others 1).
int CharsetForCodePage(uint32_t codePage);

// Face name of the tooltip font: "MS Sans Serif", for code page 932 "MS Shell Dlg" from
// version code 2500 on, else "MS UI Gothic". The text is static.
const char* DialogFaceName(uint32_t codePage, int windowsVersionCode);

// Operating system version record platform ids.
inline constexpr uint32_t kPlatformWin9x = 1;  // VER_PLATFORM_WIN32_WINDOWS
inline constexpr uint32_t kPlatformNt = 2;     // VER_PLATFORM_WIN32_NT

// Version code from the version record: 9x 4.0 / 4.10 / 4.90 -> 1400 / 1410 / 1490; NT below 5
// -> 2400, 5.0 -> 2500, 5.1 -> 2501, later -> 2502; anything else 0. The caller passes 0, 0, 0
// when the version cannot be read.
int WindowsVersionCode(uint32_t platformId, uint32_t major, uint32_t minor);

}  // namespace hv
