// The DS_Entry trace line: names where the source knows the value, numbers otherwise, and an
// application name that cannot break the line or run past its field.
#include "twain/entry_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace hv;

// Formats call records into trace lines and compares each line whole, including its closing line
// break. Call builds the record, WithCap adds a capability, and the application name is set on the
// record directly, as a view of a buffer the test keeps alive. Line fills its buffer with 'x'
// first, so the terminator has to come from the formatter and not from leftover zeros. It also
// checks that the returned length leaves out that terminator.
std::string Line(const EntryTraceCall& call) {
  char out[kEntryTraceSize];
  memset(out, 'x', sizeof out);
  size_t n = FormatEntryTrace(call, out);
  EXPECT_EQ(n, strlen(out));
  return out;
}

// Leaves the capability and application name at their defaults, for which the line has no cap= or
// app= part.
EntryTraceCall Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 rc, TW_UINT16 cc) {
  EntryTraceCall call;
  call.dg = dg;
  call.dat = dat;
  call.msg = msg;
  call.rc = rc;
  call.cc = cc;
  return call;
}

// Works on its own copy of the record, so it can wrap a Call expression directly. The flag and the
// number have to be set together.
EntryTraceCall WithCap(EntryTraceCall call, TW_UINT16 cap) {
  call.hasCap = true;
  call.cap = cap;
  return call;
}

// Each field falls back to a number on its own: DG_AUDIO keeps its name beside 0x0201. Numbers are
// padded to four hex digits but never cut, so 8 gives 0x0008 and 0x12345 keeps all five digits.
// The capability is printed as a number in both cases that have one.
TEST(EntryTrace, NamesKnownValuesAndNumbersTheRest) {
  const struct {
    EntryTraceCall call;
    const char* line;
  } cases[] = {
      {WithCap(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, TWRC_SUCCESS, TWCC_SUCCESS), 0x0101),
       "HVSCANDS: DG_CONTROL/DAT_CAPABILITY/MSG_GET cap=0x0101 -> TWRC_SUCCESS TWCC_SUCCESS\n"},
      {WithCap(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, TWRC_FAILURE, TWCC_BADCAP), 0x8001),
       "HVSCANDS: DG_CONTROL/DAT_CAPABILITY/MSG_SET cap=0x8001 -> TWRC_FAILURE TWCC_BADCAP\n"},
      {Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_XFERDONE, TWCC_SUCCESS),
       "HVSCANDS: DG_IMAGE/DAT_IMAGENATIVEXFER/MSG_GET -> TWRC_XFERDONE TWCC_SUCCESS\n"},
      {Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, TWCC_SEQERROR),
       "HVSCANDS: DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDS -> TWRC_FAILURE TWCC_SEQERROR\n"},
      {Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT, TWCC_SUCCESS),
       "HVSCANDS: DG_CONTROL/DAT_EVENT/MSG_PROCESSEVENT -> TWRC_NOTDSEVENT TWCC_SUCCESS\n"},
      {Call(DG_AUDIO, 0x0201, MSG_GET, TWRC_FAILURE, TWCC_BADPROTOCOL),
       "HVSCANDS: DG_AUDIO/0x0201/MSG_GET -> TWRC_FAILURE TWCC_BADPROTOCOL\n"},
      {Call(8, DAT_IDENTITY, 0x0999, 9, 12),
       "HVSCANDS: 0x0008/DAT_IDENTITY/0x0999 -> 0x0009 0x000C\n"},
      // 7 is this source's failed file write; the standard has no name for it.
      {Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, TWRC_FAILURE, 7),
       "HVSCANDS: DG_IMAGE/DAT_IMAGEFILEXFER/MSG_GET -> TWRC_FAILURE 0x0007\n"},
      {Call(0xDEADBEEF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF),
       "HVSCANDS: 0xDEADBEEF/0xFFFF/0xFFFF -> 0xFFFF 0xFFFF\n"},
      {Call(0x12345, DAT_STATUS, MSG_GET, TWRC_SUCCESS, TWCC_BADVALUE),
       "HVSCANDS: 0x12345/DAT_STATUS/MSG_GET -> TWRC_SUCCESS TWCC_BADVALUE\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.call), c.line);
}

TEST(EntryTrace, ApplicationNameIsQuotedBoundedAndPrintable) {
  EntryTraceCall call = Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_SUCCESS, TWCC_SUCCESS);
  TW_STR32 name = "TWAIN Test App";
  // The view covers the whole array, but the quoted name has to stop at the first zero byte.
  call.appName = name;
  EXPECT_EQ(Line(call),
            "HVSCANDS: DG_CONTROL/DAT_IDENTITY/MSG_OPENDS app=\"TWAIN Test App\" -> TWRC_SUCCESS "
            "TWCC_SUCCESS\n");

  // Quotes, line breaks and bytes of another code page cannot fake a second line or field.
  TW_STR32 odd = "a\"b\nc\\d\x01\xE9";
  // Each of the five unwanted characters becomes one '?', so nine characters go in and nine come
  // out.
  call.appName = odd;
  EXPECT_EQ(Line(call),
            "HVSCANDS: DG_CONTROL/DAT_IDENTITY/MSG_OPENDS app=\"a?b?c?d??\" -> TWRC_SUCCESS "
            "TWCC_SUCCESS\n");

  // A field without a terminator is read to its last byte but one, never beyond.
  char full[sizeof(TW_STR32) + 4];
  // The four extra bytes lie behind the view and are also 'N', so a read past its end would
  // lengthen the name and fail the comparison.
  memset(full, 'N', sizeof full);
  call.appName = std::span<const char>(full, sizeof(TW_STR32));
  EXPECT_EQ(Line(call), "HVSCANDS: DG_CONTROL/DAT_IDENTITY/MSG_OPENDS app=\"" +
                            std::string(33, 'N') + "\" -> TWRC_SUCCESS TWCC_SUCCESS\n");
}

TEST(EntryTrace, TheLongestLineFitsAndAShortBufferStaysTerminated) {
  EntryTraceCall call = WithCap(Call(0xFFFFFFFF, DAT_IMAGENATIVEXFER, MSG_ENABLEDSUIONLY,
                                     TWRC_CHECKSTATUS, TWCC_MAXCONNECTIONS),
                                0xFFFF);
  char name[sizeof(TW_STR32)];
  memset(name, 'N', sizeof name);
  call.appName = name;
  std::string full = Line(call);
  // The line break is the last thing written, so finding it shows that nothing was cut off.
  EXPECT_EQ(full.back(), '\n');
  // Adding 1 counts the terminator.
  EXPECT_LT(full.size() + 1, kEntryTraceSize);

  char small[12];
  // The result is the number of characters stored, not the length the full line would need as
  // snprintf reports it: 12 bytes hold 11 and the terminator.
  EXPECT_EQ(FormatEntryTrace(call, small), 11u);
  EXPECT_STREQ(small, "HVSCANDS: 0");
  // An empty buffer has no room even for the terminator, and the result is 0.
  EXPECT_EQ(FormatEntryTrace(call, std::span<char>()), 0u);
}

}  // namespace
