// The SANE backend's platform-free core: hvq72.conf and device names, the scan request from the
// options, and the raw line conversion.
#include <gtest/gtest.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sane/backend_config.h"
#include "sane/image_lines.h"
#include "sane/scan_options.h"

using namespace hv::sane;

TEST(SaneConfig, NetLinesCommentsAndSettings) {
  BackendConfig c;
  DefaultConfig(&c);
  ParseConfig("# devices\n"
              "net 192.0.2.17\n"
              "  net   scanner.example:4600   # a second one\n"
              "net 192.0.2.17\n"          // the same device again: listed once
              "timeout 2500\n"
              "search off\n"
              "search-wait 0\r\n"
              "search-listen 900\n"
              "snmp-community public\n"
              "colour-600 on\n",
              &c);
  ASSERT_EQ(c.deviceCount, 2u);
  EXPECT_STREQ(c.devices[0].host, "192.0.2.17");
  EXPECT_EQ(c.devices[0].port, 4567);
  EXPECT_STREQ(c.devices[1].host, "scanner.example");
  EXPECT_EQ(c.devices[1].port, 4600);
  EXPECT_EQ(c.timeoutMs, 2500u);
  EXPECT_FALSE(c.search);
  EXPECT_EQ(c.searchWaitMs, 0u);
  EXPECT_EQ(c.searchListenMs, 900u);
  EXPECT_STREQ(c.snmpCommunity, "public");
  EXPECT_TRUE(c.colour600);
  EXPECT_EQ(c.badLines, 0);
  BackendConfig d;
  DefaultConfig(&d);
  EXPECT_STREQ(d.snmpCommunity, "mirkal");
  EXPECT_FALSE(d.colour600);
  // A key given twice is no error: the later line wins, so on followed by off ends as off with no
  // bad line counted.
  ParseConfig("colour-600 on\ncolour-600 off\n", &d);
  EXPECT_FALSE(d.colour600);
  EXPECT_EQ(d.badLines, 0);
}

TEST(SaneConfig, BadLinesAreSkippedAndCounted) {
  const char* bad[] = {
      "net",                    // no address
      "net 1.2.3.4 extra",      // more than one word
      "net 1.2.3.4:0",          // port 0
      "net 1.2.3.4:65536",      // port too large
      "net bad/name",           // no host name has '/'
      "timeout 0",              // a time-out of nothing
      "timeout 99999999999",    // beyond a day
      "search maybe",
      "scanner 1.2.3.4",        // not a keyword
      "snmp-community",         // no community
      "snmp-community a b",     // two words
      "colour-600",             // no value
      "colour-600 yes",         // not on or off
      "colour-600 on off",
      "color-600 on",           // not the key's spelling
  };
  for (const char* line : bad) {
    BackendConfig c;
    DefaultConfig(&c);
    ParseConfig(std::string("net 10.0.0.1\n") + line + "\n", &c);
    EXPECT_EQ(c.badLines, 1) << line;
    EXPECT_EQ(c.firstBadLine, 2) << line;
    EXPECT_EQ(c.deviceCount, 1u) << line;
    EXPECT_EQ(c.timeoutMs, kDefaultTimeoutMs) << line;
    EXPECT_TRUE(c.search) << line;
    EXPECT_STREQ(c.snmpCommunity, "mirkal") << line;
    EXPECT_FALSE(c.colour600) << line;
  }
  BackendConfig c;
  DefaultConfig(&c);
  // An overlong community is refused as a whole, not cut to fit: the line counts as bad and the
  // default community stays.
  ParseConfig("snmp-community " + std::string(300, 'x') + "\n", &c);
  EXPECT_EQ(c.badLines, 1);
  EXPECT_STREQ(c.snmpCommunity, "mirkal");
}

