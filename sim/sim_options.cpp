// Command-line parsing and the --help text of scanner-sim.
#include "sim_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hv::sim {

namespace {

// Accepts a whole number in any base strtoull knows with base 0: "9" and "0x09" give 9, "010" is
// octal and gives 8. Text that is null, empty, signed with a leading minus, followed by other
// characters or above max is refused, and *out is then left as it was.
bool Number(const char* text, uint64_t max, uint64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoull reports overflow only through errno and does not reset it on success, so a stale
  // value from an earlier call would refuse good input.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (*end || errno || v > max || text[0] == '-') return false;
  *out = v;
  return true;
}

// Four comma-separated 16-bit numbers.
bool Four(const char* text, uint64_t (&v)[4]) {
  // The commas are overwritten with zeros below, so the work is done on a copy; argv text is
  // const.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", text);
  char* p = buf;
  for (int i = 0; i < 4; ++i) {
    char* comma = std::strchr(p, ',');
    // The first three numbers must be followed by a comma and the last must not. "1,2,3" fails at
    // i = 2 for want of a comma, "1,2,3,4,5" at i = 3 because one is left over.
    if ((i < 3) != (comma != nullptr)) return false;
    if (comma) *comma = 0;
    // An empty field, as in "1,,3,4", reaches Number as an empty string and is refused there.
    // Earlier entries of v are already written by then, so v is usable only when the result is
    // true.
    if (!Number(p, 65535, &v[i])) return false;
    if (comma) p = comma + 1;
  }
  return true;
}

// Touches the request only after the four numbers have parsed, so a bad --area leaves it
// unchanged. The casts lose nothing, as Four caps each value at 65535. No check against the glass
// size is made here.
bool Area(const char* text, ScanRequest* r) {
  uint64_t v[4];
  if (!Four(text, v)) return false;
  r->left = uint16_t(v[0]);
  r->top = uint16_t(v[1]);
  r->width = uint16_t(v[2]);
  r->length = uint16_t(v[3]);
  return true;
}

// Returns 0 so that a branch can report and leave in one statement. fmt must hold exactly one %s,
// which takes arg.
int Fail(std::span<char> err, const char* fmt, const char* arg) {
  std::snprintf(err.data(), err.size(), fmt, arg);
  return 0;
}

}  // namespace

