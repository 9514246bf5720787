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
; It never leaves a broken game. Nothing is removed while the game it would
; replace is running: the player is asked to close it, and a silent run
; (/S) waits for it a while and then fails, touching nothing. The new files
; are written beside the old ones under names of their own, and take the
; old ones' names only once all of them are in and the old copy's
; uninstaller has done its work: a failure before that leaves the old copy
; as it was. Exit statuses: 0 done, 1 cancelled by the player, 2 refused
; (a running game, a folder it cannot take, a file it cannot write); under
; /S the reason goes to standard error too.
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
; How long a silent run waits for a running game to end before it fails.
!define GAME_WAIT_SECONDS 30
; The topmost folder the setup made for the install folder, kept in the
; uninstall entry for the uninstaller to take away again when empty.
!define MADE_FOLDER_VALUE "GyrovelMadeFolder"
; What the setup writes, each first under this ending, then renamed.
!define NEW ".new"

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

; A line on standard error for whoever ran a silent setup from a script or
; a command prompt; nothing where there is no such stream.
!macro SAY TEXT
  Push $R8
  System::Call 'kernel32::GetStdHandle(i -12) p .R8'
  ${If} $R8 P<> 0
  ${AndIf} $R8 P<> -1
    FileWrite $R8 "gyrovel setup: ${TEXT}$\r$\n"
  ${EndIf}
  Pop $R8
!macroend

; Fails the run with the status and the reason given: the player reads it
; in a message box, a silent run's caller on standard error.
!macro FAIL STATUS TEXT
  ${If} ${Silent}
    !insertmacro SAY "${TEXT}"
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}"
  ${EndIf}
  SetErrorLevel ${STATUS}
  Quit
!macroend

; The program's own files in its folder: what the setup writes there and
; the uninstaller removes, never anything else the folder may hold. Each is
; given in turn to the macro named.
!macro FOR_PROGRAM_FILES MACRO
  !insertmacro ${MACRO} "gyrovel.exe"
  !insertmacro ${MACRO} "gyrovel.dat"
  !insertmacro ${MACRO} "README.txt"
  !insertmacro ${MACRO} "${MARKER}"
  !insertmacro ${MACRO} "uninstall.exe"
!macroend

!macro DELETE_PROGRAM_FILE FILE
  Delete "$INSTDIR\${FILE}"
!macroend

!macro DELETE_STAGED_FILE FILE
  Delete "$INSTDIR\${FILE}${NEW}"
!macroend

; The staged file takes its name, replacing the file of that name, if any,
; in one step.
!macro TAKE_NAME FILE
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${FILE}${NEW}", w "$INSTDIR\${FILE}", i 1) i .r1 ?e'
  Pop $2
  ${If} $1 = 0
    !insertmacro FAIL 2 "$INSTDIR\${FILE} cannot be replaced (error $2): run the setup again."
  ${EndIf}
!macroend

; The setup's and the uninstaller's own copies of the functions they share.
!macro RUNNING_GAME_FUNCTIONS UN
; Whether the program file on the stack is a running program: Windows lets
; no one open for writing the file of a program that runs (a sharing
; violation), which Wine keeps too. A missing file is no running game.
; Pushes 1 or 0.
Function ${UN}InUse
  Exch $0
  Push $1
  Push $2
  System::Call 'kernel32::CreateFileW(w r0, i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .r1 ?e'
  Pop $2
  StrCpy $0 0
  ${If} $1 P<> -1
    System::Call 'kernel32::CloseHandle(p r1)'
  ${ElseIf} $2 = 32 ; ERROR_SHARING_VIOLATION
  ${OrIf} $2 = 33   ; ERROR_LOCK_VIOLATION
    StrCpy $0 1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Returns once the game in the folder on the stack is not running: asks the
