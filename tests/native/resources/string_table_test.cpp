// Checks the resource scripts against resource.h: the string table (strings.rc) with the exact
// texts the code composes or compares, key names, and that every text fits its buffer; and the
// dialog and cursor scripts, whose ids must all be names of the header.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "resources/string_ids.h"
#include "settings/paper_table.h"
#include "twain/failure_text.h"

namespace {

using namespace hv;

// HV_TEST_DATA is a string literal set by the build, so it joins the path at compile time.
// lexically_normal folds the ".." steps as text, without touching the disk: with "/r/tests/data"
// the file "strings.rc" becomes "/r/src/resources/strings.rc". A missing file therefore shows up
// only when a parser opens it.
std::string ResourcePath(const char* file) {
  return std::filesystem::path(std::string(HV_TEST_DATA "/../../src/resources/") + file)
      .lexically_normal()
      .string();
}

// The #define lines of resource.h. windres and the compilers read the header with a full
// preprocessor; it is kept to plain "#define NAME decimal" lines so this reading agrees with them.
struct Header {
  // Holds names of every kind in one map, so a lookup must also check the prefix when only one
  // kind is acceptable. After an error it holds just the lines read before the bad one.
  std::map<std::string, int> values;
  std::string error;  // empty when the whole file parsed
};

// Accepts a C identifier: letters, digits and underscores, not empty and not starting with a
// digit. Both parsers use it, so "101" or "IDS-X" is refused in the header and in the string table
// alike.
bool IsName(const std::string& word) {
  // The cast matters because the cctype functions are undefined for negative values, which a plain
  // char can hold for bytes above 127.
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Reads line by line and stops at the first line it can't accept, leaving the reason in error.
// Callers must look at error before relying on values, since a stopped parse still returns the
// names collected so far.
Header ParseHeader(const std::string& path) {
  Header header;
  std::ifstream in(path);
  if (!in) {
    header.error = "cannot open " + path;
    return header;
  }
  // Numbers must be unique within a kind, not across kinds: an IDS_ and an IDD_ name may share a
  // value, but two IDC_ names may not. The key is the first four characters of the name, so cursor
  // names starting IDC_CURSOR_ share one number space with the control ids.
  std::map<std::string, std::set<int>> valuesByKind;  // IDS_, IDD_, IDC_, IDB_
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string where = "resource.h line " + std::to_string(lineNo) + ": ";
    size_t comment = line.find("//");
    // When the line has no comment, find gives npos and substr then keeps the whole line.
    std::string code = line.substr(0, comment);
    // Dropping the trailing "\r" lets a file with CRLF line ends parse the same way. On a line of
    // blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase empties the
    // string and the next test skips it.
    code.erase(code.find_last_not_of(" \t\r") + 1);
    if (code.empty() || code == "#pragma once") continue;
    // The widths in the format below, 79 and 15, leave one byte in each array for the terminator
    // and must change together with these sizes.
    char name[80], number[16], rest;
    // A result of exactly 2 means a name and a number with nothing after them. "#define IDS_X 12 +
    // 1" also fills rest and gives 3, while "#define IDS_X" gives 1, and both are refused. The
    // digit test then rejects forms such as "0x10", "-1" or "(5)", so stoi below sees decimal
    // digits only.
    if (std::sscanf(code.c_str(), "#define %79s %15s %c", name, number, &rest) != 2 ||
        !IsName(name) || std::string(number).find_first_not_of("0123456789") != std::string::npos) {
      header.error = where + "not a plain #define";
      return header;
    }
    // emplace leaves an existing entry alone and returns false in second, which is how a repeated
    // name is noticed even when both lines give the same number.
    if (!header.values.emplace(name, std::stoi(number)).second) {
      header.error = where + "defined twice: " + name;
      return header;
    }
    // The tools' Default button has the scan dialog's number on purpose: one name per dialog.
    const bool alias = std::string(name) == "IDC_TOOL_DEFAULT";
    // The alias test comes first, so for that name the insert is never run and its number is not
    // recorded. The name itself is already in values and can be looked up like the others.
    if (!alias && !valuesByKind[std::string(name).substr(0, 4)].insert(std::stoi(number)).second) {
      header.error = where + "value taken twice: " + name;
      return header;
    }
  }
  return header;
}

// The header is parsed on the first call and shared by all tests after that. A parse failure
// doesn't throw here; it stays in error, so a test has to assert on it to get the real cause
// instead of a string of failed lookups.
const Header& Ids() {
  static const Header header = ParseHeader(ResourcePath("resource.h"));
  return header;
}

struct StringTable {
  // texts and names are filled together for each entry, so an id found in one is also in the
  // other. order repeats the ids because a map sorts its keys and would hide the sequence used in
  // the file.
  std::map<int, std::string> texts;
  std::map<int, std::string> names;  // the header name each entry was written with
  std::vector<int> order;            // ids as they appear in the file
  std::string error;                 // empty when the whole file parsed
};

// Reads a windres string literal starting at the opening quote; "" is a quote, \\ a backslash.
bool ReadLiteral(const std::string& line, size_t& pos, std::string& out) {
  // On entry pos must be at the opening quote; on success it is left just past the closing one, so
  // the caller can check what follows. Text is appended to out, which must start empty. On failure
  // out may hold part of the text.
  if (pos >= line.size() || line[pos] != '"') return false;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      // A quote closes the literal only when the next character isn't another quote. In "say
      // ""hi""" the doubled quotes each add one quote mark, giving say "hi", and the last single
      // quote ends it.
      if (pos + 1 < line.size() && line[pos + 1] == '"') {
        out += '"';
        ++pos;
        continue;
      }
      ++pos;
      return true;
    }
    if (c == '\\') {
      // Only an escaped backslash is expected; anything else would change meaning under windres.
      if (pos + 1 >= line.size() || line[pos + 1] != '\\') return false;
      out += '\\';
      ++pos;
      continue;
    }
    out += c;
  }
  // Reached when the line ends before a closing quote; a literal can't run on to the next line.
  return false;
}

