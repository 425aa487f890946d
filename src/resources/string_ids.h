// Resource ids of the data source: string-table ids (texts live only in strings.rc), dialog
// templates with their controls, cursors and bitmaps. Platform-free, so core code and tests use it.
#pragma once

namespace hv::ids {

// Identity strings: deliberately absent from the table, so Manufacturer, ProductFamily and
// Version.Info load as empty strings.
inline constexpr int kIdentityManufacturer = 0;
inline constexpr int kIdentityFamily = 1;
inline constexpr int kIdentityInfo = 3;

// INI key names, loaded into 20-byte buffers at attach (a missing one fails the attach).
inline constexpr int kKeyModel = 11;
inline constexpr int kKeyPaperSize = 12;
inline constexpr int kKeyScanMode = 13;
inline constexpr int kKeyPullPushScan = 14;
inline constexpr int kKeyDuplexScanning = 15;
inline constexpr int kTextBrightness = 16;  // in the key range but not a key
inline constexpr int kKeyUseUsb = 17;
inline constexpr int kKeyUseAuto = 18;
inline constexpr int kKeyIpNum = 19;
inline constexpr int kKeyIpSel = 20;
inline constexpr int kKeyManuIp = 21;  // loaded, never read or written
inline constexpr int kKeyAutoIp = 22;
inline constexpr int kKeyResolution = 23;
inline constexpr int kKeyAutomatic = 24;
inline constexpr int kKeyRotation = 25;
inline constexpr int kKeySharp = 26;
inline constexpr int kKeyUnit = 27;
inline constexpr int kKeyTop = 28;
inline constexpr int kKeyBottom = 29;
inline constexpr int kKeyLeft = 30;
inline constexpr int kKeyRight = 31;
inline constexpr int kKeyWidth = 32;
inline constexpr int kKeyLength = 33;
inline constexpr int kTextVersion = 34;  // "V1.02", not a key
inline constexpr int kKeySnmpCommunity = 35;
inline constexpr int kKeySocketTimeoutMs = 36;  // device socket time-outs, for tests
inline constexpr int kKeyNameBufferSize = 20;  // bytes, terminator included

// Condition texts of the failure boxes; id = kCondBummer + (TWCC code - 1) where a code has one.
inline constexpr int kCondBummer = 144;
inline constexpr int kCondLowMemory = 145;
inline constexpr int kCondMaxConnections = 147;
inline constexpr int kCondOperationError = 148;
inline constexpr int kCondBadCap = 149;
inline constexpr int kCondDiskWrite = 150;  // also shown alone when an output write fails
inline constexpr int kCondBadProtocol = 152;
inline constexpr int kCondBadValue = 153;
inline constexpr int kCondSeqError = 154;
inline constexpr int kCondUnknown = 159;

// Operation texts of the failure boxes; each ends in ".  " so the condition text follows a gap.
inline constexpr int kOpGeneralIdentity = 160;
inline constexpr int kOpGeneralUserInterface = 161;
inline constexpr int kOpGeneralEnableDs = 163;
inline constexpr int kOpGeneralDisableDs = 164;
inline constexpr int kOpGeneralOpenDs = 165;
inline constexpr int kOpGeneralCloseDs = 166;
inline constexpr int kOpGeneralCaps = 167;
inline constexpr int kOpGeneralStatus = 168;
inline constexpr int kOpGeneralPendingXfer = 169;
inline constexpr int kOpGeneralSetupMemXfer = 172;
inline constexpr int kOpGeneralSetupFileXfer = 173;
inline constexpr int kOpGeneralXferGroup = 174;
inline constexpr int kOpGeneralTransfer = 182;  // DAT_IMAGEINFO's text
inline constexpr int kOpGeneralImageInfo = 183;  // DAT_IMAGELAYOUT's text
inline constexpr int kOpGeneralImageMemXfer = 185;
inline constexpr int kOpGeneralImageNativeXfer = 186;
inline constexpr int kOpGeneralImageFileXfer = 187;

// Scan dialog (templates 671, 711) control texts.
inline constexpr int kLabelDocumentSize = 201;
inline constexpr int kLabelScanMode = 202;
inline constexpr int kLabelResolution = 203;
inline constexpr int kLabelScanType = 204;
inline constexpr int kLabelDuplexScanning = 205;
inline constexpr int kButtonHelp = 207;
inline constexpr int kButtonAbout = 208;
inline constexpr int kButtonLanUsb = 210;
inline constexpr int kButtonScan = 211;
inline constexpr int kButtonClose = 212;

// Document size names: PaperSizeTable row i is named by kPaperNameFirst + i.
inline constexpr int kPaperNameA3Sef = 251;
inline constexpr int kPaperNameB4Sef = 252;
inline constexpr int kPaperNameA4Sef = 253;
inline constexpr int kPaperNameB5Sef = 254;
inline constexpr int kPaperNameA5Sef = 255;
inline constexpr int kPaperNameFls8QuarterBy13In = 256;
inline constexpr int kPaperNameFls8HalfBy13In = 257;
inline constexpr int kPaperNameFls220By330Mm = 258;
inline constexpr int kPaperNameFls8EighthBy13QuarterIn = 259;
inline constexpr int kPaperNameFls8By13In = 260;
inline constexpr int kPaperNameA4Lef = 261;
inline constexpr int kPaperNameB5Lef = 262;
inline constexpr int kPaperNameA5Lef = 263;
inline constexpr int kPaperName11x17 = 264;
inline constexpr int kPaperNameLegalSef = 265;
inline constexpr int kPaperNameLetterSef = 266;
inline constexpr int kPaperNameInvoiceSef = 267;
inline constexpr int kPaperNameLetterLef = 268;
inline constexpr int kPaperNameInvoiceLef = 269;
inline constexpr int kPaperName8kSef = 270;
inline constexpr int kPaperName16kSef = 271;
inline constexpr int kPaperName16kLef = 272;
inline constexpr int kPaperNameCustom = 273;  // never listed in the document size list
inline constexpr int kPaperNameFirst = kPaperNameA3Sef;
inline constexpr int kPaperNameCount = 23;

// List entries of the scan and preview dialogs.
inline constexpr int kModeFullColor = 301;
inline constexpr int kModeGray = 302;
inline constexpr int kModeBwPhoto = 303;
inline constexpr int kModeText = 304;
inline constexpr int kResolution150 = 305;
inline constexpr int kResolution300 = 306;
inline constexpr int kResolution600 = 307;
inline constexpr int kScanTypePull = 311;
inline constexpr int kScanTypePush = 312;
inline constexpr int kDuplexOff = 313;
inline constexpr int kDuplexOn = 314;
inline constexpr int kRotationNone = 315;
inline constexpr int kRotationRight90 = 316;
inline constexpr int kRotationLeft90 = 317;
inline constexpr int kUnitInch = 318;
inline constexpr int kUnitCentimetre = 319;
inline constexpr int kUnitPixel = 320;

// I/O type dialog (911) and the network search dialog (921).
inline constexpr int kIoTypeTitle = 321;
inline constexpr int kIoTypeUsb = 322;
inline constexpr int kIoTypeNetwork = 323;
inline constexpr int kButtonSearch = 324;
inline constexpr int kButtonConnect = 325;
inline constexpr int kButtonOk = 326;
inline constexpr int kButtonCancel = 327;
inline constexpr int kSearchTitle = 331;
inline constexpr int kButtonStop = 332;
inline constexpr int kColumnIpAddress = 333;
inline constexpr int kColumnDeviceName = 334;

// Push-scan dialog (931).
inline constexpr int kPushScanTitle = 341;
inline constexpr int kPushScanPrompt = 342;

// Progress captions and device messages.
inline constexpr int kProgressFlatbed = 351;
inline constexpr int kProgressAdf = 352;
inline constexpr int kProgressDuplex = 353;
inline constexpr int kReadDataError = 354;
inline constexpr int kScannerNotReady = 355;
inline constexpr int kDocumentJam = 356;
inline constexpr int kMachineError = 357;
inline constexpr int kScannerBusy = 358;
inline constexpr int kNotEnoughDiscSpace = 361;  // its leading blank is replaced by the drive letter
inline constexpr int kProgressEscHint = 362;
inline constexpr int kAdfDuplexNoPaper = 363;
inline constexpr int kConnectOk = 365;

// Tooltips of the six tool buttons 712-717, in button order.
inline constexpr int kTipBrightnessContrast = 401;
inline constexpr int kTipSharp = 402;
inline constexpr int kTipCurves = 403;
inline constexpr int kTipLevels = 404;
inline constexpr int kTipColorBalance = 405;
inline constexpr int kTipHueSaturation = 406;

// Device name before a probe, and the scanning progress captions.
inline constexpr int kUnknownDevice = 411;
inline constexpr int kProgressTrueColor = 412;  // 412 + mode class for the final scan
inline constexpr int kProgressGray = 413;
inline constexpr int kProgressBwPhoto = 414;
inline constexpr int kProgressBw = 415;  // scan mode 5 (Text)
inline constexpr int kProgressPrescan = 416;

// Scan, prescan and transfer notices.
inline constexpr int kNoScanningData = 421;
inline constexpr int kScanAreaTooSmall = 422;
inline constexpr int kPrescanNotOnAdf = 423;
inline constexpr int kIllegalNumber = 431;
inline constexpr int kMemoryNotEnough = 435;
inline constexpr int kWarningIconFirst = 431;  // ShowMessage shows ids in this range with the
inline constexpr int kWarningIconLast = 435;   // warning icon, every other id with the error icon
inline constexpr int kAreaTooBig = 441;
inline constexpr int kTransferring = 442;

// Preview dialog (651) and the rest of the scan dialog texts.
inline constexpr int kLabelWidth = 461;
inline constexpr int kLabelHeight = 462;
inline constexpr int kButtonPrescan = 463;
inline constexpr int kButtonClear = 464;
inline constexpr int kLabelScanningMode = 471;
inline constexpr int kRadioAuto = 472;
inline constexpr int kRadioManual = 473;
inline constexpr int kLabelImageSize = 474;
inline constexpr int kLabelRotation = 475;
inline constexpr int kButtonDefault = 476;

// Progress dialog (721) texts.
inline constexpr int kTransferringImage = 481;
inline constexpr int kCancel = 482;

// Adjustment tool dialogs: the shared buttons, then each tool's title and labels.
inline constexpr int kToolOk = 486;
inline constexpr int kToolDefault = 487;
inline constexpr int kToolCancel = 488;
inline constexpr int kBrightnessContrastTitle = 491;
inline constexpr int kBrightnessLabel = 492;
inline constexpr int kContrastLabel = 493;
inline constexpr int kSharpTitle = 501;
inline constexpr int kSharpLabel = 502;
inline constexpr int kCurvesTitle = 506;
inline constexpr int kCurvesInput = 507;
inline constexpr int kCurvesOutput = 508;
inline constexpr int kLevelsTitle = 511;
inline constexpr int kLevelsInput = 512;
inline constexpr int kLevelsOutput = 513;
inline constexpr int kColorBalanceTitle = 516;
inline constexpr int kBalanceShadows = 517;
inline constexpr int kBalanceMidtones = 518;
inline constexpr int kBalanceHighlights = 519;
inline constexpr int kBalanceCyan = 520;
inline constexpr int kBalanceRed = 521;
inline constexpr int kBalanceMagenta = 522;
inline constexpr int kBalanceGreen = 523;
inline constexpr int kBalanceYellow = 524;
inline constexpr int kBalanceBlue = 525;
inline constexpr int kHueSaturationTitle = 531;
inline constexpr int kHueLabel = 532;
inline constexpr int kSaturationLabel = 533;
inline constexpr int kLightnessLabel = 534;

// Dialog templates.
inline constexpr int kDlgPreview = 651;
inline constexpr int kDlgAutoScan = 671;
inline constexpr int kDlgManualScan = 711;
inline constexpr int kDlgProgress = 721;
inline constexpr int kDlgAbout = 731;
inline constexpr int kDlgBrightnessContrast = 751;
inline constexpr int kDlgSharp = 761;
inline constexpr int kDlgCurves = 771;
inline constexpr int kDlgLevels = 791;
inline constexpr int kDlgColorBalance = 811;
inline constexpr int kDlgHueSaturation = 831;
inline constexpr int kDlgBusy = 901;
inline constexpr int kDlgIoType = 911;
inline constexpr int kDlgSearch = 921;
inline constexpr int kDlgPushScan = 931;

// Controls of the progress dialog.
inline constexpr int kCtlProgressText = 722;
inline constexpr int kCtlProgressPercent = 723;
inline constexpr int kCtlProgressCancel = 2;  // IDCANCEL, so Esc presses it

// Controls of the I/O type dialog (911).
inline constexpr int kCtlIoUsb = 912;
inline constexpr int kCtlIoNetwork = 913;
inline constexpr int kCtlIoAddress = 914;  // IP address control
inline constexpr int kCtlIoSearch = 915;
inline constexpr int kCtlIoConnect = 916;  // the default button

// Controls of the network search dialog (921).
inline constexpr int kCtlSearchList = 922;  // list view: address, device name
inline constexpr int kCtlSearchStart = 923;
inline constexpr int kCtlSearchStop = 924;
inline constexpr int kCtlSearchTime = 925;  // "n %" while a search runs

// Cursors of the area selection.
inline constexpr int kCurMoveCross = 611;  // cross with four arrowheads
inline constexpr int kCurOpenHand = 612;  // white hand with raised fingers
inline constexpr int kCurGrabHand = 613;  // outlined grabbing hand

// Bitmaps (32 x 32 buttons; each "Down" one is shown while its button is pressed or current,
// 8 x 8 triangles for Levels).
inline constexpr int kBmpBrightnessContrast = 621;
inline constexpr int kBmpBrightnessContrastDown = 622;
inline constexpr int kBmpSharp = 623;
inline constexpr int kBmpSharpDown = 624;
inline constexpr int kBmpCurves = 625;  // also the Curves "smooth" type button
inline constexpr int kBmpCurvesDown = 626;
inline constexpr int kBmpCurveLine = 627;
inline constexpr int kBmpCurveLineDown = 628;
inline constexpr int kBmpCurveSegments = 629;
inline constexpr int kBmpCurveSegmentsDown = 630;
inline constexpr int kBmpCurveGamma = 631;
inline constexpr int kBmpCurveGammaDown = 632;
inline constexpr int kBmpLevels = 633;
inline constexpr int kBmpLevelsDown = 634;
inline constexpr int kBmpTriangleWhite = 635;
inline constexpr int kBmpTriangleGray = 636;
inline constexpr int kBmpTriangleBlack = 637;
inline constexpr int kBmpColorBalance = 638;
inline constexpr int kBmpColorBalanceDown = 639;
inline constexpr int kBmpHueSaturation = 640;
inline constexpr int kBmpHueSaturationDown = 641;

}  // namespace hv::ids