// Walks argv once from left to right and stores each option as it is met, so a repeated option
// keeps its last value and the first bad one ends the parse. What was stored before a failure
// stays in *o. Paths are kept as pointers into argv, which must therefore outlive the options.
int ParseOptions(int argc, const char* const* argv, Options* o, std::span<char> err) {
  ServerConfig& s = o->server;
  DeviceConfig& d = o->device;
  RenderRequest& rr = o->render;
  // The job that --render delivers when no job option is given; --mode, --dpi, --area and
  // --brightness then replace single fields of it. Code 1 is what --dpi 300 stores.
  rr.request = ScanRequest{1, kModeColour, 5, 0, 0, 0, kGlassWidth, kGlassLength, 0};
  // Kept apart until the end so that --sheet and --side may come in either order.
  uint32_t sheet = 0, back = 0;
  bool paramsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Takes the next argument and moves i onto it, so the loop does not read it again as an
    // option. It returns nullptr at the end of the line. The text is not inspected: "--page --jam"
    // takes "--jam" as the file name.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // Number writes n only on success, so the branches below test num() first and look at n after
    // it; the short-circuit of || keeps that order.
    uint64_t n = 0;
    // A missing value needs no test of its own here, since Number refuses nullptr.
    auto num = [&](uint64_t max) -> bool { return Number(value(), max, &n); };
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      // Parsing goes on after --help, so a bad option later on the line still makes the call fail.
      o->help = true;
    } else if (!std::strcmp(a, "--listen")) {
      const char* v = value();
      // Without ":PORT" ParseAddress leaves s.port alone and the configured default stands. The
      // empty string replaces a missing value because %s must not be given a null pointer.
      if (!v || !ParseAddress(v, &s.listenAddr, &s.port)) return Fail(err, "bad --listen %s", v ? v : "");
    } else if (!std::strcmp(a, "--sheets")) {
      if (!num(1000000)) return Fail(err, "bad %s value", a);
      d.sheets = uint32_t(n);
    } else if (!std::strcmp(a, "--duplex-unit")) {
      d.duplexUnit = true;
    } else if (!std::strcmp(a, "--status")) {
      if (!num(255)) return Fail(err, "bad %s value", a);
      d.status = uint8_t(n);
    } else if (!std::strcmp(a, "--jam")) {
      d.jam = true;
    } else if (!std::strcmp(a, "--busy")) {
      s.busy = true;
    } else if (!std::strcmp(a, "--hello") || !std::strcmp(a, "--accept")) {
      // Sixteen bytes, or 32 hex digits, is the longest greeting or answer. ParseHex returns -1
      // for longer text.
      uint8_t bytes[16];
      const char* v = value();
      int len = v ? ParseHex(v, bytes) : -1;
      // Covers a missing value, bad hex and a result of no bytes at once. The third character of
      // the option, 'h' or 'a', then tells which of the two frames is replaced.
      if (len <= 0) return Fail(err, "bad %s value (hex bytes, e.g. 040000)", a);
      (a[2] == 'h' ? s.hello : s.accept).assign(bytes, bytes + len);
    } else if (!std::strcmp(a, "--rate")) {
      if (!num(UINT64_MAX / 1000000)) return Fail(err, "bad %s value", a);
      // Bytes per second; 0 turns the limit off, as Pace returns at once for it.
      s.rate = n;
    } else if (!std::strcmp(a, "--page")) {
      o->pagePath = value();
      if (!o->pagePath) return Fail(err, "%s needs a file", a);
    } else if (!std::strcmp(a, "--page-dpi")) {
      // The range starts at 1, so the n == 0 test is needed beside the upper bound that num
      // checks.
      if (!num(4800) || n == 0) return Fail(err, "bad %s value (1..4800)", a);
      d.pageDpi = uint32_t(n);
    } else if (!std::strcmp(a, "--log")) {
      s.logPath = value();
      if (!s.logPath) return Fail(err, "%s needs a file", a);
    } else if (!std::strcmp(a, "--log-times")) {
      s.logTimes = true;
    } else if (!std::strcmp(a, "--push-state")) {
      if (!num(255)) return Fail(err, "bad %s value", a);
      d.pushState = uint8_t(n);
    } else if (!std::strcmp(a, "--press-start-after")) {
      // 86400000 ms is 24 * 60 * 60 * 1000, one day. Zero is refused, so the option cannot ask for
      // an immediate press.
      if (!num(86400000) || n == 0) return Fail(err, "bad %s value (milliseconds, > 0)", a);
      d.pressStartAfterMs = uint32_t(n);
    } else if (!std::strcmp(a, "--drop-after")) {
      // The field is signed because SendParts takes a negative limit as "no fault". Zero is a real
      // limit: the connection closes before its first byte is sent.
      if (!num(INT64_MAX)) return Fail(err, "bad %s value", a);
      s.dropAfter = int64_t(n);
    } else if (!std::strcmp(a, "--stall-after")) {
      // Same range as --drop-after. When both are given, SendParts lets the smaller limit act, and
      // the stall if they are equal.
      if (!num(INT64_MAX)) return Fail(err, "bad %s value", a);
      s.stallAfter = int64_t(n);
    } else if (!std::strcmp(a, "--short-reply")) {
      // The bound of 255 comes first so that the casts to uint8_t cannot wrap. The opcode must be
      // in the table and have a fixed reply to shorten: 0x09 has one byte and passes, 0x08 has
      // none and is refused.
      if (!num(255) || !FindOpcode(uint8_t(n)) || !FindOpcode(uint8_t(n))->replyLength)
        return Fail(err, "bad %s value (an opcode with a reply, e.g. 0x09)", a);
      s.shortReplyOpcode = int(n);
    } else if (!std::strcmp(a, "--trickle")) {
      // Zero is refused because trickleMs == 0 means that replies are not trickled.
      if (!num(60000) || n == 0) return Fail(err, "bad %s value (milliseconds a byte, 1..60000)", a);
      s.trickleMs = uint32_t(n);
    } else if (!std::strcmp(a, "--backlog-full")) {
      s.backlogFull = true;
    } else if (!std::strcmp(a, "--fault-connections")) {
      if (!num(UINT32_MAX)) return Fail(err, "bad %s value", a);
      s.faultConnections = uint32_t(n);
    } else if (!std::strcmp(a, "--read-status")) {
      if (!num(255) || n == 0) return Fail(err, "bad %s value (1..255)", a);
      d.readStatus = uint8_t(n);
    } else if (!std::strcmp(a, "--read-header-extra")) {
      if (!num(65535) || n == 0) return Fail(err, "bad %s value (1..65535)", a);
      d.readHeaderExtra = uint32_t(n);
    } else if (!std::strcmp(a, "--read-header-short")) {
      if (!num(65535) || n == 0) return Fail(err, "bad %s value (1..65535)", a);
      d.readHeaderShort = uint32_t(n);
    } else if (!std::strcmp(a, "--fault-read")) {
      if (!num(UINT32_MAX)) return Fail(err, "bad %s value", a);
      d.faultRead = uint32_t(n);
    } else if (!std::strcmp(a, "--geometry")) {
      // Four numbers of at most 65535, stored in the order given. Zeros are accepted too.
      uint64_t v[4];
      const char* g = value();
      if (!g || !Four(g, v)) return Fail(err, "bad %s value (RAWPIXELS,RAWLINES,PIXELS,LINES)", a);
      // A separate flag is needed because an all-zero geometry is itself a possible answer and
      // cannot double as "not set".
      d.geometryOverride = true;
      d.geometry = {uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]), uint16_t(v[3])};
    } else if (!std::strcmp(a, "--status-after-scan")) {
      const char* v = value();
      // "none" shares the int field with the status bytes 0..255, which is why it is stored as a
      // special constant.
      if (v && !std::strcmp(v, "none")) {
        d.statusAfterScan = kDropStatusAfterScan;
      } else {
        // A missing value also lands here and is refused by Number.
        if (!Number(v, 255, &n)) return Fail(err, "bad %s value (0..255 or none)", a);
        d.statusAfterScan = int(n);
      }
    } else if (!std::strcmp(a, "--geometry-from")) {
      // Counting starts at 1, so 0 names no request and is refused.
      if (!num(UINT32_MAX) || n == 0) return Fail(err, "bad %s value (1..)", a);
      d.geometryFrom = uint32_t(n);
    } else if (!std::strcmp(a, "--no-discovery")) {
      s.discovery = false;
    } else if (!std::strcmp(a, "--exit-after-connections")) {
      // RunServer reads 0 as "no limit", so a given 0 is an error and not a way to ask for that.
      if (!num(UINT32_MAX) || n == 0) return Fail(err, "bad %s value", a);
      s.exitAfterConnections = uint32_t(n);
    } else if (!std::strcmp(a, "--ready-file")) {
      o->readyFile = value();
      if (!o->readyFile) return Fail(err, "%s needs a file", a);
    } else if (!std::strcmp(a, "--lifetime")) {
      // 86400 seconds is one day. Zero is refused since it stands for no limit in the field.
      if (!num(86400) || n == 0) return Fail(err, "bad %s value (seconds, 1..86400)", a);
      o->lifetimeSeconds = uint32_t(n);
    } else if (!std::strcmp(a, "--threads")) {
      if (!num(64)) return Fail(err, "bad %s value (0..64)", a);
      d.renderThreads = uint32_t(n);
    } else if (!std::strcmp(a, "--render")) {
      // Independent of the job options, which go into rr.request, so --render may stand before or
      // after them.
      rr.outPath = value();
      if (!rr.outPath) return Fail(err, "%s needs a file", a);
    } else if (!std::strcmp(a, "--mode")) {
      const char* v = value();
      if (!v) return Fail(err, "%s needs a value", a);
      // Names are compared exactly, including case; two spellings lead to the same mode code,
      // except for "photo".
      if (!std::strcmp(v, "color") || !std::strcmp(v, "colour")) rr.request.modeCode = kModeColour;
      else if (!std::strcmp(v, "gray") || !std::strcmp(v, "grey")) rr.request.modeCode = kModeGrey;
      else if (!std::strcmp(v, "photo")) rr.request.modeCode = kModePhoto;
      else if (!std::strcmp(v, "text") || !std::strcmp(v, "bw")) rr.request.modeCode = kModeText;
      else return Fail(err, "bad --mode %s (color, gray, photo, text or bw)", v);
    } else if (!std::strcmp(a, "--dpi")) {
      // This bound alone still lets values such as 200 through; the chain below refuses whatever
      // is not one of the four resolutions.
      if (!num(600)) return Fail(err, "bad %s value", a);
      // Codes follow the wire format and not the size of the number: 150, 300 and 600 dpi are 0, 1
      // and 2, while 50 dpi has the separate prescan code.
      if (n == 50) rr.request.resolutionCode = kPrescanResolution;
      else if (n == 150) rr.request.resolutionCode = 0;
      else if (n == 300) rr.request.resolutionCode = 1;
      else if (n == 600) rr.request.resolutionCode = 2;
      else return Fail(err, "bad %s value (50, 150, 300 or 600)", a);
    } else if (!std::strcmp(a, "--area")) {
      const char* v = value();
      if (!v || !Area(v, &rr.request)) return Fail(err, "bad %s value (LEFT,TOP,WIDTH,LENGTH)", a);
    } else if (!std::strcmp(a, "--brightness")) {
      // 5 is neutral; by the formula in the help text, 7 adds (7 - 5) * 16 = 32 to a pixel.
      if (!num(9) || n == 0) return Fail(err, "bad %s value (1..9)", a);
      rr.request.brightness = uint8_t(n);
    } else if (!std::strcmp(a, "--params")) {
      uint8_t bytes[kParamsSize + 1];
      const char* v = value();
      // The count must match exactly: 26 digits give 13 bytes. 28 digits still fit the buffer, but
      // make 14 bytes and are refused.
      if (!v || ParseHex(v, bytes) != int(kParamsSize))
        return Fail(err, "bad %s value (26 hex digits)", a);
      DecodeScanParams(std::span<const uint8_t>(bytes, kParamsSize), &rr.request);
      paramsGiven = true;
    } else if (!std::strcmp(a, "--sheet")) {
      if (!num(1000000)) return Fail(err, "bad %s value", a);
      sheet = uint32_t(n);
    } else if (!std::strcmp(a, "--side")) {
      const char* v = value();
      // The null test comes before strcmp in both comparisons, so a missing value falls through to
      // the error.
      if (v && !std::strcmp(v, "front")) back = 0;
      else if (v && !std::strcmp(v, "back")) back = 1;
      else return Fail(err, "bad --side %s (front or back)", v ? v : "");
    } else {
      // Bare words end here as well, since no positional arguments exist.
      return Fail(err, "unknown option %s (see --help)", a);
    }
  }
  (void)paramsGiven;
  // Sheet 3 gives 6 for its front and 7 for its back, so the lowest bit is the side. With neither
  // option the stamp is 0, the flatbed. The largest accepted sheet gives 2000001, which fits the
  // field.
  rr.stamp = sheet * 2 + back;
  return 1;
}

