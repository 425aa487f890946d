// Which condition text follows an operation text in a failure message box.
#pragma once

namespace hv {

// Size of the buffer the failure message is composed in, terminator included.
inline constexpr int kFailureTextSize = 180;

// String id of the condition text for a TWCC code, or 0 when the code needs none (success).
int ConditionTextId(unsigned code);

}  // namespace hv
