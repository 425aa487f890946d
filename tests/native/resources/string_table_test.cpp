// Checks the string table source (strings.rc) against the ids of string_ids.h: exact texts of
// the texts the code composes or compares, key names, and that every text fits its buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "resources/string_ids.h"
#include "twain/failure_text.h"

namespace {

using namespace hv;

struct StringTable {
  std::map<int, std::string> texts;
  std::vector<int> order;  // ids as they appear in the file
  std::string error;       // empty when the whole file parsed
};

// Reads a windres string literal starting at the opening quote; "" is a quote, \\ a backslash.
bool ReadLiteral(const std::string& line, size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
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
  return false;
}

StringTable ParseStringTable(const std::string& path) {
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
    std::string word = line.substr(pos, line.find_first_of(" \t\r", pos) - pos);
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
    size_t idEnd = line.find_first_not_of("0123456789", pos);
    if (idEnd == pos || idEnd == std::string::npos) {
      table.error = "line " + std::to_string(lineNo) + ": no id";
      return table;
    }
    int id = std::stoi(line.substr(pos, idEnd - pos));
    pos = line.find_first_not_of(" \t,", idEnd);
    std::string text;
    if (pos == std::string::npos || !ReadLiteral(line, pos, text) ||
        line.find_first_not_of(" \t\r", pos) != std::string::npos) {
      table.error = "line " + std::to_string(lineNo) + ": bad entry";
      return table;
    }
    if (table.texts.count(id)) {
      table.error = "duplicate id " + std::to_string(id);
      return table;
    }
    table.texts[id] = text;
    table.order.push_back(id);
  }
  if (!sawTable || inTable) table.error = "no complete STRINGTABLE block";
  return table;
}

const StringTable& Table() {
  static const StringTable table = ParseStringTable(
      std::filesystem::path(HV_TEST_DATA "/../../src/resources/strings.rc").lexically_normal().string());
  return table;
}

// Texts that code composes, compares or shows in fixed places: they must read exactly so.
const std::vector<std::pair<int, std::string>> kExactTexts = {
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
    {ids::kPaperNameFirst + 0, "A3 SEF"},
    {ids::kPaperNameFirst + 1, "B4 SEF"},
    {ids::kPaperNameFirst + 2, "A4 SEF"},
    {ids::kPaperNameFirst + 3, "B5 SEF"},
    {ids::kPaperNameFirst + 4, "A5 SEF"},
    {ids::kPaperNameFirst + 5, "FLS 8 1/4 * 13 in"},
    {ids::kPaperNameFirst + 6, "FLS 8 1/2 * 13 in"},
    {ids::kPaperNameFirst + 7, "FLS 220 * 330 mm"},
    {ids::kPaperNameFirst + 8, "FLS 8 1/8 * 13 1/4 in"},
    {ids::kPaperNameFirst + 9, "FLS 8 * 13 in"},
    {ids::kPaperNameFirst + 10, "A4 LEF"},
    {ids::kPaperNameFirst + 11, "B5 LEF"},
    {ids::kPaperNameFirst + 12, "A5 LEF"},
    {ids::kPaperNameFirst + 13, "11x17"},
    {ids::kPaperNameFirst + 14, "Legal SEF"},
    {ids::kPaperNameFirst + 15, "Letter SEF"},
    {ids::kPaperNameFirst + 16, "Invoice SEF"},
    {ids::kPaperNameFirst + 17, "Letter LEF"},
    {ids::kPaperNameFirst + 18, "Invoice LEF"},
    {ids::kPaperNameFirst + 19, "8K SEF"},
    {ids::kPaperNameFirst + 20, "16K SEF"},
    {ids::kPaperNameFirst + 21, "16K LEF"},
    {ids::kPaperNameFirst + 22, "Custom"},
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

std::string TextOf(int id) {
  auto it = Table().texts.find(id);
  return it == Table().texts.end() ? std::string("<missing>") : it->second;
}

TEST(StringTable, ParsesSortedWithoutDuplicates) {
  ASSERT_EQ(Table().error, "");
  const std::vector<int>& order = Table().order;
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << "after id " << order[i - 1];
}

TEST(StringTable, IdentityStringsAreUndefined) {
  ASSERT_EQ(Table().error, "");
  for (int id : {ids::kIdentityManufacturer, ids::kIdentityFamily, ids::kIdentityInfo})
    EXPECT_EQ(Table().texts.count(id), 0u) << "id " << id;
}

TEST(StringTable, KeyNamesAreExactAndFitTheirBuffers) {
  ASSERT_EQ(Table().error, "");
  for (const auto& [id, text] : kKeyNames) {
    EXPECT_EQ(TextOf(id), text) << "id " << id;
    EXPECT_LT(text.size(), size_t(ids::kKeyNameBufferSize)) << "id " << id;
  }
}

TEST(StringTable, FixedTextsAreExact) {
  ASSERT_EQ(Table().error, "");
  for (const auto& [id, text] : kExactTexts) EXPECT_EQ(TextOf(id), text) << "id " << id;
}

TEST(StringTable, EveryNamedIdHasTextAndEveryTextIsNamed) {
  ASSERT_EQ(Table().error, "");
  std::set<int> named;
  for (const auto& entry : kExactTexts) named.insert(entry.first);
  for (const auto& entry : kKeyNames) named.insert(entry.first);
  for (int id : kOtherStrings) {
    EXPECT_NE(TextOf(id), "<missing>") << "id " << id;
    EXPECT_NE(TextOf(id), "") << "id " << id;
    EXPECT_TRUE(named.insert(id).second) << "id " << id << " named twice";
  }
  for (const auto& [id, text] : Table().texts) EXPECT_EQ(named.count(id), 1u) << "unnamed id " << id;
}

TEST(StringTable, OperationTextsLeaveTheGapAndEveryFailureMessageFits) {
  ASSERT_EQ(Table().error, "");
  std::vector<std::string> conditions;
  for (unsigned code = 1; code <= 20; ++code) {
    int id = ConditionTextId(code);
    ASSERT_NE(TextOf(id), "<missing>") << "condition code " << code;
    conditions.push_back(TextOf(id));
  }
  for (const auto& [id, text] : Table().texts) {
    if (id < ids::kOpGeneralIdentity || id > 189) continue;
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
  for (int id = ids::kTipBrightnessContrast; id <= ids::kTipHueSaturation; ++id)
    EXPECT_LT(TextOf(id).size(), 64u) << "tooltip " << id;
  EXPECT_LE(TextOf(ids::kProgressEscHint).size(), 80u);  // progressText
}

}  // namespace
