// A SANE front end of our own for what scanimage does not do: it reaches the backend through
// Debian's libsane (the dll backend) as every front end does, and
//   sane_client options DEVICE          checks option descriptors, the mode/resolution coupling
//                                       and its RELOAD flags, and the parameters before a scan
//   sane_client nonblocking DEVICE OUT  scans Color 150 dpi of a 100 x 100 mm area, its first
//                                       bytes blocking, then with
//                                       sane_set_io_mode(SANE_TRUE) and select() on
//                                       sane_get_select_fd, checks the parameters before and
//                                       during the scan, and writes the page as a PPM
//   sane_client cancel DEVICE           starts a scan, reads a little, cancels, and checks that
//                                       the next read says SANE_STATUS_CANCELLED and that a
//                                       new scan runs to its end
// Each check prints "ok ..." or "FAIL ..."; the exit status is the number of failures.
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <sys/select.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives one SANE device through the C API and counts failed checks in failures, which main
// returns. main opens the device and passes its handle to Options, ScanNonBlocking or
// CancelThenScan, and these set and read options by name through FindOption and the Set and Get
// helpers. Check only records a result, so a function that cannot go on has to return by itself.
// Within each function the order matters, because later steps rely on the mode, resolution and
// area set earlier.
int failures = 0;

void Check(bool good, const std::string& what) {
  printf("%s %s\n", good ? "ok  " : "FAIL", what.c_str());
  if (!good) ++failures;
}

// Option 0 holds the option count in SANE, so the search starts at 1 and ends at the first null
// descriptor. An option that is not found gives -1.
int FindOption(SANE_Handle h, const char* name) {
  for (int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (!d) return -1;
    if (d->name && strcmp(d->name, name) == 0) return i;
  }
}

// The value is copied because sane_control_option takes a writable buffer and may store there the
// value it really chose.
SANE_Status SetString(SANE_Handle h, const char* name, const char* value, SANE_Int* info) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%s", value);
  return sane_control_option(h, FindOption(h, name), SANE_ACTION_SET_VALUE, buffer, info);
}

// value is this function's own copy, so a value adjusted by the backend does not reach the caller;
// the checks read the option again with GetWord.
SANE_Status SetWord(SANE_Handle h, const char* name, SANE_Word value, SANE_Int* info) {
  return sane_control_option(h, FindOption(h, name), SANE_ACTION_SET_VALUE, &value, info);
}

std::string GetString(SANE_Handle h, const char* name) {
  char buffer[64] = {};
  sane_control_option(h, FindOption(h, name), SANE_ACTION_GET_VALUE, buffer, nullptr);
  return buffer;
}

SANE_Word GetWord(SANE_Handle h, const char* name) {
  SANE_Word w = -1;
  sane_control_option(h, FindOption(h, name), SANE_ACTION_GET_VALUE, &w, nullptr);
  return w;
}

bool ResolutionOffered(SANE_Handle h, SANE_Word dpi) {
  // Fetched on each call, because the list changes with the scan mode.
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, FindOption(h, SANE_NAME_SCAN_RESOLUTION));
  if (!d || d->constraint_type != SANE_CONSTRAINT_WORD_LIST) return false;
  // Element 0 of a SANE word list is the number of values after it: in {2, 150, 300} the loop
  // looks at elements 1 and 2.
  for (int i = 1; i <= d->constraint.word_list[0]; ++i)
    if (d->constraint.word_list[i] == dpi) return true;
  return false;
}

