// The TWAIN structures and constants the data source speaks (1.9, and the TWAIN 2 entry), laid
// out as Windows lays them out (packed to 2 bytes) for both widths: handles and pointers are 4
// bytes in the i686 build and 8 in the x86-64 one, at the unaligned offsets the packing gives.
// Platform-free: the native (x86-64, LP64) build has the 64-bit Windows layout, so both sets of
// layout checks below are proven by the native build and one of the Windows builds each.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hv {

using TW_INT8 = int8_t;
using TW_UINT8 = uint8_t;
using TW_INT16 = int16_t;
using TW_UINT16 = uint16_t;
using TW_BOOL = uint16_t;
using TW_INT32 = int32_t;
using TW_UINT32 = uint32_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
// An integer as wide as a pointer: what DAT_IMAGENATIVEXFER writes its handle into.
using TW_UINTPTR = uintptr_t;
using TW_STR32 = char[34];
using TW_STR255 = char[256];

#pragma pack(push, 2)
struct TW_FIX32 { TW_INT16 Whole; TW_UINT16 Frac; };
struct TW_VERSION {
  TW_UINT16 MajorNum, MinorNum, Language, Country;
  TW_STR32 Info;
};
struct TW_IDENTITY {
  TW_UINT32 Id;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor, ProtocolMinor;
  TW_UINT32 SupportedGroups;
  TW_STR32 Manufacturer, ProductFamily, ProductName;
};
struct TW_USERINTERFACE { TW_BOOL ShowUI; TW_BOOL ModalUI; TW_HANDLE hParent; };
struct TW_EVENT { TW_MEMREF pEvent; TW_UINT16 TWMessage; };
struct TW_STATUS { TW_UINT16 ConditionCode; TW_UINT16 Reserved; };
struct TW_CAPABILITY { TW_UINT16 Cap; TW_UINT16 ConType; TW_HANDLE hContainer; };
struct TW_ONEVALUE { TW_UINT16 ItemType; TW_UINT32 Item; };
struct TW_ENUMERATION {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems, CurrentIndex, DefaultIndex;
  TW_UINT8 ItemList[1];
};
struct TW_RANGE {
  TW_UINT16 ItemType;
  TW_UINT32 MinValue, MaxValue, StepSize, DefaultValue, CurrentValue;
};
struct TW_ARRAY { TW_UINT16 ItemType; TW_UINT32 NumItems; TW_UINT8 ItemList[1]; };
struct TW_FRAME { TW_FIX32 Left, Top, Right, Bottom; };
struct TW_IMAGELAYOUT {
  TW_FRAME Frame;
  TW_UINT32 DocumentNumber, PageNumber, FrameNumber;
};
struct TW_IMAGEINFO {
  TW_FIX32 XResolution, YResolution;
  TW_INT32 ImageWidth, ImageLength;
  TW_INT16 SamplesPerPixel;
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;
  TW_UINT16 Compression;
};
struct TW_PENDINGXFERS { TW_UINT16 Count; TW_UINT32 Reserved; };
struct TW_SETUPMEMXFER { TW_UINT32 MinBufSize, MaxBufSize, Preferred; };
struct TW_SETUPFILEXFER { TW_STR255 FileName; TW_UINT16 Format; TW_INT16 VRefNum; };
struct TW_MEMORY { TW_UINT32 Flags; TW_UINT32 Length; TW_MEMREF TheMem; };
struct TW_IMAGEMEMXFER {
  TW_UINT16 Compression;
  TW_UINT32 BytesPerRow, Columns, Rows, XOffset, YOffset, BytesWritten;
  TW_MEMORY Memory;
};
struct TW_CUSTOMDSDATA { TW_UINT32 InfoLength; TW_HANDLE hData; };
struct TW_STATUSUTF8 { TW_STATUS Status; TW_UINT32 Size; TW_HANDLE UTF8string; };
#pragma pack(pop)

// The manager's entry points (TWAIN 2). On 32-bit Windows they use the TWAIN calling convention
// (stdcall); x86-64 has one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define HV_TWAIN_CALL __stdcall
#else
#define HV_TWAIN_CALL
#endif
using DSMENTRYPROC = TW_UINT16(HV_TWAIN_CALL*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16,
                                               TW_UINT16, TW_MEMREF);