// Walks the script with two flags: STRINGTABLE must have been seen before a BEGIN opens the block,
// and END closes it. Lines outside a block are ignored, so other statements in the script do no
// harm. Inside, each line must be one full entry of name and literal, and the first bad one ends
// the parse with its reason in error.
StringTable ParseStringTable(const std::string& path, const Header& header) {
  StringTable table;
  std::ifstream in(path);
  if (!in) {
    table.error = "cannot open " + path;
    return table;
  }
  std::string line;
  int lineNo = 0;
  bool inTable = false, sawTable = false;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos || line.compare(pos, 2, "//") == 0) continue;
    // The word ends at a blank, a comma or "\r". If none follows, find_first_of gives npos and the
    // huge count makes substr take the rest of the line, which is how a bare BEGIN or END is read.
    std::string word = line.substr(pos, line.find_first_of(" \t\r,", pos) - pos);
    if (word == "STRINGTABLE") {
      sawTable = true;
      continue;
    }
    if (word == "BEGIN" && sawTable) {
      inTable = true;
      continue;
    }
    if (word == "END" && inTable) {
      inTable = false;
      continue;
    }
    if (!inTable) continue;
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    // Every entry is written with its header name; a bare number would slip past the header.
    if (!IsName(word)) {
      table.error = where + "no id name";
      return table;
    }
    // The header map also holds dialog, control and bitmap names, so being found isn't enough: an
    // IDC_ name with a valid number is refused here as well.
    auto value = header.values.find(word);
    if (value == header.values.end() || word.compare(0, 4, "IDS_") != 0) {
      table.error = where + "not a string id of resource.h: " + word;
      return table;
    }
    int id = value->second;
    // Skips the separators between name and literal, a comma or just blanks. For the entry IDS_X,
    // "Text" this leaves pos on the opening quote, where ReadLiteral expects it.
    pos = line.find_first_not_of(" \t,", pos + word.size());
    std::string text;
    // The order matters: ReadLiteral moves pos past the closing quote, and the last condition then
    // allows nothing but blanks up to the line end. A second literal or a comment after the text
    // makes the entry bad.
    if (pos == std::string::npos || !ReadLiteral(line, pos, text) ||
        line.find_first_not_of(" \t\r", pos) != std::string::npos) {
      table.error = where + "bad entry";
      return table;
    }
    // The header parser already refuses two IDS_ names with one number, so with a clean header
    // this catches the same name being written twice.
    if (table.texts.count(id)) {
      table.error = "duplicate id " + std::to_string(id);
      return table;
    }
    table.texts[id] = text;
    table.names[id] = word;
    table.order.push_back(id);
  }
  // Catches a script with no STRINGTABLE word and one whose block was never closed. Without it, a
  // file cut off in the middle could pass as a shorter table.
  if (!sawTable || inTable) table.error = "no complete STRINGTABLE block";
  return table;
}

// Parsed once, after Ids() has been, because every entry is looked up in the header. A faulty
// header can thus appear here as an unknown string id; ParsesSortedWithoutDuplicates asserts on
// the header first to show the true cause.
const StringTable& Table() {
  static const StringTable table = ParseStringTable(ResourcePath("strings.rc"), Ids());
  return table;
}