void Options(SANE_Handle h) {
  struct Wanted {
    const char* name;
    SANE_Value_Type type;
    SANE_Unit unit;
  } wanted[] = {
      {SANE_NAME_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE},
      {SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI},
      {SANE_NAME_SCAN_SOURCE, SANE_TYPE_STRING, SANE_UNIT_NONE},
      {SANE_NAME_PREVIEW, SANE_TYPE_BOOL, SANE_UNIT_NONE},
      {SANE_NAME_SCAN_TL_X, SANE_TYPE_FIXED, SANE_UNIT_MM},
      {SANE_NAME_SCAN_TL_Y, SANE_TYPE_FIXED, SANE_UNIT_MM},
      {SANE_NAME_SCAN_BR_X, SANE_TYPE_FIXED, SANE_UNIT_MM},
      {SANE_NAME_SCAN_BR_Y, SANE_TYPE_FIXED, SANE_UNIT_MM},
      {SANE_NAME_BRIGHTNESS, SANE_TYPE_INT, SANE_UNIT_NONE},
      {SANE_NAME_CONTRAST, SANE_TYPE_INT, SANE_UNIT_NONE},
  };
  for (const Wanted& w : wanted) {
    int i = FindOption(h, w.name);
    const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(h, i) : nullptr;
    Check(d && d->type == w.type && d->unit == w.unit, std::string("option ") + w.name + " with its type and unit");
  }
  int groups = 0;
  for (int i = 1; const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i); ++i)
    groups += d->type == SANE_TYPE_GROUP;
  Check(groups == 3, "three option groups");
  // The whole glass by default.
  Check(GetWord(h, SANE_NAME_SCAN_TL_X) == 0 && GetWord(h, SANE_NAME_SCAN_BR_X) == SANE_FIX(297.18) &&
            GetWord(h, SANE_NAME_SCAN_BR_Y) == SANE_FIX(431.8),
        "the whole glass by default");
  SANE_Parameters p{};
  sane_get_parameters(h, &p);
  // The glass is 297.18 mm or 11.7 inches wide and 431.8 mm or 17 inches high, so 11.7 * 300 =
  // 3510 pixels and 17 * 300 = 5100 lines.
  Check(p.format == SANE_FRAME_RGB && p.depth == 8 && p.pixels_per_line == 3510 && p.lines == 5100 &&
            p.bytes_per_line == 3 * 3510,
        "parameters of the default: colour 300 dpi, the glass");

  // The dialog's coupling: 600 dpi only in the bi-level modes.
  Check(!ResolutionOffered(h, 600) && ResolutionOffered(h, 300), "Color offers 150 and 300 dpi");
  SANE_Int info = 0;
  Check(SetString(h, SANE_NAME_SCAN_MODE, "Lineart", &info) == SANE_STATUS_GOOD &&
            (info & SANE_INFO_RELOAD_OPTIONS) && (info & SANE_INFO_RELOAD_PARAMS),
        "Lineart reloads options and parameters");
  Check(ResolutionOffered(h, 600), "Lineart offers 600 dpi");
  // info still holds the options flag from the Lineart call, so the last condition holds only if
  // this call sets info afresh instead of adding to it.
  Check(SetWord(h, SANE_NAME_SCAN_RESOLUTION, 600, &info) == SANE_STATUS_GOOD && (info & SANE_INFO_RELOAD_PARAMS) &&
            !(info & SANE_INFO_RELOAD_OPTIONS),
        "600 dpi in Lineart reloads the parameters only");
  sane_get_parameters(h, &p);
  // 11.7 inches * 600 = 7020 pixels of one bit each; 7020 / 8 = 877.5, rounded up to 878 whole
  // bytes a line.
  Check(p.depth == 1 && p.pixels_per_line == 7020 && p.bytes_per_line == 878, "Lineart 600 dpi parameters");
  Check(SetString(h, SANE_NAME_SCAN_MODE, "Gray", &info) == SANE_STATUS_GOOD && GetWord(h, SANE_NAME_SCAN_RESOLUTION) == 300 &&
            (info & SANE_INFO_RELOAD_OPTIONS),
        "Gray at 600 dpi falls to 300 dpi");
  // The option set last wins: above, choosing Gray lowered the resolution, and here choosing 600
  // dpi changes the mode.
  Check(SetWord(h, SANE_NAME_SCAN_RESOLUTION, 600, &info) == SANE_STATUS_GOOD &&
            GetString(h, SANE_NAME_SCAN_MODE) == "Lineart" && (info & SANE_INFO_RELOAD_OPTIONS),
        "600 dpi chosen in Gray makes the mode Lineart");
  Check(SetString(h, SANE_NAME_SCAN_MODE, "Halftone", &info) == SANE_STATUS_GOOD &&
            GetWord(h, SANE_NAME_SCAN_RESOLUTION) == 600,
        "Halftone keeps 600 dpi");
  const SANE_Option_Descriptor* contrast = sane_get_option_descriptor(h, FindOption(h, SANE_NAME_CONTRAST));
  Check(contrast && !SANE_OPTION_IS_ACTIVE(contrast->cap), "contrast inactive in the bi-level modes");
  Check(SetString(h, SANE_NAME_SCAN_MODE, "Sepia", &info) == SANE_STATUS_INVAL, "an unknown mode is refused");
  Check(SetString(h, SANE_NAME_SCAN_SOURCE, "Film", &info) == SANE_STATUS_INVAL, "an unknown source is refused");
  // A value out of range is no error here: the call succeeds, SANE_INFO_INEXACT reports the
  // change, and reading back gives 297.18 mm instead of 500.
  Check(SetWord(h, SANE_NAME_SCAN_BR_X, SANE_FIX(500.0), &info) == SANE_STATUS_GOOD && (info & SANE_INFO_INEXACT) &&
            GetWord(h, SANE_NAME_SCAN_BR_X) == SANE_FIX(297.18),
        "an area beyond the glass is held at its edge");
  Check(SetWord(h, SANE_NAME_BRIGHTNESS, 1000, &info) == SANE_STATUS_GOOD && GetWord(h, SANE_NAME_BRIGHTNESS) == 100,
        "brightness held to 100");
  // The left edge is still 0, so the right edge moves to 10 mm first and the left edge then meets
  // it, which leaves a width of zero.
  SetWord(h, SANE_NAME_SCAN_BR_X, SANE_FIX(10.0), &info);
  SetWord(h, SANE_NAME_SCAN_TL_X, SANE_FIX(10.0), &info);
  Check(sane_start(h) == SANE_STATUS_INVAL, "an empty area does not start");
}