using DSM_MEMALLOCATE = TW_HANDLE(HV_TWAIN_CALL*)(TW_UINT32);
using DSM_MEMFREE = void(HV_TWAIN_CALL*)(TW_HANDLE);
using DSM_MEMLOCK = TW_MEMREF(HV_TWAIN_CALL*)(TW_HANDLE);
using DSM_MEMUNLOCK = void(HV_TWAIN_CALL*)(TW_HANDLE);
#pragma pack(push, 2)
struct TW_ENTRYPOINT {
  TW_UINT32 Size;
  DSMENTRYPROC DSM_Entry;
  DSM_MEMALLOCATE DSM_MemAllocate;
  DSM_MEMFREE DSM_MemFree;
  DSM_MEMLOCK DSM_MemLock;
  DSM_MEMUNLOCK DSM_MemUnlock;
};
#pragma pack(pop)

static_assert(sizeof(TW_FIX32) == 4);
static_assert(sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(sizeof(TW_STATUS) == 4);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(sizeof(TW_FRAME) == 16);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_IMAGEINFO) == 42);
static_assert(sizeof(TW_PENDINGXFERS) == 6);
static_assert(sizeof(TW_SETUPMEMXFER) == 12);
static_assert(sizeof(TW_SETUPFILEXFER) == 260);
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 50);
static_assert(offsetof(TW_IDENTITY, Manufacturer) == 54);
static_assert(offsetof(TW_IDENTITY, ProductFamily) == 88);
static_assert(offsetof(TW_IDENTITY, ProductName) == 122);
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14);
static_assert(offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_UINTPTR) == sizeof(TW_HANDLE));
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TW_USERINTERFACE) == 8);
static_assert(sizeof(TW_EVENT) == 6);
static_assert(sizeof(TW_CAPABILITY) == 8);
static_assert(sizeof(TW_MEMORY) == 12);
static_assert(sizeof(TW_IMAGEMEMXFER) == 38);
static_assert(sizeof(TW_ENTRYPOINT) == 24);
static_assert(offsetof(TW_ENTRYPOINT, DSM_MemUnlock) == 20);
static_assert(sizeof(TW_CUSTOMDSDATA) == 8);
static_assert(sizeof(TW_STATUSUTF8) == 12);
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(TW_CAPABILITY) == 12 && offsetof(TW_CAPABILITY, hContainer) == 4);
static_assert(sizeof(TW_USERINTERFACE) == 12 && offsetof(TW_USERINTERFACE, hParent) == 4);
static_assert(sizeof(TW_EVENT) == 10 && offsetof(TW_EVENT, TWMessage) == 8);
static_assert(sizeof(TW_MEMORY) == 16 && offsetof(TW_MEMORY, TheMem) == 8);
static_assert(sizeof(TW_IMAGEMEMXFER) == 42 && offsetof(TW_IMAGEMEMXFER, Memory) == 26);
static_assert(offsetof(TW_IMAGEMEMXFER, Memory.TheMem) == 34);
static_assert(sizeof(TW_ENTRYPOINT) == 44);
static_assert(offsetof(TW_ENTRYPOINT, DSM_Entry) == 4 && offsetof(TW_ENTRYPOINT, DSM_MemAllocate) == 12);
static_assert(offsetof(TW_ENTRYPOINT, DSM_MemFree) == 20 && offsetof(TW_ENTRYPOINT, DSM_MemLock) == 28);
static_assert(offsetof(TW_ENTRYPOINT, DSM_MemUnlock) == 36);
static_assert(sizeof(TW_CUSTOMDSDATA) == 12 && offsetof(TW_CUSTOMDSDATA, hData) == 4);
// Derived by the same rule, not measured.
static_assert(sizeof(TW_STATUSUTF8) == 16 && offsetof(TW_STATUSUTF8, UTF8string) == 8);
#endif