// Texts that code composes, compares or shows in fixed places: they must read exactly so.
const std::vector<std::pair<int, std::string>> kExactTexts = {
    // The Scan button in settings-only mode.
    {ids::kButtonSettingsOk, "OK"},
    {ids::kCondBummer, "Unknow error."},
    {ids::kCondLowMemory, "Low Memory Condition encountered, free up some memory and try again."},
    {ids::kCondMaxConnections, "Source is connected to max possible apps."},
    {ids::kCondOperationError, "An operation error just occurred."},
    {ids::kCondBadCap, "Bad capabilities error."},
    {ids::kCondDiskWrite, "Disk access (or write) error."},
    {ids::kCondBadProtocol, "Bad protocol error."},
    {ids::kCondBadValue, "Bad value error."},
    {ids::kCondSeqError, "DG DAT MSG is out of expected sequence."},
    {ids::kCondUnknown, "Unknown Error value in condition code."},
    {ids::kOpGeneralIdentity, "General failure in response to DAT_IDENTITY.  "},
    {ids::kOpGeneralUserInterface, "General failure in response to DAT_USERINTERFACE.  "},
    {ids::kOpGeneralEnableDs, "General failure in response to MSG_ENABLEDS.  "},
    {ids::kOpGeneralDisableDs, "General failure in response to MSG_DISABLEDS.  "},
    {ids::kOpGeneralOpenDs, "General failure in response to MSG_OPENDS.  "},
    {ids::kOpGeneralCloseDs, "General failure in response to MSG_CLOSEDS.  "},
    {ids::kOpGeneralCaps, "General failure in response to DAT_CAPS.  "},
    {ids::kOpGeneralStatus, "General failure in response to DAT_STATUS.  "},
    {ids::kOpGeneralPendingXfer, "General failure in response to DAT_PENDINGXFER.  "},
    {ids::kOpGeneralSetupMemXfer, "General failure in response to DAT_SETUPMEMXFER, not supported.  "},
    {ids::kOpGeneralSetupFileXfer, "General failure in response to DAT_SETUPFILEXFER, not supported.  "},
    {ids::kOpGeneralXferGroup, "General failure in response to DAT_XFERGROUP, not supported.  "},
    {ids::kOpGeneralTransfer, "General failure in transfer.  "},
    {ids::kOpGeneralImageInfo, "General failure in response to DAT_IMAGEINFO.  "},
    {ids::kOpGeneralImageMemXfer, "General failure in response to DAT_IMAGEMEMXFER.  "},
    {ids::kOpGeneralImageNativeXfer, "General failure in response to DAT_IMAGENATIVEXFER.  "},
    {ids::kOpGeneralImageFileXfer, "General failure in response to DAT_IMAGEFILEXFER.  "},
    // Each document size row names its own text.
    {PaperSizeTable[0].stringId, "A3 SEF"},
    {PaperSizeTable[1].stringId, "B4 SEF"},
    {PaperSizeTable[2].stringId, "A4 SEF"},
    {PaperSizeTable[3].stringId, "B5 SEF"},
    {PaperSizeTable[4].stringId, "A5 SEF"},
    {PaperSizeTable[5].stringId, "FLS 8 1/4 * 13 in"},
    {PaperSizeTable[6].stringId, "FLS 8 1/2 * 13 in"},
    {PaperSizeTable[7].stringId, "FLS 220 * 330 mm"},
    {PaperSizeTable[8].stringId, "FLS 8 1/8 * 13 1/4 in"},
    {PaperSizeTable[9].stringId, "FLS 8 * 13 in"},
    {PaperSizeTable[10].stringId, "A4 LEF"},
    {PaperSizeTable[11].stringId, "B5 LEF"},
    {PaperSizeTable[12].stringId, "A5 LEF"},
    {PaperSizeTable[13].stringId, "11x17"},
    {PaperSizeTable[14].stringId, "Legal SEF"},
    {PaperSizeTable[15].stringId, "Letter SEF"},
    {PaperSizeTable[16].stringId, "Invoice SEF"},
    {PaperSizeTable[17].stringId, "Letter LEF"},
    {PaperSizeTable[18].stringId, "Invoice LEF"},
    {PaperSizeTable[19].stringId, "8K SEF"},
    {PaperSizeTable[20].stringId, "16K SEF"},
    {PaperSizeTable[21].stringId, "16K LEF"},
    {PaperSizeTable[22].stringId, "Custom"},
    // The scan dialog finds the chosen mode by comparing the list text with these.
    {ids::kModeFullColor, "Full Color"},
    {ids::kModeGray, "Gray"},
    {ids::kModeBwPhoto, "B/W(Photo)"},
    {ids::kModeText, "Text"},
    {ids::kScannerNotReady, "Scanner not ready"},
    {ids::kDocumentJam, "Document JAM on machine"},
    {ids::kMachineError, "Machine error"},
    {ids::kScannerBusy, "Scanner Busy"},
    {ids::kNotEnoughDiscSpace, " : Not enough disc space to scan !"},
    {ids::kProgressEscHint, "Click [ESC] button to stop scanning."},
    {ids::kAdfDuplexNoPaper, "ADF (duplex) No Paper"},
    {ids::kUnknownDevice, "Unknown"},
    {ids::kIllegalNumber, "Illegal Number"},
    {ids::kMemoryNotEnough, "Memory is not enough"},
    {ids::kTransferringImage, "Transferring Image..."},
    {ids::kCancel, "Cancel"},
};

