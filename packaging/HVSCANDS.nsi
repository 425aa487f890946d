; Setup of the HALDEN VIRKOSA Q72 PCL TWAIN data source: puts HVSCANDS.ds where every TWAIN
; manager looks (<Windows>\twain_32\HVSCANDS, and on 64-bit Windows the 64-bit build's DLL in
; <Windows>\twain_64\HVSCANDS, where 64-bit applications' manager looks), lists it among the
; installed programs once and writes the uninstaller that takes exactly that away again.
;   makensis -DHV_SOURCE_DLL=HVSCANDS.ds [-DHV_SOURCE_DLL64=HVSCANDS64.ds] -DHV_OUTFILE=HVSCANDS-setup.exe
;            [-DHV_HELP_FILE=QPLX.CHM] HVSCANDS.nsi
; The windows build always gives the help file; without HV_HELP_FILE setup carries none. It gives
; the 64-bit DLL once the windows64 build has made it; without HV_SOURCE_DLL64 setup installs
; the 32-bit source only.
;
; The user's settings (HVSCANDS.INI and QC2270.MAP in the user's temporary folder) belong to the
; user: neither setup nor the uninstaller ever names them.

Unicode true
SetCompressor /SOLID lzma
; The TWAIN folder is in the Windows folder; writing there takes an administrator, and the
; manifest this asks for also keeps Windows from quietly redirecting the files elsewhere.
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "x64.nsh"

!ifndef HV_SOURCE_DLL | HV_OUTFILE
  !error "HV_SOURCE_DLL and HV_OUTFILE must be defined (see the top of this file)"
!endif

; The version and the publisher text come from the same header as the DLL's own.
!define VERSION_H "${__FILEDIR__}/../src/resources/version.h"
!searchparse /file "${VERSION_H}" "#define HV_VERSION_MAJOR " VERSION_MAJOR
!searchparse /file "${VERSION_H}" "#define HV_VERSION_MINOR " VERSION_MINOR
!searchparse /file "${VERSION_H}" '#define HV_PUBLISHER "' PUBLISHER '"'
!define VERSION "${VERSION_MAJOR}.${VERSION_MINOR}"

!define PRODUCT "HALDEN VIRKOSA Q72 PCL TWAIN"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HVSCANDS"
!define UNINSTALLER "HVSCANDS-uninstall.exe"
; Exit code of a refused or failed run, for scripts that run setup with /S.
!define EXIT_REFUSED 2
; The 64-bit source's folder: not redirected for a 32-bit setup (only system32 is).
!define INSTDIR64 "$WINDIR\twain_64\HVSCANDS"

!ifdef HV_SOURCE_DLL64
  !if /FileExists "${HV_SOURCE_DLL64}"
    !define WITH_64
  !else
    !error "HV_SOURCE_DLL64 ${HV_SOURCE_DLL64} does not exist"
  !endif
!endif

!ifdef HV_HELP_FILE
  !if /FileExists "${HV_HELP_FILE}"
    !define WITH_HELP
  !else
    !error "HV_HELP_FILE ${HV_HELP_FILE} does not exist"
  !endif
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${HV_OUTFILE}"
; Fixed: the managers only look in the TWAIN folder, and the source finds its language module
; there. .onInit sets it again, so a /D= on the command line cannot move it.
InstallDir "$WINDIR\twain_32\HVSCANDS"
ShowInstDetails show
ShowUninstDetails show
BrandingText "HVSCANDS ${VERSION}"

VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.0.0"
VIFileVersion "${VERSION_MAJOR}.${VERSION_MINOR}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Setup of the ${PRODUCT} data source"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

; The license page serves as the welcome page: it shows what is installed where and where the
; settings stay, and its button starts the install.
PageEx license
  Caption ": Welcome"
  LicenseText "Setup of the ${PRODUCT} data source ${VERSION}" "Install"
  LicenseData "${__FILEDIR__}/welcome.txt"
PageExEnd
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Writes one line to the standard error when the caller gave us one (a script running /S);
; a GUI program started from a window has none, and then this does nothing.
!macro WriteStdErr text
  System::Call 'kernel32::GetStdHandle(i -12) p .r9'
  ${If} $9 P<> 0
  ${AndIf} $9 P<> -1
    FileWrite $9 "${text}$\r$\n"
  ${EndIf}
!macroend