; player to close it (Retry), or ends the run (Cancel, status 1); a silent
; run waits for it GAME_WAIT_SECONDS, then ends with status 2. Nothing has
; been touched when it ends the run.
Function ${UN}WaitForGameClosed
  Exch $0
  Push $1
  Push $2
  StrCpy $2 0
  ${Do}
    Push "$0\gyrovel.exe"
    Call ${UN}InUse
    Pop $1
    ${IfThen} $1 = 0 ${|} ${ExitDo} ${|}
    ${If} ${Silent}
      ${If} $2 = 0
        !insertmacro SAY "${NAME} is running from $0: waiting up to ${GAME_WAIT_SECONDS} s for it to close"
      ${EndIf}
      ${If} $2 >= ${GAME_WAIT_SECONDS}
        !insertmacro SAY "${NAME} is still running from $0 after ${GAME_WAIT_SECONDS} s: nothing was changed; close it and run this again"
        SetErrorLevel 2
        Quit
      ${EndIf}
      Sleep 1000
      IntOp $2 $2 + 1
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${NAME} is running from $0.$\r$\n$\r$\nClose the game, then choose Retry. Cancel leaves everything as it is." \
        IDRETRY retry
      SetErrorLevel 1
      Quit
      retry:
    ${EndIf}
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro RUNNING_GAME_FUNCTIONS ""
!insertmacro RUNNING_GAME_FUNCTIONS "un."

; The text of the last /D= on the raw command line ("" when there is none),
; any case: what the player asked for, whether or not NSIS took it.
Function AskedFolder
  Push $0
  Push $1
  Push $2
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $1 $0
  ${Do}
    IntOp $1 $1 - 1
    ${IfThen} $1 < 0 ${|} ${ExitDo} ${|}
    StrCpy $2 $0 3 $1
    ${IfThen} $2 == "/D=" ${|} ${ExitDo} ${|}
  ${Loop}
  ${If} $1 < 0
    StrCpy $0 ""
  ${Else}
    IntOp $1 $1 + 3
    StrCpy $0 $0 "" $1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; A path without the backslashes at its end.
!macro TRIM_BACKSLASHES VAR
  ${Do}
    StrCpy $R9 ${VAR} 1 -1
    ${IfThen} $R9 != "\" ${|} ${ExitDo} ${|}
    StrCpy ${VAR} ${VAR} -1
  ${Loop}
!macroend

Function .onInit
  ; NSIS takes /D= only last, in capitals, unquoted and as a full path, and
  ; silently installs into its default folder otherwise: a folder asked for
  ; but not taken is refused instead.
  Call AskedFolder
  Pop $0
  ${If} $0 != ""
    StrCpy $1 $INSTDIR
    !insertmacro TRIM_BACKSLASHES $0
    !insertmacro TRIM_BACKSLASHES $1
    ${If} $0 != $1
      !insertmacro FAIL 2 "The folder given with /D= cannot be used: $0$\r$\n/D= must come last, unquoted even when the folder has spaces, and name a full path, such as /D=C:\Games\${NAME}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Var OldFolder
Var MadeFolder

; The staged files go when the install stops before they took their names.
Function RemoveStaged
  !insertmacro FOR_PROGRAM_FILES DELETE_STAGED_FILE
  ; The folders made for it, as the uninstaller takes them.
  ${If} $MadeFolder != ""
    Push $MadeFolder
    Call RemoveMadeFolders
  ${EndIf}
FunctionEnd

Function .onInstFailed
  Call RemoveStaged
FunctionEnd

; Fails the install, the staged files taken away: the old copy is as it was.
!macro FAIL_INSTALL TEXT
  Call RemoveStaged
  !insertmacro FAIL 2 "${TEXT}"
!macroend

; The topmost folder of $INSTDIR that does not exist yet, or "".
Function FolderToMake
  Push $0
  Push $1
  StrCpy $0 $INSTDIR
  !insertmacro TRIM_BACKSLASHES $0
  StrCpy $1 ""
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $1 $0
    ${GetParent} $0 $0
    ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
  ${Loop}
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

!macro REMOVE_MADE_FOLDERS UN
; Removes $INSTDIR and the folders above it up to the one on the stack,
; each only when empty, and only when that one holds $INSTDIR: what the
; player keeps there, and folders that were there before, stay.
Function ${UN}RemoveMadeFolders
  Exch $0
  Push $1
  Push $2
  !insertmacro TRIM_BACKSLASHES $0
  StrCpy $1 $INSTDIR
  !insertmacro TRIM_BACKSLASHES $1
  StrLen $2 $0
  ${Do}
    ; Below or at the made folder: it begins $1, followed by its end or "\".
    StrCpy $R9 $1 $2
    ${IfThen} $R9 != $0 ${|} ${ExitDo} ${|}
    StrCpy $R9 $1 1 $2
    ${If} $R9 != ""
    ${AndIf} $R9 != "\"
      ${ExitDo}
    ${EndIf}
    ClearErrors
    RMDir $1
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    ${IfThen} $1 == $0 ${|} ${ExitDo} ${|}
    ${GetParent} $1 $1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro REMOVE_MADE_FOLDERS ""