// Kept apart from the fixed texts because these also have a length limit, kKeyNameBufferSize. A
// new key name must be added here or in another list, or the completeness test reports its id as
// unnamed.
const std::vector<std::pair<int, std::string>> kKeyNames = {
    {ids::kKeyModel, "Model"},           {ids::kKeyPaperSize, "Paper Size"},
    {ids::kKeyScanMode, "Scan Mode"},    {ids::kKeyPullPushScan, "PullPushScan"},
    {ids::kKeyDuplexScanning, "Duplex Scanning"}, {ids::kTextBrightness, "Brightness"},
    {ids::kKeyUseUsb, "UseUSB"},         {ids::kKeyUseAuto, "UseAuto"},
    {ids::kKeyIpNum, "IPNum"},           {ids::kKeyIpSel, "IPSel"},
    {ids::kKeyManuIp, "ManuIP"},         {ids::kKeyAutoIp, "AutoIP"},
    {ids::kKeyResolution, "Resolution"}, {ids::kKeyAutomatic, "Automatic"},
    {ids::kKeyRotation, "Rotation"},     {ids::kKeySharp, "Sharp"},
    {ids::kKeyUnit, "Unit"},             {ids::kKeyTop, "Top"},
    {ids::kKeyBottom, "Bottom"},         {ids::kKeyLeft, "Left"},
    {ids::kKeyRight, "Right"},           {ids::kKeyWidth, "Width"},
    {ids::kKeyLength, "Length"},         {ids::kTextVersion, "V1.02"},
    {ids::kKeySnmpCommunity, "SnmpCommunity"}, {ids::kKeySocketTimeoutMs, "SocketTimeoutMs"},
};

// Every other named string; together with the two tables above this names the whole table.
const std::vector<int> kOtherStrings = {
    ids::kLabelDocumentSize, ids::kLabelScanMode, ids::kLabelResolution, ids::kLabelScanType,
    ids::kLabelDuplexScanning, ids::kButtonHelp, ids::kButtonAbout, ids::kButtonLanUsb,
    ids::kButtonScan, ids::kButtonClose, ids::kResolution150, ids::kResolution300,
    ids::kResolution600, ids::kScanTypePull, ids::kScanTypePush, ids::kDuplexOff, ids::kDuplexOn,
    ids::kRotationNone, ids::kRotationRight90, ids::kRotationLeft90, ids::kUnitInch,
    ids::kUnitCentimetre, ids::kUnitPixel, ids::kIoTypeTitle, ids::kIoTypeUsb, ids::kIoTypeNetwork,
    ids::kButtonSearch, ids::kButtonConnect, ids::kButtonOk, ids::kButtonCancel, ids::kSearchTitle,
    ids::kButtonStop, ids::kColumnIpAddress, ids::kColumnDeviceName, ids::kPushScanTitle,
    ids::kPushScanPrompt, ids::kProgressFlatbed, ids::kProgressAdf, ids::kProgressDuplex,
    ids::kReadDataError, ids::kConnectOk, ids::kTipBrightnessContrast, ids::kTipSharp,
    ids::kTipCurves, ids::kTipLevels, ids::kTipColorBalance, ids::kTipHueSaturation,
    ids::kProgressTrueColor, ids::kProgressGray, ids::kProgressBwPhoto, ids::kProgressBw,
    ids::kProgressPrescan, ids::kNoScanningData, ids::kScanAreaTooSmall, ids::kPrescanNotOnAdf,
    ids::kAreaTooBig, ids::kTransferring, ids::kLabelWidth, ids::kLabelHeight,
    ids::kButtonPrescan, ids::kButtonClear, ids::kLabelScanningMode, ids::kRadioAuto,
    ids::kRadioManual, ids::kLabelImageSize, ids::kLabelRotation, ids::kButtonDefault,
    ids::kToolOk, ids::kToolDefault, ids::kToolCancel, ids::kBrightnessContrastTitle,
    ids::kBrightnessLabel, ids::kContrastLabel, ids::kSharpTitle, ids::kSharpLabel,
    ids::kCurvesTitle, ids::kCurvesInput, ids::kCurvesOutput, ids::kLevelsTitle,
    ids::kLevelsInput, ids::kLevelsOutput, ids::kColorBalanceTitle, ids::kBalanceShadows,
    ids::kBalanceMidtones, ids::kBalanceHighlights, ids::kBalanceCyan, ids::kBalanceRed,
    ids::kBalanceMagenta, ids::kBalanceGreen, ids::kBalanceYellow, ids::kBalanceBlue,
    ids::kHueSaturationTitle, ids::kHueLabel, ids::kSaturationLabel, ids::kLightnessLabel,
};

