; The Windows setup program, built by scripts/windows.sh with Debian's
; makensis:
;
;   makensis -DVERSION=1.0.0 -DSTAGE=DIR -DMARKER=NAME -DOUTFILE=FILE gyrovel.nsi
;
; STAGE holds what it installs: gyrovel.exe, gyrovel.dat, README.txt, and
; licence.txt and gyrovel.ico for its own pages; MARKER is the file the game
; looks for beside itself to know it was installed (INSTALLED_MARKER in
; src/platform/platform.h).
;
; It installs for the player alone, without administrator rights, where
; per-user programs go, and registers an uninstaller in the player's own
; part of the registry. The player's records are never the program's: the
; installed game keeps them in %APPDATA%\Gyrovel, which neither installing
; again nor uninstalling touches.
;
; The bytes depend on nothing but the inputs: makensis adds no date of its
; own, and the files' times it stores are the staged files' (the commit's).

!ifndef VERSION | STAGE | MARKER | OUTFILE
  !error "VERSION, STAGE, MARKER and OUTFILE must be defined (-DNAME=VALUE)"
!endif

!define NAME "Gyrovel"
!define PUBLISHER "The Gyrovel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Gyrovel"
!define SHORTCUT "Gyrovel.lnk"

; A 64-bit setup for a 64-bit game: Wine's 64-bit loader alone runs it.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

Name "${NAME}"
OutFile "${OUTFILE}"
; Where modern per-user installers put programs; an earlier install's
; folder, when there is one, is offered instead.
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${STAGE}/gyrovel.ico"
!define MUI_UNICON "${STAGE}/gyrovel.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_LICENSE "${STAGE}/licence.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\gyrovel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Play ${NAME} now"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; What the uninstaller removes from the program's folder: the program's own
; files, never anything else the folder may hold.
!macro REMOVE_PROGRAM_FILES DIR
  Delete "${DIR}\gyrovel.exe"
  Delete "${DIR}\gyrovel.dat"
  Delete "${DIR}\README.txt"
  Delete "${DIR}\${MARKER}"
  Delete "${DIR}\uninstall.exe"
!macroend

Section "${NAME}" SectionGame
  SectionIn RO

  ; An earlier install's uninstaller takes the old program away first,
  ; shortcuts and registry entry included, wherever it was: what the new
  ; version no longer ships does not linger. It runs in place (_?=) and is
  ; waited for; the player's records, under %APPDATA%, are not its to touch.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}/gyrovel.exe"
  File "${STAGE}/gyrovel.dat"
  File "${STAGE}/README.txt"
  ; The game keeps the player's files in %APPDATA%\Gyrovel when it finds
  ; this beside itself, though this folder can be written.
  FileOpen $1 "$INSTDIR\${MARKER}" w
  FileWrite $1 "Installed by the ${NAME} ${VERSION} setup program: the high score, the$\r$\n"
  FileWrite $1 "settings and the replays are kept in %APPDATA%\${NAME}. Without this$\r$\n"
  FileWrite $1 "file, gyrovel.exe keeps them beside itself.$\r$\n"
  FileClose $1
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the game in its folder, as a double click would.
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\gyrovel.exe" "" "$INSTDIR\gyrovel.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\gyrovel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KB, as "Installed apps" reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $2
SectionEnd

Section "Desktop shortcut" SectionDesktop
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\gyrovel.exe" "" "$INSTDIR\gyrovel.exe" 0
SectionEnd

Section "Uninstall"
  !insertmacro REMOVE_PROGRAM_FILES "$INSTDIR"
  ; Only when empty: a screenshot or anything else the player left there stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