TEST(SaneConfig, DeviceListIsBounded) {
  std::string text;
  // The hundred addresses all differ, so merging repeated devices cannot be what keeps the count
  // down; only the limit can.
  for (int i = 0; i < 100; ++i) text += "net 10.0.0." + std::to_string(i) + "\n";
  BackendConfig c;
  DefaultConfig(&c);
  ParseConfig(text, &c);
  EXPECT_EQ(c.deviceCount, kMaxConfigDevices);
}

// Device names take an optional hvq72: prefix and an optional port. Formatting writes the port
// only when it is not the default, so a formatted name can be parsed again to the same address.
TEST(SaneConfig, DeviceNames) {
  DeviceAddress a{};
  ASSERT_EQ(ParseDeviceAddress("hvq72:127.0.0.5", &a), 1);
  EXPECT_STREQ(a.host, "127.0.0.5");
  EXPECT_EQ(a.port, 4567);
  ASSERT_EQ(ParseDeviceAddress("127.0.0.5:4999", &a), 1);
  EXPECT_EQ(a.port, 4999);
  char name[64];
  FormatDeviceName(a, name, sizeof name);
  EXPECT_STREQ(name, "127.0.0.5:4999");
  ASSERT_EQ(ParseDeviceAddress("10.1.2.3", &a), 1);
  FormatDeviceName(a, name, sizeof name);
  EXPECT_STREQ(name, "10.1.2.3");
  // Empty hosts, an empty or non-numeric port and a host of 300 characters give 0, the result for
  // a name that cannot be used.
  EXPECT_EQ(ParseDeviceAddress("", &a), 0);
  EXPECT_EQ(ParseDeviceAddress("hvq72:", &a), 0);
  EXPECT_EQ(ParseDeviceAddress("1.2.3.4:", &a), 0);
  EXPECT_EQ(ParseDeviceAddress("1.2.3.4:x", &a), 0);
  EXPECT_EQ(ParseDeviceAddress(std::string(300, 'a'), &a), 0);
}

// Corners arrive in millimetres as SANE fixed-point numbers and leave as 1/600 inch, while pixels
// and lines are counted at the chosen resolution. The default request covers the whole glass.
TEST(SaneRequest, AreaInMillimetresToDeviceUnits) {
  OptionValues v = DefaultOptionValues(false);
  ScanRequest r{};
  ASSERT_EQ(ComputeScanRequest(v, &r), 1);
  EXPECT_EQ(r.params.left, 0);
  EXPECT_EQ(r.params.width, kGlassWidth600);
  EXPECT_EQ(r.params.length, kGlassLength600);
  EXPECT_EQ(r.params.resolutionCode, 1);  // 300 dpi
  EXPECT_EQ(r.params.modeCode, 3);        // colour
  EXPECT_EQ(r.params.brightnessCode, 5);
  EXPECT_EQ(r.params.source, 0);
  EXPECT_EQ(r.pixels, 3510);
  EXPECT_EQ(r.lines, 5100);

  // 25.4 mm is one inch, so left is 600 and top 1200; the far corner at 127 mm is 3000, which
  // gives 2400 x 1800 units. At 150 dpi that is 2400 x 150 / 600 = 600 pixels and 450 lines.
  // SANE_FIX cuts 25.4 to slightly less, about 599.9999 units, so the conversion has to round:
  // truncation would give 599.
  v.tlX = SANE_FIX(25.4);
  v.tlY = SANE_FIX(50.8);
  v.brX = SANE_FIX(127.0);
  v.brY = SANE_FIX(127.0);
  v.mode = kModeLineart;
  v.resolution = 150;
  v.brightness = 100;
  v.source = kSourceAdfDuplex;
  ASSERT_EQ(ComputeScanRequest(v, &r), 1);
  EXPECT_EQ(r.params.left, 600);
  EXPECT_EQ(r.params.top, 1200);
  EXPECT_EQ(r.params.width, 2400);
  EXPECT_EQ(r.params.length, 1800);
  EXPECT_EQ(r.params.modeCode, 0);
  EXPECT_EQ(r.params.resolutionCode, 0);
  EXPECT_EQ(r.params.brightnessCode, 9);
  EXPECT_EQ(r.params.source, 2);
  EXPECT_EQ(r.pixels, 600);
  EXPECT_EQ(r.lines, 450);

  // Corners the other way round name the same rectangle; a preview is the 50 dpi code.
  std::swap(v.tlX, v.brX);
  // The preview overrides the 150 dpi still held in the options: 2400 units at 50 dpi are 200
  // pixels. Left stays 600 because the smaller of the swapped edges is taken.
  v.preview = SANE_TRUE;
  ASSERT_EQ(ComputeScanRequest(v, &r), 1);
  EXPECT_EQ(r.params.left, 600);
  EXPECT_EQ(r.params.width, 2400);
  EXPECT_EQ(r.params.resolutionCode, 0xFF);
  EXPECT_EQ(r.pixels, 200);

  // Equal left and right edges leave no width, and the request is refused with 0.
  v.brX = v.tlX;
  EXPECT_EQ(ComputeScanRequest(v, &r), 0);
}