// Returns a visible marker for an absent id, so a comparison fails with a readable message instead
// of an exception. An entry that exists with an empty text gives "", which stays distinct from the
// marker.
std::string TextOf(int id) {
  auto it = Table().texts.find(id);
  return it == Table().texts.end() ? std::string("<missing>") : it->second;
}

TEST(StringTable, ParsesSortedWithoutDuplicates) {
  ASSERT_EQ(Ids().error, "");
  ASSERT_EQ(Table().error, "");
  const std::vector<int>& order = Table().order;
  // The strict comparison demands rising ids over the whole file and so would catch a repeat too.
  // Starting at 1 keeps order[i - 1] in range and makes the loop do nothing for a table of one
  // entry or none.
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << "after id " << order[i - 1];
}

TEST(StringTable, IdentityStringsAreUndefined) {
  ASSERT_EQ(Table().error, "");
  // This asks for absence: adding a text for one of these ids to strings.rc makes the test fail.
  // They are accordingly in none of the lists above.
  for (int id : {ids::kIdentityManufacturer, ids::kIdentityFamily, ids::kIdentityInfo})
    EXPECT_EQ(Table().texts.count(id), 0u) << "id " << id;
}

TEST(StringTable, KeyNamesAreExactAndFitTheirBuffers) {
  ASSERT_EQ(Table().error, "");
  for (const auto& [id, text] : kKeyNames) {
    EXPECT_EQ(TextOf(id), text) << "id " << id;
    // The strict limit leaves a byte for the terminator. The longest names here, "Duplex Scanning"
    // and "SocketTimeoutMs", have 15 characters and so need a buffer of at least 16. Measuring the
    // expected text is enough, since the line before ties it to the table.
    EXPECT_LT(text.size(), size_t(ids::kKeyNameBufferSize)) << "id " << id;
  }
}

TEST(StringTable, FixedTextsAreExact) {
  ASSERT_EQ(Table().error, "");
  for (const auto& [id, text] : kExactTexts) EXPECT_EQ(TextOf(id), text) << "id " << id;
}

// Compares the lists and the table in both directions. An id in kOtherStrings must have a text
// that isn't empty, and a text in the script must be in one of the three lists, so a new string
// can't be added without a decision on where it is checked.
TEST(StringTable, EveryNamedIdHasTextAndEveryTextIsNamed) {
  ASSERT_EQ(Table().error, "");
  std::set<int> named;
  for (const auto& entry : kExactTexts) named.insert(entry.first);
  for (const auto& entry : kKeyNames) named.insert(entry.first);
  for (int id : kOtherStrings) {
    EXPECT_NE(TextOf(id), "<missing>") << "id " << id;
    EXPECT_NE(TextOf(id), "") << "id " << id;
    // insert reports false if the id is already in the set, so an id may not stand twice in
    // kOtherStrings, nor there and in one of the exact tables. Repeats inside the exact tables are
    // not reported.
    EXPECT_TRUE(named.insert(id).second) << "id " << id << " named twice";
  }
  for (const auto& [id, text] : Table().texts) EXPECT_EQ(named.count(id), 1u) << "unnamed id " << id;
}

TEST(StringTable, OperationTextsLeaveTheGapAndEveryFailureMessageFits) {
  ASSERT_EQ(Table().error, "");
  std::vector<std::string> conditions;
  // Gathers the text for each condition code from 1 to 20 first, so that every operation text can
  // be paired with every one of them below. The assertion stops the test on a missing text, as the
  // short marker would otherwise make the length check pass too easily.
  for (unsigned code = 1; code <= 20; ++code) {
    int id = ConditionTextId(code);
    ASSERT_NE(TextOf(id), "<missing>") << "condition code " << code;
    conditions.push_back(TextOf(id));
  }
  for (const auto& [id, text] : Table().texts) {
    // Operation texts are picked by their header name, not by a list, so a new IDS_OP_ entry is
    // covered without touching this test.
    if (Table().names.at(id).compare(0, 7, "IDS_OP_") != 0) continue;
    // Must come before the next line: with fewer than 3 characters, size() - 3 would wrap round
    // and substr would throw. The ending itself is needed because the condition text follows
    // directly, and the two blanks separate the sentences.
    ASSERT_GE(text.size(), 3u) << "id " << id;
    EXPECT_EQ(text.substr(text.size() - 3), ".  ") << "id " << id;
    // The failure box composes both texts in 180 bytes; nothing may be cut off.
    for (const std::string& condition : conditions)
      EXPECT_LT(text.size() + condition.size(), size_t(kFailureTextSize)) << "id " << id;
  }
}