// Returns false when the scan does not start, a read or wait fails, or the file does not open;
// other failed checks let the scan go on. main checks the result too, so a failed start adds two
// to failures.
bool ScanNonBlocking(SANE_Handle h, const char* out) {
  SANE_Int info;
  SetString(h, SANE_NAME_SCAN_MODE, "Color", &info);
  SetWord(h, SANE_NAME_SCAN_RESOLUTION, 150, &info);
  SetWord(h, SANE_NAME_SCAN_BR_X, SANE_FIX(100.0), &info);
  SetWord(h, SANE_NAME_SCAN_BR_Y, SANE_FIX(100.0), &info);
  SANE_Parameters before{}, during{};
  sane_get_parameters(h, &before);
  Check(sane_set_io_mode(h, SANE_TRUE) == SANE_STATUS_INVAL, "no io mode before the scan");
  SANE_Status s = sane_start(h);
  Check(s == SANE_STATUS_GOOD, std::string("start: ") + sane_strstatus(s));
  if (s != SANE_STATUS_GOOD) return false;
  sane_get_parameters(h, &during);
  // 100 mm is 3.937 inches, and 3.937 * 150 = 590.55, which is cut to 590 whole pixels and lines.
  Check(before.pixels_per_line == during.pixels_per_line && before.lines == during.lines &&
            before.bytes_per_line == during.bytes_per_line && during.pixels_per_line == 590 && during.lines == 590,
        "the parameters before the scan are those of the scan");
  // The first bytes in blocking mode, the rest without: the change comes mid-page.
  std::vector<uint8_t> image;
  std::vector<SANE_Byte> buffer(32768);
  SANE_Int first = 0;
  // 1000 bytes end inside the first line, which takes 590 * 3 = 1770 bytes, so the change of mode
  // does not fall on a line boundary.
  Check(sane_read(h, buffer.data(), 1000, &first) == SANE_STATUS_GOOD && first == 1000, "a blocking read first");
  image.insert(image.end(), buffer.begin(), buffer.begin() + first);
  Check(sane_set_io_mode(h, SANE_TRUE) == SANE_STATUS_GOOD, "non-blocking io");
  SANE_Int fd = -1;
  Check(sane_get_select_fd(h, &fd) == SANE_STATUS_GOOD && fd >= 0, "a select fd");
  int empty = 0, waits = 0;
  for (;;) {
    SANE_Int n = 0;
    s = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &n);
    if (s == SANE_STATUS_EOF) break;
    if (s != SANE_STATUS_GOOD) {
      Check(false, std::string("read: ") + sane_strstatus(s));
      return false;
    }
    // SANE_STATUS_GOOD with no bytes means that nothing is ready yet in non-blocking mode; the end
    // of the page comes as SANE_STATUS_EOF.
    if (n == 0) {
      ++empty;
      fd_set set;
      // select changes the set, and on Linux the timeout as well, so both are built again for each
      // wait. A result of 0 means 30 seconds without data, -1 an error.
      FD_ZERO(&set);
      FD_SET(fd, &set);
      timeval t{30, 0};
      if (select(fd + 1, &set, nullptr, nullptr, &t) <= 0) {
        Check(false, "the select fd became ready");
        return false;
      }
      ++waits;
      continue;
    }
    image.insert(image.end(), buffer.begin(), buffer.begin() + n);
  }
  printf("note: %d empty reads, %d waits on the select fd\n", empty, waits);
  Check(image.size() == size_t(during.bytes_per_line) * size_t(during.lines), "every byte of the image, then EOF");
  FILE* f = fopen(out, "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", during.pixels_per_line, during.lines);
  fwrite(image.data(), 1, image.size(), f);
  fclose(f);
  return true;
}