; Stops with a message box (the standard error in silent mode) and the refusal exit code.
!macro Refuse who text
  !insertmacro WriteStdErr "${who}: ${text}"
  MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
  SetErrorLevel ${EXIT_REFUSED}
  Quit
!macroend

; One file of the install; a file that cannot be replaced (an application has it loaded) stops
; setup before the uninstaller and the entry are written again.
!macro InstallFile name source
  ClearErrors
  File "/oname=${name}" "${source}"
  ${If} ${Errors}
    !insertmacro Refuse HVSCANDS-setup "${name} in $INSTDIR cannot be replaced: it is in use. Close the programs that scan, then run setup again."
  ${EndIf}
!macroend

; Proves, before anything is written, that a folder takes a new file: a user without the rights,
; or something in the folder's place, would otherwise fail halfway through. A folder made for the
; proof goes again when it fails.
!macro ProveWritable dir
  StrCpy $R1 0
  ${IfNot} ${FileExists} "${dir}\*.*"
    StrCpy $R1 1
  ${EndIf}
  ClearErrors
  CreateDirectory "${dir}"
  GetTempFileName $R0 "${dir}"
  ${If} $R0 == ""
  ${OrIfNot} ${FileExists} $R0
    ${If} $R1 = 1
      RMDir "${dir}"
    ${EndIf}
    !insertmacro Refuse HVSCANDS-setup "Setup cannot write to the TWAIN folder ${dir}. Run setup as an administrator, see that nothing else takes that folder's name, and try again."
  ${EndIf}
  Delete $R0
!macroend

Function .onInit
  StrCpy $INSTDIR "$WINDIR\twain_32\HVSCANDS"
  !insertmacro ProveWritable "$INSTDIR"
!ifdef WITH_64
  ${If} ${RunningX64}
    !insertmacro ProveWritable "${INSTDIR64}"
  ${EndIf}
!endif
FunctionEnd

Section "Data source"
  SetOutPath "$INSTDIR"
  ; "try" reports a file that cannot be replaced through the error flag; "on" would ask, and a
  ; silent run would go on without the file and still end with success.
  SetOverwrite try
  !insertmacro InstallFile HVSCANDS.ds "${HV_SOURCE_DLL}"
!ifdef WITH_HELP
  !insertmacro InstallFile QPLX.CHM "${HV_HELP_FILE}"
!endif
!ifdef WITH_64
  ; 64-bit applications load sources only from twain_64. The help file stays in twain_32, where
  ; both sources open it.
  ${If} ${RunningX64}
    SetOutPath "${INSTDIR64}"
    !insertmacro InstallFile HVSCANDS.ds "${HV_SOURCE_DLL64}"
    SetOutPath "$INSTDIR"
  ${EndIf}
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The installed-programs entry; its size is what this section carries, in KB.
  SectionGetSize 0 $0
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    !insertmacro Refuse HVSCANDS-setup "Setup installed the data source but could not add it to the list of installed programs; run $INSTDIR\${UNINSTALLER} to remove it."
  ${EndIf}
SectionEnd

Function un.onInit
  ; The folder is fixed, wherever a copy of the uninstaller runs from.
  StrCpy $INSTDIR "$WINDIR\twain_32\HVSCANDS"
FunctionEnd

Section "Uninstall"
  ; The data sources first: while an application has one loaded it cannot go, and then nothing
  ; else goes either, so the entry stays for another try (setup puts a removed one back). The
  ; 64-bit one is looked at on every 64-bit Windows, whichever setup installed it.
  ${If} ${RunningX64}
    Delete "${INSTDIR64}\HVSCANDS.ds"
    ${If} ${FileExists} "${INSTDIR64}\HVSCANDS.ds"
      !insertmacro Refuse HVSCANDS-uninstall "The 64-bit HVSCANDS.ds cannot be removed: it is in use. Close the programs that scan, then remove ${PRODUCT} again."
    ${EndIf}
    RMDir "${INSTDIR64}"
  ${EndIf}
  Delete "$INSTDIR\HVSCANDS.ds"
  ${If} ${FileExists} "$INSTDIR\HVSCANDS.ds"
    !insertmacro Refuse HVSCANDS-uninstall "HVSCANDS.ds cannot be removed: it is in use. Close the programs that scan, then remove ${PRODUCT} again."
  ${EndIf}
!ifdef WITH_HELP
  Delete "$INSTDIR\QPLX.CHM"
!endif
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: a language module the user added stays, and with it the folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