// Returns a string literal, which the caller must not free. The raw string keeps line breaks as
// typed, and its first line starts right after the opening parenthesis to avoid a blank line.
// Ranges and defaults here repeat what the parser and the configuration hold, so a change there
// needs one here.
const char* HelpText() {
  return R"(scanner-sim: the simulated HALDEN VIRKOSA Q72 PCL scanner (TCP command channel and
network discovery responder).

Usage: scanner-sim [options]            serve, printing "ready" once listening
       scanner-sim --render OUT [job]   write the image a job delivers, then exit

Serving:
  --listen ADDR[:PORT]      command channel address (default 127.0.0.1:4567)
  --exit-after-connections N  stop after N TCP connections have ended (default: run until
                            SIGTERM or SIGINT)
  --log FILE                write every frame, command block and discovery datagram
                            received as "NAME HEX" lines; "# ..." lines are events
  --log-times               end every event line with " @" and the wall-clock time in
                            seconds since 1970 (microseconds)
  --no-discovery            do not answer announcements on UDP 4568 (default: answer; see
                            below)
  --threads N               render threads (default one per processor, at most 8)
  --ready-file FILE         once listening, write the process id to FILE (atomically, by
                            rename); the file is removed when the simulator ends.  If it
                            cannot listen, FILE holds "failed: REASON" instead
  --lifetime SECONDS        stop by itself after SECONDS (a safety net for test harnesses)