void CancelThenScan(SANE_Handle h) {
  SANE_Int info;
  SetString(h, SANE_NAME_SCAN_MODE, "Color", &info);
  SetWord(h, SANE_NAME_SCAN_RESOLUTION, 300, &info);
  // The area is still the whole glass, 10530 bytes a line * 5100 lines or about 53.7 million
  // bytes, so one read of up to 65536 leaves the cancel well inside the scan.
  Check(sane_start(h) == SANE_STATUS_GOOD, "start of the scan to cancel");
  std::vector<SANE_Byte> buffer(65536);
  SANE_Int n = 0;
  Check(sane_read(h, buffer.data(), SANE_Int(buffer.size()), &n) == SANE_STATUS_GOOD && n > 0, "some bytes read");
  sane_cancel(h);
  SANE_Status s = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &n);
  // n was above zero after the read before, so n == 0 shows that the cancelled read cleared it.
  Check(s == SANE_STATUS_CANCELLED && n == 0, std::string("read after cancel: ") + sane_strstatus(s));
  SetWord(h, SANE_NAME_SCAN_BR_X, SANE_FIX(50.0), &info);
  SetWord(h, SANE_NAME_SCAN_BR_Y, SANE_FIX(50.0), &info);
  s = sane_start(h);
  Check(s == SANE_STATUS_GOOD, std::string("a new scan after the cancel: ") + sane_strstatus(s));
  size_t total = 0;
  while ((s = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &n)) == SANE_STATUS_GOOD) total += size_t(n);
  SANE_Parameters p{};
  sane_get_parameters(h, &p);
  Check(s == SANE_STATUS_EOF && total == size_t(p.bytes_per_line) * size_t(p.lines), "the new scan is whole");
  sane_cancel(h);
}

}  // namespace

int main(int argc, char** argv) {
  // 100 stands for a run that ended before its first check, here and when sane_init fails.
  if (argc < 3) {
    fprintf(stderr, "usage: sane_client options|nonblocking|cancel DEVICE [OUT]\n");
    return 100;
  }
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return 100;
  SANE_Handle h = nullptr;
  SANE_Status s = sane_open(argv[2], &h);
  Check(s == SANE_STATUS_GOOD, std::string("open ") + argv[2] + ": " + sane_strstatus(s));
  if (s == SANE_STATUS_GOOD) {
    std::string what = argv[1];
    if (what == "options") Options(h);
    // argc > 3 is tested first, so a missing OUT counts as a failure and ScanNonBlocking is not
    // called.
    if (what == "nonblocking") Check(argc > 3 && ScanNonBlocking(h, argv[3]), "non-blocking scan written");
    if (what == "cancel") CancelThenScan(h);
    sane_close(h);
  }
  sane_exit();
  return failures;
}
