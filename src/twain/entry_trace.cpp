// Formatting of the DS_Entry trace line: names for the values this source knows, numbers otherwise.
#include "twain/entry_trace.h"

namespace hv {
namespace {

struct Name {
  TW_UINT32 value;
  const char* name;
};

constexpr Name kGroups[] = {
    {DG_CONTROL, "DG_CONTROL"}, {DG_IMAGE, "DG_IMAGE"}, {DG_AUDIO, "DG_AUDIO"}};

constexpr Name kDats[] = {
    {DAT_NULL, "DAT_NULL"},
    {DAT_CAPABILITY, "DAT_CAPABILITY"},
    {DAT_EVENT, "DAT_EVENT"},
    {DAT_IDENTITY, "DAT_IDENTITY"},
    {DAT_PARENT, "DAT_PARENT"},
    {DAT_PENDINGXFERS, "DAT_PENDINGXFERS"},
    {DAT_SETUPMEMXFER, "DAT_SETUPMEMXFER"},
    {DAT_SETUPFILEXFER, "DAT_SETUPFILEXFER"},
    {DAT_STATUS, "DAT_STATUS"},
    {DAT_USERINTERFACE, "DAT_USERINTERFACE"},
    {DAT_XFERGROUP, "DAT_XFERGROUP"},
    {DAT_IMAGEINFO, "DAT_IMAGEINFO"},
    {DAT_IMAGELAYOUT, "DAT_IMAGELAYOUT"},
    {DAT_IMAGEMEMXFER, "DAT_IMAGEMEMXFER"},
    {DAT_IMAGENATIVEXFER, "DAT_IMAGENATIVEXFER"},
    {DAT_IMAGEFILEXFER, "DAT_IMAGEFILEXFER"},
    {DAT_PALETTE8, "DAT_PALETTE8"},
};

constexpr Name kMsgs[] = {
    {MSG_NULL, "MSG_NULL"},
    {MSG_GET, "MSG_GET"},
    {MSG_GETCURRENT, "MSG_GETCURRENT"},
    {MSG_GETDEFAULT, "MSG_GETDEFAULT"},
    {MSG_GETFIRST, "MSG_GETFIRST"},
    {MSG_GETNEXT, "MSG_GETNEXT"},
    {MSG_SET, "MSG_SET"},
    {MSG_RESET, "MSG_RESET"},
    {MSG_QUERYSUPPORT, "MSG_QUERYSUPPORT"},
    {MSG_XFERREADY, "MSG_XFERREADY"},
    {MSG_CLOSEDSREQ, "MSG_CLOSEDSREQ"},
    {MSG_OPENDSM, "MSG_OPENDSM"},
    {MSG_CLOSEDSM, "MSG_CLOSEDSM"},
    {MSG_OPENDS, "MSG_OPENDS"},
    {MSG_CLOSEDS, "MSG_CLOSEDS"},
    {MSG_USERSELECT, "MSG_USERSELECT"},
    {MSG_DISABLEDS, "MSG_DISABLEDS"},
    {MSG_ENABLEDS, "MSG_ENABLEDS"},
    {MSG_ENABLEDSUIONLY, "MSG_ENABLEDSUIONLY"},
    {MSG_PROCESSEVENT, "MSG_PROCESSEVENT"},
    {MSG_ENDXFER, "MSG_ENDXFER"},
};

constexpr Name kResults[] = {
    {TWRC_SUCCESS, "TWRC_SUCCESS"},         {TWRC_FAILURE, "TWRC_FAILURE"},
    {TWRC_CHECKSTATUS, "TWRC_CHECKSTATUS"}, {TWRC_CANCEL, "TWRC_CANCEL"},
    {TWRC_DSEVENT, "TWRC_DSEVENT"},         {TWRC_NOTDSEVENT, "TWRC_NOTDSEVENT"},
    {TWRC_XFERDONE, "TWRC_XFERDONE"},       {TWRC_ENDOFLIST, "TWRC_ENDOFLIST"},
};

// TWCC_DISKWRITE is left out: the standard has no name for 7, so the trace shows the number.
constexpr Name kConditions[] = {
    {TWCC_SUCCESS, "TWCC_SUCCESS"},
    {TWCC_BUMMER, "TWCC_BUMMER"},
    {TWCC_LOWMEMORY, "TWCC_LOWMEMORY"},
    {TWCC_NODS, "TWCC_NODS"},
    {TWCC_MAXCONNECTIONS, "TWCC_MAXCONNECTIONS"},
    {TWCC_OPERATIONERROR, "TWCC_OPERATIONERROR"},
    {TWCC_BADCAP, "TWCC_BADCAP"},
    {TWCC_BADPROTOCOL, "TWCC_BADPROTOCOL"},
    {TWCC_BADVALUE, "TWCC_BADVALUE"},
    {TWCC_SEQERROR, "TWCC_SEQERROR"},
};

// Appends to a fixed buffer; whatever does not fit is dropped, and one byte is kept for the end.
struct LineWriter {
  std::span<char> out;
  size_t length = 0;

  void Put(char c) {
    if (length + 1 < out.size()) out[length++] = c;
  }
  void Put(const char* text) {
    while (*text) Put(*text++);
  }
  // At least four hex digits, as TWAIN values are usually written.
  void Hex(TW_UINT32 value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    int digits = 4;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    Put("0x");
    for (int d = digits - 1; d >= 0; --d) Put(kDigits[(value >> (4 * d)) & 0xF]);
  }
  void Named(std::span<const Name> names, TW_UINT32 value) {
    for (const Name& n : names)
      if (n.value == value) return Put(n.name);
    Hex(value);
  }
};

}  // namespace

size_t FormatEntryTrace(const EntryTraceCall& call, std::span<char> out) {
  if (out.empty()) return 0;
  LineWriter w{out};
  w.Put("HVSCANDS: ");
  w.Named(kGroups, call.dg);
  w.Put('/');
  w.Named(kDats, call.dat);
  w.Put('/');
  w.Named(kMsgs, call.msg);
  if (call.hasCap) {
    w.Put(" cap=");
    w.Hex(call.cap);
  }
  if (!call.appName.empty()) {
    // The application wrote these bytes: printable ASCII passes, anything else (a quote, a
    // control character, another code page) shows as '?'. The field's last byte is the place of
    // its terminator, so at most size - 1 bytes are read even when the terminator is missing.
    w.Put(" app=\"");
    for (size_t i = 0; i + 1 < call.appName.size() && call.appName[i] != '\0'; ++i) {
      unsigned char c = static_cast<unsigned char>(call.appName[i]);
      w.Put(c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? char(c) : '?');
    }
    w.Put('"');
  }
  w.Put(" -> ");
  w.Named(kResults, call.rc);
  w.Put(' ');
  w.Named(kConditions, call.cc);
  w.Put('\n');
  out[w.length] = '\0';
  return w.length;
}

}  // namespace hv