// Return codes.
inline constexpr TW_UINT16 TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2,
                           TWRC_CANCEL = 3, TWRC_DSEVENT = 4, TWRC_NOTDSEVENT = 5,
                           TWRC_XFERDONE = 6, TWRC_ENDOFLIST = 7;
// Condition codes; 7 has no standard name and stands for a failed file write here.
inline constexpr TW_UINT16 TWCC_SUCCESS = 0, TWCC_BUMMER = 1, TWCC_LOWMEMORY = 2, TWCC_NODS = 3,
                           TWCC_MAXCONNECTIONS = 4, TWCC_OPERATIONERROR = 5, TWCC_BADCAP = 6,
                           TWCC_DISKWRITE = 7, TWCC_BADPROTOCOL = 9, TWCC_BADVALUE = 10,
                           TWCC_SEQERROR = 11,
                           // The device could not be reached.
                           TWCC_CHECKDEVICEONLINE = 23;
// Data groups.
inline constexpr TW_UINT32 DG_CONTROL = 1, DG_IMAGE = 2, DG_AUDIO = 4;
// Data argument types.
inline constexpr TW_UINT16 DAT_NULL = 0, DAT_CAPABILITY = 1, DAT_EVENT = 2, DAT_IDENTITY = 3,
                           DAT_PARENT = 4, DAT_PENDINGXFERS = 5, DAT_SETUPMEMXFER = 6,
                           DAT_SETUPFILEXFER = 7, DAT_STATUS = 8, DAT_USERINTERFACE = 9,
                           DAT_XFERGROUP = 10, DAT_IMAGEINFO = 0x101, DAT_IMAGELAYOUT = 0x102,
                           DAT_IMAGEMEMXFER = 0x103, DAT_IMAGENATIVEXFER = 0x104,
                           DAT_IMAGEFILEXFER = 0x105, DAT_PALETTE8 = 0x10a,
                           DAT_CUSTOMDSDATA = 0x000C, DAT_CALLBACK = 0x0010,
                           DAT_STATUSUTF8 = 0x0011, DAT_CALLBACK2 = 0x0012,
                           DAT_ENTRYPOINT = 0x0403;
// Messages.
inline constexpr TW_UINT16 MSG_NULL = 0, MSG_GET = 1, MSG_GETCURRENT = 2, MSG_GETDEFAULT = 3,
                           MSG_GETFIRST = 4, MSG_GETNEXT = 5, MSG_SET = 6, MSG_RESET = 7,
                           MSG_QUERYSUPPORT = 8, MSG_XFERREADY = 0x101, MSG_CLOSEDSREQ = 0x102,
                           MSG_CLOSEDSOK = 0x103, MSG_DEVICEEVENT = 0x104,
                           MSG_OPENDSM = 0x301, MSG_CLOSEDSM = 0x302, MSG_OPENDS = 0x401,
                           MSG_CLOSEDS = 0x402, MSG_USERSELECT = 0x403, MSG_DISABLEDS = 0x501,
                           MSG_ENABLEDS = 0x502, MSG_ENABLEDSUIONLY = 0x503,
                           MSG_PROCESSEVENT = 0x601, MSG_ENDXFER = 0x701;
// Containers and item types.
inline constexpr TW_UINT16 TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5,
                           TWON_RANGE = 6, TWON_DONTCARE16 = 0xFFFF;
inline constexpr TW_UINT16 TWTY_INT8 = 0, TWTY_INT16 = 1, TWTY_INT32 = 2, TWTY_UINT8 = 3,
                           TWTY_UINT16 = 4, TWTY_UINT32 = 5, TWTY_BOOL = 6, TWTY_FIX32 = 7,
                           TWTY_FRAME = 8, TWTY_STR32 = 9, TWTY_STR64 = 10, TWTY_STR128 = 11,
                           TWTY_STR255 = 12;
inline constexpr TW_UINT16 TWLG_USA = 13, TWCY_USA = 1;
// TWAIN 2: what a manager, an application and a source say of themselves in SupportedGroups.
inline constexpr TW_UINT32 DF_DSM2 = 0x10000000, DF_APP2 = 0x20000000, DF_DS2 = 0x40000000;

}  // namespace hv