Device:
  --sheets N                sheets in the feeder (default 0); each feeder scan takes one
                            (a two-sided scan takes it after its back side)
  --duplex-unit             a two-sided unit is fitted (condition byte 0 bit 7)
  --status N                status byte of CMD_GET_STATUS (default 0 ready; 1 jam,
                            2 machine error, 3 busy)
  --jam                     paper jam (condition byte 1 bit 1)
  --busy                    greet every connection with NET_HELLO busy (04 00 01) and close
  --hello HEX               greeting bytes instead of 040000 (for bad greetings)
  --accept HEX              answer to NET_OPEN instead of 040200
  --page FILE               a binary PNM (P5 grey or P6 colour, maxval <= 255) lying on the
                            glass from its top-left corner instead of the test chart
  --page-dpi N              resolution of the --page image (default 600); beyond its edges
                            the glass is white
  --rate BYTES_PER_S        limit the scan data rate (default 0: as fast as possible)
  --push-state N            CMD_PUSH_POLL answer while armed and the key is not pressed
                            (default 0 = waiting)
  --press-start-after MS    press the Start key MS milliseconds after each CMD_PUSH_ARM

  The Start key is also pressed by SIGUSR1.  A press counts only while the device is armed
  (CMD_PUSH_ARM accepted, no CMD_PUSH_RELEASE since); the next CMD_PUSH_POLL then answers 2,
  later polls 0 again.  Polls while not armed answer 1.

