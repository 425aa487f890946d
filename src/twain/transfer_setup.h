// The target of the next file transfer, as DAT_SETUPFILEXFER leaves it; read by the file
// transfer. Both live for the library load: open and close do not reset them.
#pragma once
#include <cstdint>

namespace hv {

inline constexpr char kDefaultXferFileName[] = "TWAIN.TMP";
inline constexpr int kXferFileNameSize = 256;  // up to 255 characters and the terminator

extern uint16_t xferFileFormat;  // TWFF_TIFF (0) or TWFF_BMP (2); an application may leave another
extern char xferFileName[kXferFileNameSize];

}  // namespace hv
