// Compares two binary PNM files (P4, P5, P6) by what they show: the same type, size and maxval
// and the same pixel bytes, whatever comments their headers carry. Exit 0 when they match,
// 1 with the first difference on standard error, 2 when a file cannot be read.
//   pnm_same A.pnm B.pnm
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Pnm {
  char type = 0;
  long width = 0, height = 0, maxval = 1;
  std::string pixels;
};

// The next header number, skipping white space and # comments.
bool Number(const std::string& s, size_t* at, long* out) {
  while (*at < s.size()) {
    if (s[*at] == '#') {
      while (*at < s.size() && s[*at] != '\n') ++*at;
    } else if (isspace(static_cast<unsigned char>(s[*at]))) {
      ++*at;
    } else {
      break;
    }
  }
  size_t start = *at;
  long v = 0;
  while (*at < s.size() && isdigit(static_cast<unsigned char>(s[*at]))) v = v * 10 + (s[(*at)++] - '0');
  *out = v;
  return *at > start;
}

bool Read(const char* path, Pnm* p) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  std::string s(size_t(f.tellg()), '\0');
  f.seekg(0);
  if (!f.read(s.data(), std::streamsize(s.size()))) return false;
  if (s.size() < 3 || s[0] != 'P' || (s[1] != '4' && s[1] != '5' && s[1] != '6')) return false;
  p->type = s[1];
  size_t at = 2;
  if (!Number(s, &at, &p->width) || !Number(s, &at, &p->height)) return false;
  if (p->type != '4' && !Number(s, &at, &p->maxval)) return false;
  ++at;  // the one white-space byte before the pixels
  const long row = p->type == '4' ? (p->width + 7) / 8 : p->type == '5' ? p->width : 3 * p->width;
  const size_t bytes = size_t(row) * size_t(p->height);
  if (at > s.size() || s.size() - at < bytes) return false;
  p->pixels = s.substr(at, bytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pnm_same A.pnm B.pnm\n");
    return 2;
  }
  Pnm a, b;
  if (!Read(argv[1], &a) || !Read(argv[2], &b)) {
    fprintf(stderr, "pnm_same: cannot read %s\n", !Read(argv[1], &a) ? argv[1] : argv[2]);
    return 2;
  }
  if (a.type != b.type || a.width != b.width || a.height != b.height || a.maxval != b.maxval) {
    fprintf(stderr, "pnm_same: P%c %ldx%ld/%ld against P%c %ldx%ld/%ld\n", a.type, a.width, a.height, a.maxval,
            b.type, b.width, b.height, b.maxval);
    return 1;
  }
  if (a.pixels != b.pixels) {
    size_t i = 0;
    while (a.pixels[i] == b.pixels[i]) ++i;
    fprintf(stderr, "pnm_same: pixels differ first at byte %zu (%u against %u)\n", i, unsigned(uint8_t(a.pixels[i])),
            unsigned(uint8_t(b.pixels[i])));
    return 1;
  }
  return 0;
}
