// The diagnostic line written for every DS_Entry call: the triplet, the result and the condition
// code, with the capability or the application's name where they say more. Platform-free.
#pragma once
#include <cstddef>
#include <span>

#include "twain/twain_types.h"

namespace hv {

struct EntryTraceCall {
  TW_UINT32 dg = 0;
  TW_UINT16 dat = 0, msg = 0;
  TW_UINT16 rc = 0;  // what DS_Entry returned
  TW_UINT16 cc = 0;  // the condition code after the call
  bool hasCap = false;
  TW_UINT16 cap = 0;  // the TW_CAPABILITY's Cap of a DAT_CAPABILITY call
  // The application's ProductName at MSG_OPENDS, as it came (need not be terminated); empty: none.
  std::span<const char> appName;
};

// Room for the longest line: every name and number is bounded, the application name included.
inline constexpr size_t kEntryTraceSize = 192;

// Writes the line, ending in a newline and terminated, into out; returns its length without the
// terminator. A line too long for out is cut short, still terminated; an empty out gets nothing.
size_t FormatEntryTrace(const EntryTraceCall& call, std::span<char> out);

}  // namespace hv
