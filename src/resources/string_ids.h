// The resource ids of resources/resource.h under C++ names, for the code that uses them, and the
// tables that pick an id by a mode class. Platform-free, so core code and tests use it.
#pragma once
#include "resources/resource.h"

namespace hv::ids {

// Identity strings: deliberately absent from the table, so Manufacturer, ProductFamily and
// Version.Info load as empty strings.
inline constexpr int kIdentityManufacturer = IDS_IDENTITY_MANUFACTURER;
// Giving number 1 a text in a string table would stop ProductFamily from being empty, so the
// number must stay unused there.
inline constexpr int kIdentityFamily = IDS_IDENTITY_FAMILY;
// The identity numbers are 0, 1 and 3. ProductName is not loaded through an id of this group: it
// is kProductName in resources/product.h.
inline constexpr int kIdentityInfo = IDS_IDENTITY_INFO;

// INI key names, loaded into 20-byte buffers at attach (a missing one fails the attach).
inline constexpr int kKeyModel = IDS_KEY_MODEL;
// The block from 11 to 36 has no gaps, but two of its 26 numbers, 16 and 34, are texts and not INI
// keys. Code that walks the range has to step over both.
inline constexpr int kKeyPaperSize = IDS_KEY_PAPER_SIZE;
inline constexpr int kKeyScanMode = IDS_KEY_SCAN_MODE;
inline constexpr int kKeyPullPushScan = IDS_KEY_PULL_PUSH_SCAN;
inline constexpr int kKeyDuplexScanning = IDS_KEY_DUPLEX_SCANNING;
// Number 16 sits between the keys 15 and 17, so a plain loop over the key range would take this
// text for a key name.
inline constexpr int kTextBrightness = IDS_TEXT_BRIGHTNESS;
inline constexpr int kKeyUseUsb = IDS_KEY_USE_USB;
inline constexpr int kKeyUseAuto = IDS_KEY_USE_AUTO;
inline constexpr int kKeyIpNum = IDS_KEY_IP_NUM;
inline constexpr int kKeyIpSel = IDS_KEY_IP_SEL;
// Although nothing uses the loaded name, the string has to stay in the table: it is loaded with
// the other keys, and a missing one fails the attach.
inline constexpr int kKeyManuIp = IDS_KEY_MANU_IP;
inline constexpr int kKeyAutoIp = IDS_KEY_AUTO_IP;
inline constexpr int kKeyResolution = IDS_KEY_RESOLUTION;
inline constexpr int kKeyAutomatic = IDS_KEY_AUTOMATIC;
inline constexpr int kKeyRotation = IDS_KEY_ROTATION;
inline constexpr int kKeySharp = IDS_KEY_SHARP;
inline constexpr int kKeyUnit = IDS_KEY_UNIT;
inline constexpr int kKeyTop = IDS_KEY_TOP;
inline constexpr int kKeyBottom = IDS_KEY_BOTTOM;
inline constexpr int kKeyLeft = IDS_KEY_LEFT;
inline constexpr int kKeyRight = IDS_KEY_RIGHT;
inline constexpr int kKeyWidth = IDS_KEY_WIDTH;
inline constexpr int kKeyLength = IDS_KEY_LENGTH;
// The second text inside the key range, after kTextBrightness: 33 and 35 on either side of it are
// keys, 34 is not.
inline constexpr int kTextVersion = IDS_TEXT_VERSION;
inline constexpr int kKeySnmpCommunity = IDS_KEY_SNMP_COMMUNITY;
inline constexpr int kKeySocketTimeoutMs = IDS_KEY_SOCKET_TIMEOUT_MS;
// The terminator takes one of the 20 bytes, which leaves 19 for the name itself. A longer key name
// in the resource script needs this size raised along with it.
inline constexpr int kKeyNameBufferSize = 20;  // bytes, terminator included

// Condition texts of the failure boxes (twain/failure_text.cpp picks one by TWCC code).
inline constexpr int kCondBummer = IDS_COND_BUMMER;
inline constexpr int kCondLowMemory = IDS_COND_LOW_MEMORY;
inline constexpr int kCondMaxConnections = IDS_COND_MAX_CONNECTIONS;
inline constexpr int kCondOperationError = IDS_COND_OPERATION_ERROR;
inline constexpr int kCondBadCap = IDS_COND_BAD_CAP;
// This text also appears without an operation text in front of it, so its wording has to make
// sense both as the second half of a failure box and as a whole message.
inline constexpr int kCondDiskWrite = IDS_COND_DISK_WRITE;
inline constexpr int kCondBadProtocol = IDS_COND_BAD_PROTOCOL;
inline constexpr int kCondBadValue = IDS_COND_BAD_VALUE;
inline constexpr int kCondSeqError = IDS_COND_SEQ_ERROR;
// The condition numbers have gaps (146, 151 and 155 to 158), so a condition cannot be found by
// adding an offset to kCondBummer; it has to be picked by name.
inline constexpr int kCondUnknown = IDS_COND_UNKNOWN;

// Operation texts of the failure boxes; each ends in ".  " so the condition text follows a gap.
inline constexpr int kOpGeneralIdentity = IDS_OP_GENERAL_IDENTITY;
// An operation text is only the first half of a message. Its trailing full stop and two blanks are
// part of the string, and trimming them would run the two halves together.
inline constexpr int kOpGeneralUserInterface = IDS_OP_GENERAL_USER_INTERFACE;
inline constexpr int kOpGeneralEnableDs = IDS_OP_GENERAL_ENABLE_DS;
inline constexpr int kOpGeneralDisableDs = IDS_OP_GENERAL_DISABLE_DS;
inline constexpr int kOpGeneralOpenDs = IDS_OP_GENERAL_OPEN_DS;
inline constexpr int kOpGeneralCloseDs = IDS_OP_GENERAL_CLOSE_DS;
inline constexpr int kOpGeneralCaps = IDS_OP_GENERAL_CAPS;
inline constexpr int kOpGeneralStatus = IDS_OP_GENERAL_STATUS;
inline constexpr int kOpGeneralPendingXfer = IDS_OP_GENERAL_PENDING_XFER;
inline constexpr int kOpGeneralSetupMemXfer = IDS_OP_GENERAL_SETUP_MEM_XFER;
inline constexpr int kOpGeneralSetupFileXfer = IDS_OP_GENERAL_SETUP_FILE_XFER;
inline constexpr int kOpGeneralXferGroup = IDS_OP_GENERAL_XFER_GROUP;
// Go by the use and not the name here: 182 is the text for DAT_IMAGEINFO, while the constant named
// after image info, 183, is the one for DAT_IMAGELAYOUT. Choosing by name would report the wrong
// operation.
inline constexpr int kOpGeneralTransfer = IDS_OP_GENERAL_TRANSFER;
inline constexpr int kOpGeneralImageInfo = IDS_OP_GENERAL_IMAGE_INFO;
inline constexpr int kOpGeneralImageMemXfer = IDS_OP_GENERAL_IMAGE_MEM_XFER;
inline constexpr int kOpGeneralImageNativeXfer = IDS_OP_GENERAL_IMAGE_NATIVE_XFER;
inline constexpr int kOpGeneralImageFileXfer = IDS_OP_GENERAL_IMAGE_FILE_XFER;

// Scan dialog control texts.
inline constexpr int kLabelDocumentSize = IDS_LABEL_DOCUMENT_SIZE;
inline constexpr int kLabelScanMode = IDS_LABEL_SCAN_MODE;
inline constexpr int kLabelResolution = IDS_LABEL_RESOLUTION;
inline constexpr int kLabelScanType = IDS_LABEL_SCAN_TYPE;
inline constexpr int kLabelDuplexScanning = IDS_LABEL_DUPLEX_SCANNING;
inline constexpr int kButtonHelp = IDS_BUTTON_HELP;
inline constexpr int kButtonAbout = IDS_BUTTON_ABOUT;
inline constexpr int kButtonLanUsb = IDS_BUTTON_LAN_USB;
inline constexpr int kButtonScan = IDS_BUTTON_SCAN;
inline constexpr int kButtonClose = IDS_BUTTON_CLOSE;
// A second text for the Scan button, not a second button: it takes the place of kButtonScan, 211,
// on the same control.
inline constexpr int kButtonSettingsOk = IDS_BUTTON_SETTINGS_OK;

// Document size names, named by settings/paper_table.h row by row.
inline constexpr int kPaperNameA3Sef = IDS_PAPER_NAME_A3_SEF;
// The 23 names run from 251 to 273 without a gap and in table row order, so row 0 has 251, row 1
// has 252 and row 22 has 273. A new size put in the middle has to keep both the numbers and the
// table rows in step.
inline constexpr int kPaperNameB4Sef = IDS_PAPER_NAME_B4_SEF;
inline constexpr int kPaperNameA4Sef = IDS_PAPER_NAME_A4_SEF;
inline constexpr int kPaperNameB5Sef = IDS_PAPER_NAME_B5_SEF;
inline constexpr int kPaperNameA5Sef = IDS_PAPER_NAME_A5_SEF;
inline constexpr int kPaperNameFls8QuarterBy13In = IDS_PAPER_NAME_FLS_8_QUARTER_BY_13_IN;
inline constexpr int kPaperNameFls8HalfBy13In = IDS_PAPER_NAME_FLS_8_HALF_BY_13_IN;
inline constexpr int kPaperNameFls220By330Mm = IDS_PAPER_NAME_FLS_220_BY_330_MM;
inline constexpr int kPaperNameFls8EighthBy13QuarterIn = IDS_PAPER_NAME_FLS_8_EIGHTH_BY_13_QUARTER_IN;
inline constexpr int kPaperNameFls8By13In = IDS_PAPER_NAME_FLS_8_BY_13_IN;
inline constexpr int kPaperNameA4Lef = IDS_PAPER_NAME_A4_LEF;
inline constexpr int kPaperNameB5Lef = IDS_PAPER_NAME_B5_LEF;
inline constexpr int kPaperNameA5Lef = IDS_PAPER_NAME_A5_LEF;
inline constexpr int kPaperName11x17 = IDS_PAPER_NAME_11X17;
inline constexpr int kPaperNameLegalSef = IDS_PAPER_NAME_LEGAL_SEF;
inline constexpr int kPaperNameLetterSef = IDS_PAPER_NAME_LETTER_SEF;
inline constexpr int kPaperNameInvoiceSef = IDS_PAPER_NAME_INVOICE_SEF;
inline constexpr int kPaperNameLetterLef = IDS_PAPER_NAME_LETTER_LEF;
inline constexpr int kPaperNameInvoiceLef = IDS_PAPER_NAME_INVOICE_LEF;
inline constexpr int kPaperName8kSef = IDS_PAPER_NAME_8K_SEF;
inline constexpr int kPaperName16kSef = IDS_PAPER_NAME_16K_SEF;
inline constexpr int kPaperName16kLef = IDS_PAPER_NAME_16K_LEF;
// This is the last row, so code that fills the document size list from the rows has to leave it
// out and end with kPaperName16kLef, 272.
inline constexpr int kPaperNameCustom = IDS_PAPER_NAME_CUSTOM;

// List entries of the scan and preview dialogs.
inline constexpr int kModeFullColor = IDS_MODE_FULL_COLOR;
inline constexpr int kModeGray = IDS_MODE_GRAY;
inline constexpr int kModeBwPhoto = IDS_MODE_BW_PHOTO;
// The array below has no entry for Text: classes 0, 1 and 2 give 301, 302 and 303, and an index of
// 3 would read past its end. Code that shows Text has to choose 304 itself before it goes by
// class.
inline constexpr int kModeText = IDS_MODE_TEXT;
// The scan mode list entry of a mode class (colour, grey, bi-level); Text is named apart.
inline constexpr int kModeNamesByClass[3] = {kModeFullColor, kModeGray, kModeBwPhoto};
// The value is the id of the list entry's text and not a resolution: kResolution150 is 305. Using
// it as a number of dots per inch would be wrong.
inline constexpr int kResolution150 = IDS_RESOLUTION_150;
inline constexpr int kResolution300 = IDS_RESOLUTION_300;
inline constexpr int kResolution600 = IDS_RESOLUTION_600;
inline constexpr int kScanTypePull = IDS_SCAN_TYPE_PULL;
inline constexpr int kScanTypePush = IDS_SCAN_TYPE_PUSH;
inline constexpr int kDuplexOff = IDS_DUPLEX_OFF;
inline constexpr int kDuplexOn = IDS_DUPLEX_ON;
// These three entries belong to the rotation list, whose control is found only in a language
// module's templates, so a dialog built from other templates has no list to put them in.
inline constexpr int kRotationNone = IDS_ROTATION_NONE;
inline constexpr int kRotationRight90 = IDS_ROTATION_RIGHT_90;
inline constexpr int kRotationLeft90 = IDS_ROTATION_LEFT_90;
inline constexpr int kUnitInch = IDS_UNIT_INCH;
inline constexpr int kUnitCentimetre = IDS_UNIT_CENTIMETRE;
inline constexpr int kUnitPixel = IDS_UNIT_PIXEL;

// I/O type dialog and the network search dialog.
inline constexpr int kIoTypeTitle = IDS_IO_TYPE_TITLE;
inline constexpr int kIoTypeUsb = IDS_IO_TYPE_USB;
inline constexpr int kIoTypeNetwork = IDS_IO_TYPE_NETWORK;
inline constexpr int kButtonSearch = IDS_BUTTON_SEARCH;
inline constexpr int kButtonConnect = IDS_BUTTON_CONNECT;
// OK and Cancel texts exist in several sets: 326 and 327 here, kToolOk and kToolCancel for the
// adjustment tools, and kCancel for the progress dialog. Rewording one leaves the others as they
// were.
inline constexpr int kButtonOk = IDS_BUTTON_OK;
inline constexpr int kButtonCancel = IDS_BUTTON_CANCEL;
inline constexpr int kSearchTitle = IDS_SEARCH_TITLE;
inline constexpr int kButtonStop = IDS_BUTTON_STOP;
inline constexpr int kColumnIpAddress = IDS_COLUMN_IP_ADDRESS;
// The second column of the list view kCtlSearchList; the address comes first, so the two headings
// have to be added in that order to match the rows.
inline constexpr int kColumnDeviceName = IDS_COLUMN_DEVICE_NAME;

// Push-scan dialog.
inline constexpr int kPushScanTitle = IDS_PUSH_SCAN_TITLE;
inline constexpr int kPushScanPrompt = IDS_PUSH_SCAN_PROMPT;

// Progress captions and device messages.
inline constexpr int kProgressFlatbed = IDS_PROGRESS_FLATBED;
inline constexpr int kProgressAdf = IDS_PROGRESS_ADF;
inline constexpr int kProgressDuplex = IDS_PROGRESS_DUPLEX;
inline constexpr int kReadDataError = IDS_READ_DATA_ERROR;
inline constexpr int kScannerNotReady = IDS_SCANNER_NOT_READY;
inline constexpr int kDocumentJam = IDS_DOCUMENT_JAM;
inline constexpr int kMachineError = IDS_MACHINE_ERROR;
inline constexpr int kScannerBusy = IDS_SCANNER_BUSY;
// The string has to begin with a blank in each language, because the drive letter is written over
// its first character. Without the blank the first letter of the message would be lost.
inline constexpr int kNotEnoughDiscSpace = IDS_NOT_ENOUGH_DISC_SPACE;
inline constexpr int kProgressEscHint = IDS_PROGRESS_ESC_HINT;
inline constexpr int kAdfDuplexNoPaper = IDS_ADF_DUPLEX_NO_PAPER;
inline constexpr int kConnectOk = IDS_CONNECT_OK;

// Tooltips of the six tool buttons, in button order.
inline constexpr int kTipBrightnessContrast = IDS_TIP_BRIGHTNESS_CONTRAST;
// Tooltips 401 to 406 and tool buttons 712 to 717 share one order, so a button's offset gives its
// tip: Curves is button 714, offset 2, and its tip is 403. Reordering one set means reordering the
// other.
inline constexpr int kTipSharp = IDS_TIP_SHARP;
inline constexpr int kTipCurves = IDS_TIP_CURVES;
inline constexpr int kTipLevels = IDS_TIP_LEVELS;
inline constexpr int kTipColorBalance = IDS_TIP_COLOR_BALANCE;
inline constexpr int kTipHueSaturation = IDS_TIP_HUE_SATURATION;

// Device name before a probe, and the scanning progress captions.
inline constexpr int kUnknownDevice = IDS_UNKNOWN_DEVICE;
inline constexpr int kProgressTrueColor = IDS_PROGRESS_TRUE_COLOR;
inline constexpr int kProgressGray = IDS_PROGRESS_GRAY;
inline constexpr int kProgressBwPhoto = IDS_PROGRESS_BW_PHOTO;
// Not to be confused with kProgressBwPhoto: 414 is the caption of the bi-level class and 415 that
// of scan mode 5. The array below yields only 412 to 414, so Text has to be told apart before the
// class is looked up.
inline constexpr int kProgressBw = IDS_PROGRESS_BW;
inline constexpr int kProgressPrescan = IDS_PROGRESS_PRESCAN;
// The final scan's progress caption of a mode class (colour, grey, bi-level); Text is named apart.
inline constexpr int kProgressCaptionsByClass[3] = {kProgressTrueColor, kProgressGray, kProgressBwPhoto};

// Scan, prescan and transfer notices.
inline constexpr int kNoScanningData = IDS_NO_SCANNING_DATA;
inline constexpr int kScanAreaTooSmall = IDS_SCAN_AREA_TOO_SMALL;
// At 423 this lies below the warning range that starts at 431, so ShowMessage gives it the error
// icon.
inline constexpr int kPrescanNotOnAdf = IDS_PRESCAN_NOT_ON_ADF;
inline constexpr int kIllegalNumber = IDS_ILLEGAL_NUMBER;
inline constexpr int kMemoryNotEnough = IDS_MEMORY_NOT_ENOUGH;
// ShowMessage shows ids in this range with the warning icon, every other id with the error icon.
inline constexpr int kWarningIconFirst = kIllegalNumber;
// The range is 431 to 435, and the numbers between its ends count too: a new message numbered 432
// to 434 would get the warning icon without any other change. Both ends are aliases, so
// renumbering either message moves the range with it.
inline constexpr int kWarningIconLast = kMemoryNotEnough;
// Its number, 441, is past kWarningIconLast, so a box with this text has the error icon.
inline constexpr int kAreaTooBig = IDS_AREA_TOO_BIG;
// A separate string from kTransferringImage, 481, which belongs to the progress dialog; a change
// of wording may be wanted in both.
inline constexpr int kTransferring = IDS_TRANSFERRING;

// Preview dialog and the rest of the scan dialog texts.
inline constexpr int kLabelWidth = IDS_LABEL_WIDTH;
inline constexpr int kLabelHeight = IDS_LABEL_HEIGHT;
inline constexpr int kButtonPrescan = IDS_BUTTON_PRESCAN;
inline constexpr int kButtonClear = IDS_BUTTON_CLEAR;
inline constexpr int kLabelScanningMode = IDS_LABEL_SCANNING_MODE;
inline constexpr int kRadioAuto = IDS_RADIO_AUTO;
inline constexpr int kRadioManual = IDS_RADIO_MANUAL;
inline constexpr int kLabelImageSize = IDS_LABEL_IMAGE_SIZE;
inline constexpr int kLabelRotation = IDS_LABEL_ROTATION;
inline constexpr int kButtonDefault = IDS_BUTTON_DEFAULT;

// Progress dialog texts.
inline constexpr int kTransferringImage = IDS_TRANSFERRING_IMAGE;
inline constexpr int kCancel = IDS_CANCEL;

// Adjustment tool dialogs: the shared buttons, then each tool's title and labels.
inline constexpr int kToolOk = IDS_TOOL_OK;
// Separate from kButtonDefault, 476, which serves the scan dialogs, even though the Default
// control has the same number, 684, in both kinds of dialog.
inline constexpr int kToolDefault = IDS_TOOL_DEFAULT;
inline constexpr int kToolCancel = IDS_TOOL_CANCEL;
inline constexpr int kBrightnessContrastTitle = IDS_BRIGHTNESS_CONTRAST_TITLE;
inline constexpr int kBrightnessLabel = IDS_BRIGHTNESS_LABEL;
inline constexpr int kContrastLabel = IDS_CONTRAST_LABEL;
inline constexpr int kSharpTitle = IDS_SHARP_TITLE;
inline constexpr int kSharpLabel = IDS_SHARP_LABEL;
inline constexpr int kCurvesTitle = IDS_CURVES_TITLE;
inline constexpr int kCurvesInput = IDS_CURVES_INPUT;
inline constexpr int kCurvesOutput = IDS_CURVES_OUTPUT;
inline constexpr int kLevelsTitle = IDS_LEVELS_TITLE;
inline constexpr int kLevelsInput = IDS_LEVELS_INPUT;
inline constexpr int kLevelsOutput = IDS_LEVELS_OUTPUT;
inline constexpr int kColorBalanceTitle = IDS_COLOR_BALANCE_TITLE;
inline constexpr int kBalanceShadows = IDS_BALANCE_SHADOWS;
inline constexpr int kBalanceMidtones = IDS_BALANCE_MIDTONES;
inline constexpr int kBalanceHighlights = IDS_BALANCE_HIGHLIGHTS;
// The six colour names form three opposite pairs, cyan and red, magenta and green, yellow and
// blue. Each pair labels the two ends of one scroll bar, so the order here is that of the ends and
// not of the colour wheel.
inline constexpr int kBalanceCyan = IDS_BALANCE_CYAN;
inline constexpr int kBalanceRed = IDS_BALANCE_RED;
inline constexpr int kBalanceMagenta = IDS_BALANCE_MAGENTA;
inline constexpr int kBalanceGreen = IDS_BALANCE_GREEN;
inline constexpr int kBalanceYellow = IDS_BALANCE_YELLOW;
inline constexpr int kBalanceBlue = IDS_BALANCE_BLUE;
inline constexpr int kHueSaturationTitle = IDS_HUE_SATURATION_TITLE;
inline constexpr int kHueLabel = IDS_HUE_LABEL;
inline constexpr int kSaturationLabel = IDS_SATURATION_LABEL;
inline constexpr int kLightnessLabel = IDS_LIGHTNESS_LABEL;

// Dialog templates.
inline constexpr int kDlgPreview = IDD_PREVIEW;
// Windows looks up a resource by type and number together, so a dialog number need only be unique
// among dialogs. The Auto dialog, 671, and the Manual dialog, 711, share the control numbers from
// 672 on, which lets the same code address either.
inline constexpr int kDlgAutoScan = IDD_AUTO_SCAN;
inline constexpr int kDlgManualScan = IDD_MANUAL_SCAN;
inline constexpr int kDlgProgress = IDD_PROGRESS;
inline constexpr int kDlgAbout = IDD_ABOUT;
inline constexpr int kDlgBrightnessContrast = IDD_BRIGHTNESS_CONTRAST;
inline constexpr int kDlgSharp = IDD_SHARP;
inline constexpr int kDlgCurves = IDD_CURVES;
inline constexpr int kDlgLevels = IDD_LEVELS;
inline constexpr int kDlgColorBalance = IDD_COLOR_BALANCE;
inline constexpr int kDlgHueSaturation = IDD_HUE_SATURATION;
inline constexpr int kDlgBusy = IDD_BUSY_WINDOW;
inline constexpr int kDlgIoType = IDD_IO_TYPE;
inline constexpr int kDlgSearch = IDD_SEARCH;
inline constexpr int kDlgPushScan = IDD_PUSH_SCAN;

// Controls of the progress dialog.
inline constexpr int kCtlProgressText = IDC_PROGRESS_TEXT;
inline constexpr int kCtlProgressPercent = IDC_PROGRESS_PERCENT;
// The value is 2, not a number next to 722 and 723, because the Windows dialog manager turns Esc
// into a command with IDCANCEL. Renumbering it to fit the others would cut the key off from the
// button.
inline constexpr int kCtlProgressCancel = IDC_PROGRESS_CANCEL;

// Controls of the I/O type dialog.
inline constexpr int kCtlIoUsb = IDC_IO_USB;
inline constexpr int kCtlIoNetwork = IDC_IO_NETWORK;
// An IP address control is set and read with its own IPM_ messages and holds four number fields,
// so it is not handled like a plain edit box.
inline constexpr int kCtlIoAddress = IDC_IO_ADDRESS;
inline constexpr int kCtlIoSearch = IDC_IO_SEARCH;
// Being the default button, it is what Enter presses while no other push button has the focus.
inline constexpr int kCtlIoConnect = IDC_IO_CONNECT;

// Controls of the network search dialog.
inline constexpr int kCtlSearchList = IDC_SEARCH_LIST;
inline constexpr int kCtlSearchStart = IDC_SEARCH_START;
inline constexpr int kCtlSearchStop = IDC_SEARCH_STOP;
// Holds the search's progress as a percentage, despite the name: the text has the form "n %" and
// is no clock time.
inline constexpr int kCtlSearchTime = IDC_SEARCH_TIME;

// Cursors of the area selection.
inline constexpr int kCurMoveCross = IDC_CURSOR_MOVE_CROSS;
inline constexpr int kCurOpenHand = IDC_CURSOR_OPEN_HAND;
inline constexpr int kCurGrabHand = IDC_CURSOR_GRAB_HAND;

// Bitmaps (32 x 32 buttons; each "Down" one is shown while its button is pressed or current,
// 8 x 8 triangles for Levels).
inline constexpr int kBmpBrightnessContrast = IDB_BRIGHTNESS_CONTRAST;
// Each button's pressed picture is numbered one above its normal one, here 622 after 621. A new
// button needs two neighbouring numbers to keep to this.
inline constexpr int kBmpBrightnessContrastDown = IDB_BRIGHTNESS_CONTRAST_DOWN;
inline constexpr int kBmpSharp = IDB_SHARP;
inline constexpr int kBmpSharpDown = IDB_SHARP_DOWN;
// One picture with two uses, the Curves tool button and the "smooth" type button inside the Curves
// dialog, so changing it alters both.
inline constexpr int kBmpCurves = IDB_CURVES;
inline constexpr int kBmpCurvesDown = IDB_CURVES_DOWN;
inline constexpr int kBmpCurveLine = IDB_CURVE_LINE;
inline constexpr int kBmpCurveLineDown = IDB_CURVE_LINE_DOWN;
inline constexpr int kBmpCurveSegments = IDB_CURVE_SEGMENTS;
inline constexpr int kBmpCurveSegmentsDown = IDB_CURVE_SEGMENTS_DOWN;
inline constexpr int kBmpCurveGamma = IDB_CURVE_GAMMA;
inline constexpr int kBmpCurveGammaDown = IDB_CURVE_GAMMA_DOWN;
// The tool buttons' pictures are not evenly spaced: the curve type pictures, 627 to 632, come
// between Curves at 625 and Levels at 633. A tool's bitmap can therefore not be worked out from
// its button offset as its tooltip can.
inline constexpr int kBmpLevels = IDB_LEVELS;
inline constexpr int kBmpLevelsDown = IDB_LEVELS_DOWN;
// The triangles have no pressed form, so adding one to 635 gives the grey triangle and not a
// "Down" picture.
inline constexpr int kBmpTriangleWhite = IDB_TRIANGLE_WHITE;
inline constexpr int kBmpTriangleGray = IDB_TRIANGLE_GRAY;
inline constexpr int kBmpTriangleBlack = IDB_TRIANGLE_BLACK;
// The three triangles shift the pairs: up to Levels the normal picture has an odd number, from
// here on an even one (638, then 639 pressed). Whether a picture is the pressed one can't be told
// from odd or even.
inline constexpr int kBmpColorBalance = IDB_COLOR_BALANCE;
inline constexpr int kBmpColorBalanceDown = IDB_COLOR_BALANCE_DOWN;
inline constexpr int kBmpHueSaturation = IDB_HUE_SATURATION;
inline constexpr int kBmpHueSaturationDown = IDB_HUE_SATURATION_DOWN;

}  // namespace hv::ids