!insertmacro REMOVE_MADE_FOLDERS "un."

Section "${NAME}" SectionGame
  SectionIn RO

  ; Nothing may be replaced while it runs: the registered copy, which its
  ; uninstaller takes away, and whatever copy is in the folder chosen.
  ReadRegStr $OldFolder HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${IfNot} ${FileExists} "$OldFolder\uninstall.exe"
    StrCpy $OldFolder ""
  ${EndIf}
  ${If} $OldFolder != ""
    Push $OldFolder
    Call WaitForGameClosed
  ${EndIf}
  ${If} $OldFolder != $INSTDIR
    Push $INSTDIR
    Call WaitForGameClosed
  ${EndIf}

  ; The folders made now go with the uninstall; an install over one in the
  ; same folder keeps the record of what the first one made.
  Call FolderToMake
  Pop $MadeFolder
  ${If} $MadeFolder == ""
  ${AndIf} $OldFolder == $INSTDIR
    ReadRegStr $MadeFolder HKCU "${UNINSTALL_KEY}" "${MADE_FOLDER_VALUE}"
  ${EndIf}

  ; The new files, under names of their own beside the old ones.
  ClearErrors
  SetOutPath "$INSTDIR"
  File "/oname=gyrovel.exe${NEW}" "${STAGE}/gyrovel.exe"
  File "/oname=gyrovel.dat${NEW}" "${STAGE}/gyrovel.dat"
  File "/oname=README.txt${NEW}" "${STAGE}/README.txt"
  ; The game keeps the player's files in %APPDATA%\Gyrovel when it finds
  ; this beside itself, though this folder can be written.
  FileOpen $1 "$INSTDIR\${MARKER}${NEW}" w
  FileWrite $1 "Installed by the ${NAME} ${VERSION} setup program: the high score, the$\r$\n"
  FileWrite $1 "settings and the replays are kept in %APPDATA%\${NAME}. Without this$\r$\n"
  FileWrite $1 "file, gyrovel.exe keeps them beside itself.$\r$\n"
  FileClose $1
  WriteUninstaller "$INSTDIR\uninstall.exe${NEW}"
  ${If} ${Errors}
    !insertmacro FAIL_INSTALL "The new files cannot be written into $INSTDIR: nothing was changed."
  ${EndIf}

  ; An earlier install's uninstaller takes the old program away, shortcuts
  ; and registry entry included, wherever it was: what the new version no
  ; longer ships does not linger. It runs in place (_?=) and is waited for;
  ; it removes nothing when it refuses. The player's records, under
  ; %APPDATA%, are not its to touch.
  ${If} $OldFolder != ""
    ClearErrors
    ExecWait '"$OldFolder\uninstall.exe" /S _?=$OldFolder' $1
    ${If} ${Errors}
    ${OrIf} $1 <> 0
      !insertmacro FAIL_INSTALL "The installed copy's uninstaller did not finish (status $1): nothing was changed."
    ${EndIf}
    Delete "$OldFolder\uninstall.exe"
    RMDir "$OldFolder"
  ${EndIf}

  ; The new files take their names. Renames in one folder do not fail but
  ; for a file held open, which the check above has ruled out.
  !insertmacro FOR_PROGRAM_FILES TAKE_NAME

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
  ${If} $MadeFolder != ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${MADE_FOLDER_VALUE}" "$MadeFolder"
  ${EndIf}
  ; In KB, as "Installed apps" reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $2
SectionEnd

Section "Desktop shortcut" SectionDesktop
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\gyrovel.exe" "" "$INSTDIR\gyrovel.exe" 0
SectionEnd

Section "Uninstall"
  Push $INSTDIR
  Call un.WaitForGameClosed
  !insertmacro FOR_PROGRAM_FILES DELETE_PROGRAM_FILE
  ; Only when empty: a screenshot or anything else the player left there
  ; stays; and so do the folders above it, but those the setup made.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "${MADE_FOLDER_VALUE}"
  ${If} $0 == ""
    StrCpy $0 $INSTDIR
  ${EndIf}
  Push $0
  Call un.RemoveMadeFolders
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
