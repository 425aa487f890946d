// The target of the next file transfer, as DAT_SETUPFILEXFER and ICAP_IMAGEFILEFORMAT leave it;
// read by the file transfer. Both live for the library load: open and close do not reset them.
#pragma once
#include <cstdint>

namespace hv {

inline constexpr int kXferFileNameSize = 256;  // up to 255 characters and the terminator

struct FileSetup {
  // TWFF_TIFF (0) or TWFF_BMP (2), BMP at load as ICAP_IMAGEFILEFORMAT; an application may
  // leave another, which the transfer refuses.
  uint16_t format;
  // "TWAIN.TMP" (in the current folder) until the application names a file.
  char name[kXferFileNameSize];
};
extern FileSetup gFileSetup;

}  // namespace hv
