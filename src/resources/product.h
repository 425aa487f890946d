// The product string: the identity's ProductName and the caption of every message box.
#pragma once

namespace hv {

inline constexpr char kProductName[] = "HALDEN VIRKOSA Q72 PCL TWAIN";

}  // namespace hv