TEST(StringTable, TextsFitTheBuffersTheyAreLoadedInto) {
  ASSERT_EQ(Table().error, "");
  for (const auto& [id, text] : Table().texts) EXPECT_LT(text.size(), 128u) << "id " << id;  // ShowMessage
  // Tooltips have a tighter limit of 64 than the 128 checked for the whole table. A missing
  // tooltip would pass here, since the marker is short; EveryNamedIdHasTextAndEveryTextIsNamed is
  // what catches that.
  for (int id : {ids::kTipBrightnessContrast, ids::kTipSharp, ids::kTipCurves, ids::kTipLevels,
                 ids::kTipColorBalance, ids::kTipHueSaturation})
    EXPECT_LT(TextOf(id).size(), 64u) << "tooltip " << id;
  EXPECT_LE(TextOf(ids::kProgressEscHint).size(), 80u);  // progressText
}

// The resource statements and dialog controls of one script, by the names they were written with.
struct Script {
  std::map<std::string, std::string> resources;             // name -> type (DIALOGEX, CURSOR, ...)
  // A vector and not a set, so that an id written twice in one dialog is kept and can be detected
  // by the caller. A dialog without controls still has an entry, with an empty list.
  std::map<std::string, std::vector<std::string>> controls;  // dialog name -> control ids
  std::string error;
};

// Splits a script line into words: quoted literals stay whole, commas and blanks separate.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  // Each branch moves pos forward, so the loop ends. The line LTEXT "a, b",IDC_X,4,4 gives LTEXT,
  // "a, b" with its quotes, IDC_X, 4 and 4: the comma inside the quotes doesn't split, and a
  // word's position can be used to find the id.
  for (size_t pos = 0; pos < line.size();) {
    if (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ',' || line[pos] == '\r') {
      ++pos;
    } else if (line[pos] == '"') {
      size_t close = line.find('"', pos + 1);
      // A quote without a partner takes the rest of the line as one word, which sets pos to the
      // line size and ends the loop.
      if (close == std::string::npos) close = line.size() - 1;
      words.push_back(line.substr(pos, close + 1 - pos));
      pos = close + 1;
    } else {
      size_t end = line.find_first_of(" \t,\r", pos);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(pos, end - pos));
      pos = end;
    }
  }
  return words;
}

// Follows the script with two variables: dialog is the name of the dialog being read, set by its
// resource statement and cleared at END, and inBody is true between BEGIN and END. Lines such as a
// style or caption before BEGIN are passed over, and a BEGIN that belongs to no dialog is ignored.
Script ParseScript(const std::string& path) {
  static const std::set<std::string> kResourceTypes = {"DIALOG", "DIALOGEX", "CURSOR", "BITMAP", "ICON"};
  // Controls whose id follows their text; EDITTEXT and the list controls have no text.
  static const std::set<std::string> kTextControls = {
      "LTEXT", "CTEXT", "RTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "AUTORADIOBUTTON", "RADIOBUTTON",
      "AUTOCHECKBOX", "CHECKBOX", "GROUPBOX", "CONTROL", "ICON"};
  static const std::set<std::string> kPlainControls = {"EDITTEXT", "LISTBOX", "COMBOBOX", "SCROLLBAR"};
  Script script;
  std::ifstream in(path);
  if (!in) {
    script.error = "cannot open " + path;
    return script;
  }
  std::string line, dialog;
  bool inBody = false;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string where = path + " line " + std::to_string(lineNo) + ": ";
    std::vector<std::string> words = Words(line);
    // Preprocessor lines are skipped, not followed, so an included script must be parsed on its
    // own. Indexing words[0][0] is fine because Words never returns an empty word.
    if (words.empty() || words[0].compare(0, 2, "//") == 0 || words[0][0] == '#') continue;
    // The type is the second word, after the name. Restricting this to lines outside a body keeps
    // a control line from being taken for a new resource.
    if (!inBody && words.size() >= 2 && kResourceTypes.count(words[1])) {
      if (!script.resources.emplace(words[0], words[1]).second) {
        script.error = where + "resource named twice";
        return script;
      }
      // The six-character prefix matches both DIALOG and DIALOGEX. Another type clears the name,
      // so a later BEGIN isn't credited to the previous dialog.
      dialog = words[1].compare(0, 6, "DIALOG") == 0 ? words[0] : "";
      // The bare index creates the empty list. Without it a dialog with no controls, as
      // IDD_BUSY_WINDOW is expected to be, would be absent from the result and look undefined.
      if (!dialog.empty()) script.controls[dialog];
      continue;
    }
    if (!dialog.empty() && words[0] == "BEGIN") inBody = true;
    // The comma operator puts both resets under the if. The next line then skips END itself.
    if (!dialog.empty() && words[0] == "END") inBody = false, dialog.clear();
    if (!inBody) continue;
    // Gives the position of the id among the words: 2 after a keyword and a text, 1 straight after
    // a keyword. In PUSHBUTTON "Stop",IDC_X it is words[2], in EDITTEXT IDC_X it is words[1]. 0
    // can stand for "no control" because that place holds the keyword.
    size_t idWord = kTextControls.count(words[0]) ? 2 : kPlainControls.count(words[0]) ? 1 : 0;
    if (idWord == 0) continue;  // BEGIN or a continuation line of a control
    if (words.size() <= idWord) {
      script.error = where + "control without an id";
      return script;
    }
    script.controls[dialog].push_back(words[idWord]);
  }
  return script;
}

