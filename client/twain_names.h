// Names and numbers twscan needs beyond the structures of twain/twain_types.h: capabilities with
// the item type an application sends for them, item types, return and condition codes.
#pragma once
#include <cstdint>

#include "twain/twain_types.h"

namespace hv {

// Transfer mechanisms, file formats, memory-ownership flags and pixel types of the standard.
inline constexpr TW_UINT16 TWSX_NATIVE = 0, TWSX_FILE = 1, TWSX_MEMORY = 2;
// ParseFormat turns the words bmp and tiff into these codes. A bare number on the command line
// goes through as it is, so a source can also be asked for a format that has no name here.
inline constexpr TW_UINT16 TWFF_TIFF = 0, TWFF_BMP = 2;
// These are bits, not a sequence: a buffer description joins one owner with one way of addressing
// it. MemoryPage sends TWMF_APPOWNS | TWMF_POINTER, which is 0x1 | 0x8 = 0x9: the application owns
// the memory and passes a plain pointer.
inline constexpr TW_UINT32 TWMF_APPOWNS = 0x1, TWMF_DSMOWNS = 0x2, TWMF_DSOWNS = 0x4,
                           TWMF_POINTER = 0x8, TWMF_HANDLE = 0x10;
// A source reports these codes in the PixelType field of its image info. twscan prints that field
// as a number, so pixeltype=2 on a page line means RGB.
inline constexpr TW_UINT16 TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2;

// One row of kCapabilities. CmdCap gets such a row from FindCapability, sends its id to the source
// and falls back on its itemType when the value on the command line names no type.
struct CapInfo {
  const char* name;
  TW_UINT16 id;
  TW_UINT16 itemType;  // what twscan sends for MSG_SET when the value names no type
};

// The capabilities of the standard (1.9) that an application may ask any source about; the
// first 29 are those our source serves.
inline constexpr CapInfo kCapabilities[] = {
    {"CAP_XFERCOUNT", 0x0001, TWTY_INT16},
    {"ICAP_COMPRESSION", 0x0100, TWTY_UINT16},
    {"ICAP_PIXELTYPE", 0x0101, TWTY_UINT16},
    {"ICAP_UNITS", 0x0102, TWTY_UINT16},
    {"ICAP_XFERMECH", 0x0103, TWTY_UINT16},
    {"CAP_FEEDERENABLED", 0x1002, TWTY_BOOL},
    {"CAP_FEEDERLOADED", 0x1003, TWTY_BOOL},
    {"CAP_SUPPORTEDCAPS", 0x1005, TWTY_UINT16},
    {"CAP_AUTOFEED", 0x1007, TWTY_BOOL},
    {"CAP_CLEARPAGE", 0x1008, TWTY_BOOL},
    {"CAP_INDICATORS", 0x100B, TWTY_BOOL},
    {"CAP_UICONTROLLABLE", 0x100E, TWTY_BOOL},
    {"CAP_DEVICEONLINE", 0x100F, TWTY_BOOL},
    {"ICAP_BRIGHTNESS", 0x1101, TWTY_FIX32},
    {"ICAP_CONTRAST", 0x1103, TWTY_FIX32},
    {"ICAP_IMAGEFILEFORMAT", 0x110C, TWTY_UINT16},
    {"ICAP_LIGHTSOURCE", 0x110E, TWTY_UINT16},
    {"ICAP_PHYSICALWIDTH", 0x1111, TWTY_FIX32},
    {"ICAP_PHYSICALHEIGHT", 0x1112, TWTY_FIX32},
    {"ICAP_XRESOLUTION", 0x1118, TWTY_FIX32},
    {"ICAP_YRESOLUTION", 0x1119, TWTY_FIX32},
    {"ICAP_BITORDER", 0x111C, TWTY_UINT16},
    {"ICAP_LIGHTPATH", 0x111E, TWTY_UINT16},
    {"ICAP_PIXELFLAVOR", 0x111F, TWTY_UINT16},
    {"ICAP_PLANARCHUNKY", 0x1120, TWTY_UINT16},
    {"ICAP_SUPPORTEDSIZES", 0x1122, TWTY_UINT16},
    {"ICAP_XSCALING", 0x1124, TWTY_FIX32},
    {"ICAP_YSCALING", 0x1125, TWTY_FIX32},
    {"ICAP_BITDEPTH", 0x112B, TWTY_UINT16},
    {"CAP_AUTHOR", 0x1000, TWTY_STR128},
    {"CAP_CAPTION", 0x1001, TWTY_STR255},
    {"CAP_TIMEDATE", 0x1004, TWTY_STR32},
    {"CAP_EXTENDEDCAPS", 0x1006, TWTY_UINT16},
    {"CAP_FEEDPAGE", 0x1009, TWTY_BOOL},
    {"CAP_REWINDPAGE", 0x100A, TWTY_BOOL},
    {"CAP_SUPPORTEDCAPSEXT", 0x100C, TWTY_BOOL},
    {"CAP_PAPERDETECTABLE", 0x100D, TWTY_BOOL},
    {"CAP_AUTOSCAN", 0x1010, TWTY_BOOL},
    {"CAP_THUMBNAILSENABLED", 0x1011, TWTY_BOOL},
    {"CAP_DUPLEX", 0x1012, TWTY_UINT16},
    {"CAP_DUPLEXENABLED", 0x1013, TWTY_BOOL},
    {"CAP_ENABLEDSUIONLY", 0x1014, TWTY_BOOL},
    {"CAP_CUSTOMDSDATA", 0x1015, TWTY_BOOL},
    {"CAP_ENDORSER", 0x1016, TWTY_UINT32},
    {"CAP_JOBCONTROL", 0x1017, TWTY_UINT16},
    {"CAP_SERIALNUMBER", 0x1024, TWTY_STR255},
    {"CAP_LANGUAGE", 0x102C, TWTY_UINT16},
    {"CAP_FEEDERALIGNMENT", 0x102D, TWTY_UINT16},
    {"CAP_FEEDERORDER", 0x102E, TWTY_UINT16},
    {"CAP_REACQUIREALLOWED", 0x1030, TWTY_BOOL},
    {"ICAP_AUTOBRIGHT", 0x1100, TWTY_BOOL},
    {"ICAP_EXPOSURETIME", 0x1105, TWTY_FIX32},
    {"ICAP_FILTER", 0x1106, TWTY_UINT16},
    {"ICAP_GAMMA", 0x1108, TWTY_FIX32},
    {"ICAP_HALFTONES", 0x1109, TWTY_STR32},
    {"ICAP_HIGHLIGHT", 0x110A, TWTY_FIX32},
    {"ICAP_LAMPSTATE", 0x110D, TWTY_BOOL},
    {"ICAP_ORIENTATION", 0x1110, TWTY_UINT16},
    {"ICAP_SHADOW", 0x1113, TWTY_FIX32},
    {"ICAP_FRAMES", 0x1114, TWTY_FRAME},
    {"ICAP_XNATIVERESOLUTION", 0x1116, TWTY_FIX32},
    {"ICAP_YNATIVERESOLUTION", 0x1117, TWTY_FIX32},
    {"ICAP_MAXFRAMES", 0x111A, TWTY_UINT16},
    {"ICAP_TILES", 0x111B, TWTY_BOOL},
    {"ICAP_CCITTKFACTOR", 0x111D, TWTY_UINT16},
    {"ICAP_ROTATION", 0x1121, TWTY_FIX32},
    {"ICAP_THRESHOLD", 0x1123, TWTY_FIX32},
    {"ICAP_TIMEFILL", 0x112A, TWTY_UINT16},
    {"ICAP_BITDEPTHREDUCTION", 0x112C, TWTY_UINT16},
    {"ICAP_UNDEFINEDIMAGESIZE", 0x112D, TWTY_BOOL},
    {"ICAP_EXTIMAGEINFO", 0x112F, TWTY_BOOL},
    {"ICAP_MINIMUMHEIGHT", 0x1130, TWTY_FIX32},
    {"ICAP_MINIMUMWIDTH", 0x1131, TWTY_FIX32},
};

// The position of a name is the TWTY_ code itself, int8 at 0 up to str255 at 12, so entries can't
// be reordered or dropped. kItemSizes runs in the same order and must grow together with this
// list: frame is entry 8 in both, and its 16 bytes are four fix32 values of 4 bytes.
inline constexpr const char* kItemTypeNames[] = {"int8",  "int16",  "int32",  "uint8",  "uint16",
                                                 "uint32", "bool",  "fix32",  "frame",  "str32",
                                                 "str64", "str128", "str255"};
// Bytes of one item of each type, in the order of kItemTypeNames.
inline constexpr uint32_t kItemSizes[] = {1, 2, 4, 1, 2, 4, 2, 4, 16, 34, 66, 130, 256};

// Indexed by the TWRC_ code: XFERDONE is code 6 and stands at position 6. The last valid index is
// 7, so a code from a source has to be range-checked before it is used here.
inline constexpr const char* kReturnNames[] = {"SUCCESS", "FAILURE", "CHECKSTATUS", "CANCEL",
                                               "DSEVENT", "NOTDSEVENT", "XFERDONE", "ENDOFLIST"};
// Indexed by the condition code a TW_STATUS carries. Position 8 holds just its own number, which
// keeps BADPROTOCOL at 9 and the entries after it on their codes. The last valid index is 23; a
// larger code has no entry and must not be looked up.
inline constexpr const char* kConditionNames[] = {
    "SUCCESS",       "BUMMER",      "LOWMEMORY",    "NODS",           "MAXCONNECTIONS",
    "OPERATIONERROR", "BADCAP",     "DISKWRITE",    "8",              "BADPROTOCOL",
    "BADVALUE",      "SEQERROR",    "BADDEST",      "CAPUNSUPPORTED", "CAPBADOPERATION",
    "CAPSEQERROR",   "DENIED",      "FILEEXISTS",   "FILENOTFOUND",   "NOTEMPTY",
    "PAPERJAM",      "PAPERDOUBLEFEED", "FILEWRITEERROR", "CHECKDEVICEONLINE"};

}  // namespace hv