// The option runs from -100 to 100 and the codes from 1 to 9, with 5 in the middle. The steps are
// not a rounded straight line: between 5 at 0 and 9 at 100, 60 would fall at 7.4, yet its code is
// 8. A value just below zero, -1, still gets the middle code.
TEST(SaneRequest, BrightnessCodes) {
  OptionValues v = DefaultOptionValues(false);
  ScanRequest r{};
  const struct {
    int32_t brightness;
    uint8_t code;
  } cases[] = {{-100, 1}, {-1, 5}, {0, 5}, {60, 8}, {100, 9}};
  for (const auto& c : cases) {
    v.brightness = c.brightness;
    ComputeScanRequest(v, &r);
    EXPECT_EQ(r.params.brightnessCode, c.code) << c.brightness;
  }
}

TEST(SaneOptions, ValuesOutsideTheirListsAreRefused) {
  OptionValues v = DefaultOptionValues(false);
  SANE_Int info = 0;
  EXPECT_EQ(SetOptionValue(&v, kOptSource, "ADF Duplex", &info), SANE_STATUS_INVAL);  // no unit
  // The first argument of DefaultOptionValues says whether the document feeder is there; the same
  // source string is refused without it and accepted with it.
  OptionValues d = DefaultOptionValues(true);
  EXPECT_EQ(SetOptionValue(&d, kOptSource, "ADF Duplex", &info), SANE_STATUS_GOOD);
  EXPECT_EQ(d.source, kSourceAdfDuplex);
  // A resolution that is not in the list is moved to the nearest entry instead of being refused:
  // 200 is 50 away from 150 and 100 away from 300. SANE_INFO_INEXACT tells the frontend to read
  // the value back.
  SANE_Word dpi = 200;
  EXPECT_EQ(SetOptionValue(&v, kOptResolution, &dpi, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(v.resolution, 150);
  EXPECT_TRUE(info & SANE_INFO_INEXACT);
  // The option holding the number of options is read-only, an index equal to that number is past
  // the last option, and a null value has nothing to read. All three give SANE_STATUS_INVAL.
  EXPECT_EQ(SetOptionValue(&v, kOptCount, &dpi, &info), SANE_STATUS_INVAL);
  EXPECT_EQ(SetOptionValue(&v, kOptionCount, &dpi, &info), SANE_STATUS_INVAL);
  EXPECT_EQ(SetOptionValue(&v, kOptMode, nullptr, &info), SANE_STATUS_INVAL);
}

// The resolution list of each mode and what a choice does to the other option, with the dialog's
// coupling (the default) and with colour-600, where every mode offers 600 dpi and neither list
// moves the other.
TEST(SaneOptions, ResolutionListFollowsTheModeUnlessColour600) {
  const struct {
    bool colour600;
    int32_t mode;
    int resolutions;  // entries of the word list: 150, 300 (and 600)
  } lists[] = {{false, kModeColor, 2}, {false, kModeGray, 2}, {false, kModeHalftone, 3}, {false, kModeLineart, 3},
               {true, kModeColor, 3},  {true, kModeGray, 3},  {true, kModeHalftone, 3},  {true, kModeLineart, 3}};
  for (const auto& c : lists) {
    OptionValues v = DefaultOptionValues(false, c.colour600);
    // The mode is written straight into the values, so the coupling in SetOptionValue does not run
    // and the table is built for exactly this mode.
    v.mode = c.mode;
    OptionTable t;
    BuildOptionTable(v, &t);
    const SANE_Option_Descriptor& d = t.descriptor[kOptResolution];
    // The constraint is a union, so its type has to be checked before word_list is read. By SANE's
    // convention word 0 holds the number of entries and the values start at word 1; the count is
    // asserted because the loop below reads that many.
    ASSERT_EQ(d.constraint_type, SANE_CONSTRAINT_WORD_LIST);
    ASSERT_EQ(d.constraint.word_list[0], c.resolutions) << c.colour600 << " mode " << c.mode;
    constexpr SANE_Word kDpi[] = {150, 300, 600};
    for (int i = 0; i < c.resolutions; ++i) EXPECT_EQ(d.constraint.word_list[1 + i], kDpi[i]);
  }

  // mode before, dpi before, the option set and its value, mode and dpi after, RELOAD flags.
  const struct {
    bool colour600;
    int32_t mode, dpi;
    int option;
    const char* modeValue;
    SANE_Word dpiValue;
    int32_t modeAfter, dpiAfter;
    SANE_Int flags;
  } choices[] = {
      {false, kModeColor, 300, kOptResolution, nullptr, 600, kModeLineart, 600,
       SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS},
      {false, kModeGray, 300, kOptResolution, nullptr, 600, kModeLineart, 600,
       SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS},
      {false, kModeLineart, 600, kOptMode, SANE_VALUE_SCAN_MODE_COLOR, 0, kModeColor, 300,
       SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS},
      {true, kModeColor, 300, kOptResolution, nullptr, 600, kModeColor, 600, SANE_INFO_RELOAD_PARAMS},
      {true, kModeGray, 150, kOptResolution, nullptr, 600, kModeGray, 600, SANE_INFO_RELOAD_PARAMS},
      {true, kModeLineart, 600, kOptMode, SANE_VALUE_SCAN_MODE_COLOR, 0, kModeColor, 600,
       SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS},
      {true, kModeColor, 600, kOptMode, SANE_VALUE_SCAN_MODE_GRAY, 0, kModeGray, 600,
       SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS},
      {true, kModeGray, 600, kOptResolution, nullptr, 300, kModeGray, 300, SANE_INFO_RELOAD_PARAMS},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(testing::Message() << "colour600 " << c.colour600 << " mode " << c.mode << " " << c.dpi << " dpi");
    OptionValues v = DefaultOptionValues(false, c.colour600);
    v.mode = c.mode;
    v.resolution = c.dpi;
    // Starting from -1, with every bit set, shows that the call assigns the flags: had it only
    // ORed them in, info would still be -1.
    SANE_Int info = -1;
    // SANE passes option values as untyped pointers: a string option gets the characters
    // themselves, a word option the address of a SANE_Word.
    const void* value = c.modeValue ? static_cast<const void*>(c.modeValue) : &c.dpiValue;
    ASSERT_EQ(SetOptionValue(&v, c.option, value, &info), SANE_STATUS_GOOD);
    EXPECT_EQ(v.mode, c.modeAfter);
    EXPECT_EQ(v.resolution, c.dpiAfter);
    EXPECT_EQ(info, c.flags);
    // Whatever the choice left is a value the rebuilt list offers.
    OptionTable t;
    BuildOptionTable(v, &t);
    const SANE_Word* list = t.descriptor[kOptResolution].constraint.word_list;
    EXPECT_NE(std::find(list + 1, list + 1 + list[0], v.resolution), list + 1 + list[0]);
  }

  // The default keeps the key through SANE_ACTION_SET_AUTO.
  OptionValues v = DefaultOptionValues(false, true);
  SANE_Int info = 0;
  ASSERT_EQ(SetOptionAuto(&v, kOptResolution, &info), SANE_STATUS_GOOD);
  EXPECT_TRUE(v.colour600);
  // Had the automatic setting dropped colour600, this 600 dpi would move the mode to lineart, as
  // in the first row above.
  SANE_Word dpi = 600;
  ASSERT_EQ(SetOptionValue(&v, kOptResolution, &dpi, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(v.mode, kModeColor);
  ScanRequest r{};
  ASSERT_EQ(ComputeScanRequest(v, &r), 1);
  EXPECT_EQ(r.params.resolutionCode, 2);  // 600 dpi
  EXPECT_EQ(r.params.modeCode, 3);        // colour
  // A device unit is 1/600 inch, so at 600 dpi the pixel count equals the width in units.
  EXPECT_EQ(r.pixels, kGlassWidth600);
}

// The width of 1001 is no multiple of 8 on purpose: one bit per pixel needs 125 full bytes and one
// more for the last pixel, 126 in all. Colour takes three bytes per pixel, 3003.
TEST(SaneParameters, EveryMode) {
  const struct {
    int32_t mode;
    SANE_Frame format;
    int depth, bytes;
  } cases[] = {{kModeColor, SANE_FRAME_RGB, 8, 3 * 1001},
               {kModeGray, SANE_FRAME_GRAY, 8, 1001},
               {kModeHalftone, SANE_FRAME_GRAY, 1, 126},
               {kModeLineart, SANE_FRAME_GRAY, 1, 126}};
  for (const auto& c : cases) {
    SANE_Parameters p = ParametersFor(c.mode, 1001, 7, true);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.depth, c.depth);
    EXPECT_EQ(p.bytes_per_line, c.bytes);
    EXPECT_EQ(p.lines, 7);
    EXPECT_TRUE(p.last_frame);
  }
}

// A raw colour line is three planes of rawPixels bytes, one after the other, and the row wants the
// three samples of a pixel side by side. The planes are wider than the image, so the next plane
// starts at rawPixels, not at imagePixels.
TEST(SaneLines, ColourPlanesInterleavedAndPaddingCut) {
  const uint32_t rawPixels = 8, imagePixels = 5;
  std::vector<uint8_t> raw(3 * rawPixels);
  // The tens digit names the plane and the units digit the pixel, so a misplaced byte shows where
  // it came from: pixel 2 must come out as 12, 22, 32.
  for (uint32_t x = 0; x < rawPixels; ++x) {
    raw[x] = uint8_t(10 + x);
    raw[rawPixels + x] = uint8_t(20 + x);
    raw[2 * rawPixels + x] = uint8_t(30 + x);
  }
  // One byte more than the row needs, filled with a marker that the conversion must leave alone.
  std::vector<uint8_t> row(3 * imagePixels + 1, 0xEE);
  ASSERT_TRUE(ConvertRawLine(kModeColor, raw, rawPixels, imagePixels, BuildContrastTable(0), row));
  for (uint32_t x = 0; x < imagePixels; ++x) {
    EXPECT_EQ(row[3 * x], 10 + x);
    EXPECT_EQ(row[3 * x + 1], 20 + x);
    EXPECT_EQ(row[3 * x + 2], 30 + x);
  }
  EXPECT_EQ(row[3 * imagePixels], 0xEE);  // nothing written past the row
}

TEST(SaneLines, FastInterleaveGivesThePlainLoopsBytes) {
  // Every length around the 16-pixel steps, pseudo-random samples.
  uint32_t seed = 12345;
  for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 2480u, 4961u}) {
    // The spare plane byte keeps the buffer from being empty at n = 0. Both outputs have 16 bytes
    // beyond the 3n needed, filled alike, so a wide store that runs over the end makes them
    // differ.
    std::vector<uint8_t> planes(3 * n + 1), fast(3 * n + 16, 0xAB), plain(3 * n + 16, 0xAB);
    // The generator relies on unsigned arithmetic wrapping at 32 bits and takes bits 16 to 23,
    // because its low bits repeat after short periods. The fixed seed gives the same samples on
    // every run.
    for (uint8_t& v : planes) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    // The last argument picks the path: false allows the fast one, true forces the plain loop that
    // serves as the reference.
    InterleavePlanes(planes.data(), planes.data() + n, planes.data() + 2 * n, fast.data(), n, false);
    InterleavePlanes(planes.data(), planes.data() + n, planes.data() + 2 * n, plain.data(), n, true);
    EXPECT_EQ(fast, plain) << n;  // the bytes past 3n untouched too
  }
}

TEST(SaneLines, BilevelBitsPastTheLastPixelCleared) {
  // The device pads with black (1 bits); the row ends at its last pixel.
  std::vector<uint8_t> raw(16, 0xFF);
  std::vector<uint8_t> row(2);
  // Eleven pixels fill one byte and the top three bits of the next, the first pixel being the
  // highest bit: 0xFF becomes 0xE0. The 16-pixel row below ends on a byte boundary, so nothing is
  // masked there.
  ASSERT_TRUE(ConvertRawLine(kModeLineart, raw, 128, 11, BuildContrastTable(0), row));
  EXPECT_EQ(row[0], 0xFF);
  EXPECT_EQ(row[1], 0xE0);
  ASSERT_TRUE(ConvertRawLine(kModeHalftone, raw, 128, 16, BuildContrastTable(0), row));
  EXPECT_EQ(row[1], 0xFF);
}

TEST(SaneLines, SizesAreChecked) {
  std::vector<uint8_t> raw(10), row(100);
  ContrastTable t = BuildContrastTable(0);
  // Each call breaks one limit while the other buffers are large enough. Here the 10 raw bytes
  // could supply 9 pixels, but the line has only 8, so the ninth would be padding.
  EXPECT_FALSE(ConvertRawLine(kModeGray, raw, 8, 9, t, row));    // image wider than the raw line
  EXPECT_FALSE(ConvertRawLine(kModeColor, raw, 8, 8, t, row));   // raw line is 24 bytes
  // The raw line suffices for 10 pixels, but the row has room for only 9 bytes.
  EXPECT_FALSE(ConvertRawLine(kModeGray, raw, 10, 10, t, std::span<uint8_t>(row.data(), 9)));
}

TEST(SaneLines, ContrastTable) {
  ContrastTable none = BuildContrastTable(0);
  EXPECT_TRUE(none.identity);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(none.map[i], i);
  // c = 1000: f = 4, out = (i - 96) x 4.
  ContrastTable most = BuildContrastTable(100);
  // Results are clamped to 0..255: input 0 would give -384 and becomes 0, 100 gives 4 x 4 = 16,
  // and 160 gives 256 and becomes 255.
  EXPECT_EQ(most.map[0], 0);
  EXPECT_EQ(most.map[100], 16);
  EXPECT_EQ(most.map[160], 255);
  // c = -1000: f = 0.25, out = i / 4 + 96.
  ContrastTable least = BuildContrastTable(-100);
  EXPECT_EQ(least.map[0], 96);
  // The division drops the remainder: 255 / 4 is 63, plus 96 is 159.
  EXPECT_EQ(least.map[255], 159);
  std::vector<uint8_t> raw = {0, 100, 200}, row(3);
  // Gray samples pass through the table on their way to the row, so the raw 100 arrives as 16.
  ASSERT_TRUE(ConvertRawLine(kModeGray, raw, 3, 3, most, row));
  EXPECT_EQ(row[1], 16);
}