// A resource or control id as a script writes it: a name of resource.h with the expected prefix,
// or one of the few system names and the unnamed -1.
bool NamedInHeader(const std::string& id, const char* prefix) {
  // The system names and -1 count only where a control id is expected, so a dialog or cursor
  // called IDOK would fail. Other bare numbers fail on the next line because they lack the prefix.
  if (id == "IDOK" || id == "IDCANCEL" || id == "-1") return std::string(prefix) == "IDC_";
  return id.compare(0, std::strlen(prefix), prefix) == 0 && Ids().values.count(id) == 1;
}

TEST(ResourceScripts, EveryResourceAndControlIsNamedInTheHeader) {
  ASSERT_EQ(Ids().error, "");
  // Collects names over all five scripts, which makes a resource defined in two different files
  // fail too, something ParseScript can't see with one file at a time. The final loop then uses it
  // to check that the resources loaded by id exist.
  std::set<std::string> resources;
  for (const char* file : {"hvscands.rc", "dialogs_progress.rc", "dialogs_connection.rc", "dialogs_scan.rc",
                           "dialogs_tools.rc"}) {
    Script script = ParseScript(ResourcePath(file));
    ASSERT_EQ(script.error, "") << file;
    for (const auto& [name, type] : script.resources) {
      // An undefined name would not fail the build: windres makes it a resource named by a string.
      const char* prefix = type == "CURSOR" ? "IDC_CURSOR_" : type == "BITMAP" ? "IDB_" : "IDD_";
      EXPECT_TRUE(NamedInHeader(name, prefix)) << file << ": " << type << " " << name;
      EXPECT_TRUE(resources.insert(name).second) << name << " defined twice";
    }
    for (const auto& [dialog, controls] : script.controls)
      for (const std::string& id : controls) EXPECT_TRUE(NamedInHeader(id, "IDC_")) << dialog << ": " << id;
  }
  // The code loads these by id.
  for (const char* name : {"IDD_PROGRESS", "IDD_BUSY_WINDOW", "IDD_IO_TYPE", "IDD_SEARCH",
                           "IDD_PREVIEW", "IDD_AUTO_SCAN", "IDD_MANUAL_SCAN", "IDD_ABOUT", "IDD_PUSH_SCAN",
                           "IDD_BRIGHTNESS_CONTRAST", "IDD_SHARP", "IDD_HUE_SATURATION",
                           "IDC_CURSOR_MOVE_CROSS", "IDC_CURSOR_OPEN_HAND", "IDC_CURSOR_GRAB_HAND"})
    EXPECT_EQ(resources.count(name), 1u) << name;
}

