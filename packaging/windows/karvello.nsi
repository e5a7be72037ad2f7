; The Windows installer of Karvello: a per-machine install under Program Files with a
; Start menu entry for all users and an entry in the installed programs list.
; makensis -DBUILD_DIR=... -DPROGRAM_DIR=... -DQT_PREFIX=... -DSOURCE_DIR=... -DOUT_FILE=...
; karvello.nsi (scripts/windows-package.sh passes them: PROGRAM_DIR holds the stripped
; programs). The version comes from the build's configure.

; A 64-bit installer for the 64-bit programs (it also runs where only 64-bit Windows
; programs can, as under a 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; A program file in use is never skipped: an upgrade leaves no mix of two versions.
AllowSkipFiles off

!ifndef BUILD_DIR | PROGRAM_DIR | QT_PREFIX | SOURCE_DIR | OUT_FILE
  !error "BUILD_DIR, PROGRAM_DIR, QT_PREFIX, SOURCE_DIR and OUT_FILE must be defined (-D)"
!endif
!include "${BUILD_DIR}\karvello-version.nsh"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Karvello"
!define PUBLISHER "Karvello developers"

Name "Karvello"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Karvello"
BrandingText "Karvello ${KARVELLO_VERSION}"

VIProductVersion "${KARVELLO_VERSION}"
VIAddVersionKey /LANG=1041 "ProductName" "Karvello"
VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1041 "FileDescription" "Karvello セットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${KARVELLO_VERSION}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${KARVELLO_VERSION}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "Copyright 2026 ${PUBLISHER}"

!define MUI_ICON "${SOURCE_DIR}\resources\windows\karvello.ico"
!define MUI_UNICON "${SOURCE_DIR}\resources\windows\karvello.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Karvello.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; The program's own files, named once for the install (File) and the removal (Delete):
; the removal takes only what the installer put there, so the folder goes only when
; nobody left files of their own in it.
!macro InstallFile _SRC _NAME
  File "${_SRC}\${_NAME}"
!macroend
!macro RemoveFile _SRC _NAME
  Delete "$INSTDIR\${_NAME}"
!macroend
!macro ProgramFiles _OP
  !insertmacro ${_OP} "${PROGRAM_DIR}" "Karvello.exe"
  !insertmacro ${_OP} "${PROGRAM_DIR}" "karvello-report.exe"
  !insertmacro ${_OP} "${SOURCE_DIR}\packaging\windows" "qt.conf"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "Qt6Core.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "Qt6Gui.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "Qt6Widgets.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "Qt6PrintSupport.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "Qt6Sql.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "libstdc++-6.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "libgcc_s_seh-1.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "libwinpthread-1.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "libexpat-1.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "libpng16.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "libzlib.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "sqlite3.dll"
  !insertmacro ${_OP} "${QT_PREFIX}\bin" "libpq.dll"
!macroend
; The folders of plug-ins, translations and examples: what goes in, and what the removal
; takes out of them (by kind, then the folder if it is empty).
!macro ProgramFolders _OP
  !insertmacro ${_OP} "platforms" "*.dll" "${QT_PREFIX}\plugins\platforms\qwindows.dll" "${QT_PREFIX}\plugins\platforms\qoffscreen.dll"
  !insertmacro ${_OP} "styles" "*.dll" "${QT_PREFIX}\plugins\styles\*.dll" ""
  !insertmacro ${_OP} "imageformats" "*.dll" "${QT_PREFIX}\plugins\imageformats\*.dll" ""
  !insertmacro ${_OP} "sqldrivers" "*.dll" "${QT_PREFIX}\plugins\sqldrivers\*.dll" ""
  !insertmacro ${_OP} "translations" "*.qm" "${QT_PREFIX}\translations\qtbase_ja.qm" "${BUILD_DIR}\translations\*.qm"
  !insertmacro ${_OP} "examples" "*.*" "${SOURCE_DIR}\examples\*" ""
!macroend
!macro InstallFolder _DIR _KIND _FILES _MORE
  SetOutPath "$INSTDIR\${_DIR}"
  File "${_FILES}"
  ; The second set is optional: the program's own translations, when the build makes them.
  !if "${_MORE}" != ""
    !if /FileExists "${_MORE}"
      File "${_MORE}"
    !endif
  !endif
!macroend
!macro RemoveFolder _DIR _KIND _FILES _MORE
  Delete "$INSTDIR\${_DIR}\${_KIND}"
  RMDir "$INSTDIR\${_DIR}"
!macroend

!macro RemoveProgram
  !insertmacro ProgramFiles RemoveFile
  !insertmacro ProgramFolders RemoveFolder
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Karvello.lnk"
!macroend

; A running program keeps its files open; removing some of them and then failing on the
; rest would leave neither version working. A program file that cannot be opened for
; writing is in use: ask to end it, or stop before anything changes.
!macro ProgramNotRunning
  !insertmacro ProgramInUse "Karvello.exe"
  !insertmacro ProgramInUse "karvello-report.exe"
!macroend
!macro ProgramInUse _NAME
  !define _ID ${__LINE__}
  retry_${_ID}:
  ${If} ${FileExists} "$INSTDIR\${_NAME}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${_NAME}" a
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${_NAME} が実行中です。終了してから「再試行」を押してください。" /SD IDCANCEL IDRETRY retry_${_ID}
      SetErrorLevel 3
      Abort
    ${EndIf}
    FileClose $0
  ${EndIf}
  !undef _ID
!macroend

; Per-machine: the 64-bit registry and Program Files, the Start menu of all users.
!macro MachineScope
  SetRegView 64
  SetShellVarContext all
!macroend

Function .onInit
  !insertmacro MachineScope
  ; An upgrade goes where the earlier version is, unless /D= names a folder.
  ${If} $INSTDIR == "$PROGRAMFILES64\Karvello"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MachineScope
FunctionEnd

Section "Karvello" SecMain
  SectionIn RO
  !insertmacro ProgramNotRunning
  ; Over an earlier version: its program files go first, so none of them lingers. The
  ; users' and the site's files (%APPDATA%, %LOCALAPPDATA%, %PROGRAMDATA%) are not the
  ; installer's and are never touched.
  !insertmacro RemoveProgram
  SetOutPath "$INSTDIR"
  !insertmacro ProgramFiles InstallFile
  !insertmacro ProgramFolders InstallFolder
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Karvello.lnk" "$INSTDIR\Karvello.exe" "" "$INSTDIR\Karvello.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Karvello"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${KARVELLO_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\Karvello.exe$\",0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !insertmacro ProgramNotRunning
  ; As the Debian package does, the users' and the site's files stay.
  !insertmacro RemoveProgram
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