Faults:
  --drop-after N            close a connection once N bytes were sent on it
  --stall-after N           send nothing more once N bytes were sent on a connection (it
                            keeps reading and logging)
  --short-reply OPCODE      the reply to OPCODE (e.g. 0x09) lacks its last byte (READ_DATA:
                            a 4-byte header and no data)
  --fault-connections N     the three faults above only on the first N connections
                            (default 0: all)
  --trickle MS              every CMD_READ_DATA reply (header and data) goes out one byte
                            every MS milliseconds; a client that closes ends it
  --backlog-full            the listen backlog is full and never accepted: a connect to
                            the command channel never completes (nothing is logged for it)
  --read-status N           CMD_READ_DATA header with status N and no data
  --read-header-extra N     the header announces N bytes more than follow
  --read-header-short N     the header announces N bytes fewer than follow
  --fault-read K            the read faults hit read K (1-based) of each scan (default 1;
                            0 = every read)
  --geometry RP,RL,W,H      CMD_GET_GEOMETRY announces raw pixels RP, raw lines RL, image
                            W x H whatever the parameters; a scan then delivers raw lines of
                            that size (scans above 1 GiB are refused)
  --status-after-scan N|none   once a scan's data were all sent (until the next scan starts)
                            CMD_GET_STATUS answers N (e.g. 1 jam), or "none": the connection
                            is closed without an answer
  --geometry-from N         ... only from the Nth CMD_GET_GEOMETRY of the device's life on
                            (default 1), e.g. 2: the prepare sees the true geometry and the
                            start of the run another

Render (--render OUT; writes P6 colour, P5 grey or P4 bi-level):
  --mode color|gray|photo|text|bw   (bw = text; default color)
  --dpi 50|150|300|600      (50 is the prescan resolution code 0xFF; default 300)
  --area L,T,W,H            left, top, width, length in 1/600 inch, as in the parameter
                            block (default the whole glass 0,0,7020,10200)
  --brightness 1..9         (default 5, neutral)
  --params HEX              the 13 parameter bytes (26 hex digits, as in the log) instead
                            of --mode/--dpi/--area/--brightness
  --sheet K --side front|back   the page stamp of feeder sheet K (1-based; default 0 =
                            flatbed)
  --page FILE --page-dpi N  as above

Geometry: image pixels = width / s, image lines = length / s with s = 600 / dpi (1/600
inch per pixel), after clipping the area to the glass (7020 x 10200).  Raw pixels per line =
image pixels + 64, rounded up to a multiple of 128; raw lines = image lines.  An area under
one pixel gives all-zero geometry.  Raw lines: colour R, G, B planes of raw pixels each;
grey one byte a pixel; bi-level one bit a pixel, 1 = black, MSB first.  The padding past the
image reads black (0 bytes, 1 bits).  Each pixel is the mean of the s x s page points it
covers; grey = (77 R + 150 G + 29 B + 128) >> 8; text = grey < 128 is black; photo = 4x4
ordered dither on the device pixel grid; brightness code b adds (b - 5) * 16.

Discovery: a datagram "9015" + dotted IPv4 text sent to the listen address, UDP 4568, is
answered with that address text to the sender's address, port 4569, from the listen
address.  For a listen address outside 127.0.0.0/8 a second socket on 0.0.0.0:4568
(SO_REUSEADDR, SO_REUSEPORT) takes broadcasts, so several simulators answer one search.
)";
}

}  // namespace hv::sim