TEST(ResourceScripts, DialogsHoldTheControlsTheCodeUses) {
  // The Auto scan dialog; the Manual one adds Default and the six tool buttons.
  const std::set<std::string> kScanControls = {
      "IDC_SCAN_PAPER_LABEL", "IDC_SCAN_PAPER", "IDC_SCAN_MODE_LABEL", "IDC_SCAN_MODE",
      "IDC_SCAN_RESOLUTION_LABEL", "IDC_SCAN_RESOLUTION", "IDC_SCAN_TYPE_LABEL", "IDC_SCAN_TYPE",
      "IDC_SCAN_DUPLEX_LABEL", "IDC_SCAN_DUPLEX_COLON", "IDC_SCAN_DUPLEX", "IDC_SCAN_MODE_GROUP",
      "IDC_SCAN_AUTO", "IDC_SCAN_MANUAL", "IDC_SCAN_IMAGE_SIZE_LABEL", "IDC_SCAN_IMAGE_SIZE",
      "IDC_SCAN_LAN_USB", "IDC_SCAN_ABOUT", "IDC_SCAN_SCAN", "IDCANCEL"};
  // Starts from the 20 shared controls and adds 7, so a control added to both scan dialogs has to
  // be entered only once, in kScanControls.
  std::set<std::string> manualControls = kScanControls;
  for (const char* id : {"IDC_SCAN_DEFAULT", "IDC_TOOL_BRIGHTNESS_CONTRAST", "IDC_TOOL_SHARP",
                         "IDC_TOOL_CURVES", "IDC_TOOL_LEVELS", "IDC_TOOL_COLOR_BALANCE",
                         "IDC_TOOL_HUE_SATURATION"})
    manualControls.insert(id);
  // Sets, because the order of the controls in the script doesn't matter here. The comparison is
  // for equality, so an extra control in a dialog fails just as a missing one does, and this table
  // must change along with the scripts.
  const std::map<std::string, std::set<std::string>> expected = {
      {"IDD_PROGRESS", {"IDC_PROGRESS_TEXT", "IDC_PROGRESS_PERCENT", "IDCANCEL"}},
      {"IDD_BUSY_WINDOW", {}},
      {"IDD_IO_TYPE", {"-1", "IDC_IO_USB", "IDC_IO_NETWORK", "IDC_IO_ADDRESS", "IDC_IO_SEARCH",
                       "IDC_IO_CONNECT", "IDOK", "IDCANCEL"}},
      {"IDD_SEARCH", {"IDC_SEARCH_LIST", "IDC_SEARCH_TIME", "IDC_SEARCH_START", "IDC_SEARCH_STOP",
                      "IDOK", "IDCANCEL"}},
      {"IDD_PREVIEW", {"IDC_PREVIEW_AREA", "IDC_PREVIEW_FRAME", "IDC_PREVIEW_WIDTH_LABEL",
                       "IDC_PREVIEW_WIDTH", "IDC_PREVIEW_HEIGHT_LABEL", "IDC_PREVIEW_HEIGHT",
                       "IDC_PREVIEW_UNIT", "IDC_PREVIEW_PRESCAN", "IDC_PREVIEW_CLEAR", "IDC_PREVIEW_HELP"}},
      {"IDD_AUTO_SCAN", kScanControls},
      {"IDD_MANUAL_SCAN", manualControls},
      {"IDD_ABOUT", {"IDC_ABOUT_PRODUCT", "IDC_ABOUT_VERSION", "IDOK"}},
      {"IDD_PUSH_SCAN", {"IDC_PUSH_PROMPT", "IDCANCEL"}},
      {"IDD_BRIGHTNESS_CONTRAST", {"IDC_TOOL_BEFORE", "IDC_TOOL_AFTER", "IDC_BC_BRIGHTNESS_LABEL",
                                   "IDC_BC_BRIGHTNESS_SCROLL", "IDC_BC_BRIGHTNESS", "IDC_BC_CONTRAST_LABEL",
                                   "IDC_BC_CONTRAST_SCROLL", "IDC_BC_CONTRAST", "IDC_BC_BRIGHTNESS_PERCENT",
                                   "IDC_BC_CONTRAST_PERCENT", "IDOK",
                                   "IDC_TOOL_DEFAULT", "IDCANCEL"}},
      {"IDD_SHARP", {"IDC_TOOL_BEFORE", "IDC_TOOL_AFTER", "IDC_SHARP_LABEL", "IDC_SHARP_SCROLL",
                     "IDC_SHARP_VALUE", "IDOK", "IDC_TOOL_DEFAULT", "IDCANCEL"}},
      {"IDD_HUE_SATURATION", {"IDC_TOOL_BEFORE", "IDC_TOOL_AFTER", "IDC_HS_HUE_LABEL", "IDC_HS_HUE_SCROLL",
                              "IDC_HS_HUE", "IDC_HS_SATURATION_LABEL", "IDC_HS_SATURATION_SCROLL",
                              "IDC_HS_SATURATION", "IDC_HS_LIGHTNESS_LABEL", "IDC_HS_LIGHTNESS_SCROLL",
                              "IDC_HS_LIGHTNESS", "IDC_HS_SWATCH_RED", "IDC_HS_SWATCH_YELLOW",
                              "IDC_HS_SWATCH_GREEN", "IDC_HS_SWATCH_CYAN", "IDC_HS_SWATCH_BLUE",
                              "IDC_HS_SWATCH_MAGENTA", "IDOK", "IDC_TOOL_DEFAULT", "IDCANCEL"}},
  };
  std::map<std::string, std::vector<std::string>> found;
  for (const char* file : {"dialogs_progress.rc", "dialogs_connection.rc", "dialogs_scan.rc", "dialogs_tools.rc"}) {
    Script script = ParseScript(ResourcePath(file));
    ASSERT_EQ(script.error, "") << file;
    // Insert keeps the first entry if two files define the same dialog. That case is reported by
    // the other test in this group, through its shared set of names.
    found.insert(script.controls.begin(), script.controls.end());
  }
  // Goes over the expected dialogs only, so a dialog in the scripts but not in the table is not
  // reported here. The count assertion comes first because found[dialog] would otherwise create an
  // empty entry and hide the absence.
  for (const auto& [dialog, controls] : expected) {
    ASSERT_EQ(found.count(dialog), 1u) << dialog;
    const std::vector<std::string>& ids = found[dialog];
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), controls) << dialog;
    // A set folds repeats, so a smaller set than list means some id was written twice. This
    // includes -1: a second unnamed control in a dialog would fail here.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << dialog << ": an id twice";
  }
  // The progress dialog's Cancel is IDCANCEL so that Esc presses it; the header says so too.
  EXPECT_EQ(Ids().values.at("IDC_PROGRESS_CANCEL"), 2);
}

}  // namespace
