; Quorvane's installer: per user, no elevation, into
; %LOCALAPPDATA%\Programs\Quorvane, where the user may write the log that
; the program keeps beside its exe.
;
; Made by the build's dist target (installer/dist.cmake), which passes:
;   QV_VERSION  the program's version (from project() in CMakeLists.txt)
;   QV_STAGE    folder holding the stripped Quorvane.exe, LICENSE,
;               THIRD-PARTY-NOTICES.txt, README.txt and COMMIT.txt
;   QV_ICON     the program's icon
;   QV_OUTFILE  the installer to write
;   QV_SIGN     (optional) the script that signs a file in place; the
;               uninstaller and the installer are then signed
;
; Command line: /S silent; /AUTOSTART or /NOAUTOSTART start at sign-in or
; not; /NOUPDATE or /UPDATE no update checks (the shortcut and the sign-in
; entry then pass /noupdate) or update checks; /AUTOCENTER or
; /NOAUTOCENTER centre new windows (they then pass /autocenter) or not;
; /D=folder another install folder (last, unquoted, as NSIS wants it). A
; choice not given on the command line stays as the installed copy has it.

; The Wine that tests this and every supported Windows run 64-bit programs;
; NSIS would otherwise make a 32-bit installer.
Target amd64-unicode

!ifndef QV_VERSION
  !error "QV_VERSION is not defined: build the installer with the dist target"
!endif
!ifndef QV_STAGE
  !error "QV_STAGE is not defined: build the installer with the dist target"
!endif
!ifndef QV_ICON
  !error "QV_ICON is not defined: build the installer with the dist target"
!endif
!ifndef QV_OUTFILE
  !error "QV_OUTFILE is not defined: build the installer with the dist target"
!endif

; A failed signature fails the build: no unsigned file in a signed release.
; makensis writes the uninstaller to sign into /tmp/makensisXXXXXX (that
; place is built in: TMPDIR, TMP and TEMP are not read) and removes it only
; when the command succeeds, so a failure removes it here.
!ifdef QV_SIGN
  !uninstfinalize 'bash "${QV_SIGN}" "%1" || { rm -f "%1"; exit 1; }' = 0
  !finalize 'bash "${QV_SIGN}" "%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include nsDialogs.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The installer's own record: InstallOptions holds the choices as the
; switches that make them ("/AUTOSTART /NOUPDATE /NOAUTOCENTER"), CreatedFolder the
; outermost folder it made for the install folder (absent when it made
; none). Quorvane itself never reads or writes the registry.
!define OWN_KEY "Software\Quorvane"
!define SYNCHRONIZE 0x00100000
!define WAIT_TIMEOUT 0x102

Name "Quorvane"
Caption "Quorvane ${QV_VERSION} Setup"
OutFile "${QV_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quorvane"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "Quorvane ${QV_VERSION}"

VIProductVersion "${QV_VERSION}"
VIAddVersionKey "ProductName" "Quorvane"
VIAddVersionKey "CompanyName" "Tarnbrook"
VIAddVersionKey "FileDescription" "Quorvane Setup"
VIAddVersionKey "FileVersion" "${QV_VERSION}"
VIAddVersionKey "ProductVersion" "${QV_VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 Tarnbrook"

Var Autostart   ; 1: start at sign-in
Var Updates     ; 1: check for updates once a day
Var Autocenter  ; 1: centre new windows
Var Args        ; what the program is started with: "/noupdate", "/autocenter", both or nothing
Var OldDir      ; where the uninstall entry says Quorvane is, "" when nowhere
Var OldCreated  ; the outermost folder the installer made for OldDir, "" none
Var OldRecord   ; 1 when the installed copy left the installer's own record
Var WasRunning  ; 1 when this installer closed a running Quorvane
Var Created     ; the outermost folder this install makes, "" none
Var AutostartBox
Var UpdatesBox
Var AutocenterBox

!define MUI_ICON "${QV_ICON}"
!define MUI_UNICON "${QV_ICON}"
!define MUI_ABORTWARNING

; MIT asks for no acceptance: the licence is shown, and Next goes on.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "Quorvane is free software under the MIT licence."
!define MUI_LICENSEPAGE_TEXT_TOP "Quorvane ${QV_VERSION} is yours to use, copy and share under this licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Nothing needs to be accepted. The notices of the code of others in Quorvane.exe are installed beside it, in THIRD-PARTY-NOTICES.txt."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW LicenceShow
!insertmacro MUI_PAGE_LICENSE "${QV_STAGE}\LICENSE"
Page custom OptionsPage OptionsLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Quorvane is installed"
; The text gets the page's free height and width (FinishShow), so that all
; of it is seen at every scale and with a long install path; the release
; tests measure it on the page.
!define MUI_FINISHPAGE_TEXT "Quorvane ${QV_VERSION} is in $INSTDIR, with a shortcut in the Start menu. It runs in the tray: right-click its icon for Help and Exit.$\r$\n$\r$\nHold Left Ctrl + left Win and press C (or the middle mouse button) to centre the foreground window, V to set its position and size, Z to put it back, I to show or hide the icon."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quorvane.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "$Args"
!define MUI_FINISHPAGE_RUN_TEXT "Start Quorvane now"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Closes a running Quorvane the way its own Exit does (WM_CLOSE reaches the
; normal teardown, so its log gets its closing line) and waits until the
; process is gone, so that its exe and log can be replaced or removed.
!macro QV_CLOSE_RUNNING un
Function ${un}CloseQuorvane
  retry:
  FindWindow $0 "QUORVANE"
  ${If} $0 == 0
    Return
  ${EndIf}
  DetailPrint "Closing the running Quorvane"
  StrCpy $WasRunning 1
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
  System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2'
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  StrCpy $3 0
  ${If} $2 != 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i .r3'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  FindWindow $0 "QUORVANE"
  ${If} $0 != 0
  ${OrIf} $3 == ${WAIT_TIMEOUT}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Quorvane is still running. Close it (tray menu, Exit), then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    Abort "Quorvane is still running."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro QV_CLOSE_RUNNING ""
!insertmacro QV_CLOSE_RUNNING "un."

; RemoveEmptyFolders DIR TOP: removes DIR and then each parent up to TOP
; while they are empty; TOP "" means DIR alone. A folder with anything in
; it stays, and so does everything above it.
!macro QV_REMOVE_EMPTY_FOLDERS un
Function ${un}RemoveEmptyFolders
  Exch $R1 ; TOP
  Exch
  Exch $R0 ; DIR
  Push $R2
  ; A TOP that is not DIR or above it is no limit to trust: DIR alone.
  StrLen $R2 $R1
  StrCpy $R2 $R0 $R2
  ${If} $R2 != $R1
    StrCpy $R1 ""
  ${EndIf}
  ${Do}
    ClearErrors
    RMDir $R0
    ${If} ${Errors}
    ${OrIf} $R1 == ""
    ${OrIf} $R0 == $R1
      ${Break}
    ${EndIf}
    ${GetParent} $R0 $R2
    ${If} $R2 == ""
    ${OrIf} $R2 == $R0
      ${Break}
    ${EndIf}
    StrCpy $R0 $R2
  ${Loop}
  Pop $R2
  Pop $R0
  Pop $R1
FunctionEnd
!macroend
!insertmacro QV_REMOVE_EMPTY_FOLDERS ""
!insertmacro QV_REMOVE_EMPTY_FOLDERS "un."

; The files an install puts in its folder, and those the program writes
; there; nothing else in the folder is the installer's to remove.
!macro QV_DELETE_COPY dir
  Delete "${dir}\Quorvane.exe"
  Delete "${dir}\Quorvane.log"
  Delete "${dir}\Quorvane.bak"
  Delete "${dir}\LICENSE"
  Delete "${dir}\THIRD-PARTY-NOTICES.txt"
  Delete "${dir}\README.txt"
  Delete "${dir}\COMMIT.txt"
  Delete "${dir}\uninstall.exe"
!macroend

; QV_SWITCH PARAMS SWITCH VAR VALUE: VAR = VALUE when SWITCH is in PARAMS.
!macro QV_SWITCH params switch var value
  ClearErrors
  ${GetOptions} "${params}" "${switch}" $R9
  ${IfNot} ${Errors}
    StrCpy ${var} ${value}
  ${EndIf}
!macroend

; The arguments of a shell link, through IShellLinkW and IPersistFile.
; ShortcutArguments LNK -> arguments ("" when there is no such link).
Function ShortcutArguments
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 ""
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .R1) i .r0'
  ${If} $0 == 0
    System::Call '$R1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .R2) i .r0'
    ${If} $0 == 0
      System::Call '$R2->5(w R0, i 0) i .r0'
      ${If} $0 == 0
        System::Call '$R1->10(w .R3, i ${NSIS_MAX_STRLEN}) i .r0'
        ${If} $0 != 0
          StrCpy $R3 ""
        ${EndIf}
      ${EndIf}
      System::Call '$R2->2()'
    ${EndIf}
    System::Call '$R1->2()'
  ${EndIf}
  StrCpy $R0 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The choices of the installed copy: the installer's record when there is
; one; else what 1.3.10.179, which kept none, left: the sign-in value for
; the start at sign-in, and a /noupdate in it or in the Start-menu
; shortcut's arguments for no update checks. Nothing installed: the
; defaults (no start at sign-in, update checks on).
Function ReadInstalledChoices
  StrCpy $Autostart 0
  StrCpy $Updates 1
  StrCpy $Autocenter 0
  StrCpy $OldRecord 0
  StrCpy $OldCreated ""
  ReadRegStr $OldDir HKCU "${UNINST_KEY}" "InstallLocation"
  ClearErrors
  ReadRegStr $R0 HKCU "${OWN_KEY}" "InstallOptions"
  ${IfNot} ${Errors}
    StrCpy $OldRecord 1
    ReadRegStr $OldCreated HKCU "${OWN_KEY}" "CreatedFolder"
    !insertmacro QV_SWITCH $R0 "/AUTOSTART" $Autostart 1
    !insertmacro QV_SWITCH $R0 "/NOUPDATE" $Updates 0
    !insertmacro QV_SWITCH $R0 "/AUTOCENTER" $Autocenter 1
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $R0 HKCU "${RUN_KEY}" "Quorvane"
  ${IfNot} ${Errors}
    StrCpy $Autostart 1
    !insertmacro QV_SWITCH $R0 "/noupdate" $Updates 0
  ${EndIf}
  ${If} ${FileExists} "$SMPROGRAMS\Quorvane.lnk"
    Push "$SMPROGRAMS\Quorvane.lnk"
    Call ShortcutArguments
    Pop $R0
    !insertmacro QV_SWITCH $R0 "/noupdate" $Updates 0
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $WasRunning 0
  Call ReadInstalledChoices
  ${GetParameters} $R0
  !insertmacro QV_SWITCH $R0 "/AUTOSTART" $Autostart 1
  !insertmacro QV_SWITCH $R0 "/NOAUTOSTART" $Autostart 0
  !insertmacro QV_SWITCH $R0 "/UPDATE" $Updates 1
  !insertmacro QV_SWITCH $R0 "/NOUPDATE" $Updates 0
  !insertmacro QV_SWITCH $R0 "/AUTOCENTER" $Autocenter 1
  !insertmacro QV_SWITCH $R0 "/NOAUTOCENTER" $Autocenter 0
FunctionEnd

Function OptionsPage
  !insertmacro MUI_HEADER_TEXT "Options" "Choose how Quorvane starts."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateCheckbox} 0 0 100% 12u "Start Quorvane when I sign in"
  Pop $AutostartBox
  ${If} $Autostart == 1
    ${NSD_Check} $AutostartBox
  ${EndIf}
  ${NSD_CreateCheckbox} 0 16u 100% 12u "Center new windows"
  Pop $AutocenterBox
  ${If} $Autocenter == 1
    ${NSD_Check} $AutocenterBox
  ${EndIf}
  ${NSD_CreateLabel} 12u 29u -12u 22u "Each new window opens in the middle of its monitor, once; a window that puts itself somewhere keeps its place."
  Pop $0
  ${NSD_CreateCheckbox} 0 54u 100% 12u "Check for updates once a day"
  Pop $UpdatesBox
  ${If} $Updates == 1
    ${NSD_Check} $UpdatesBox
  ${EndIf}
  ${NSD_CreateLabel} 12u 67u -12u 44u "About a minute after each start and then once a day, Quorvane asks GitHub for its latest release (one HTTPS request that carries nothing about you) and offers to open its page when it is newer."
  Pop $0
  ${NSD_CreateLabel} 0 115u 100% 24u "These choices are kept: installing a newer version starts from them."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function OptionsLeave
  ${NSD_GetState} $AutostartBox $0
  StrCpy $Autostart 0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Autostart 1
  ${EndIf}
  ${NSD_GetState} $UpdatesBox $0
  StrCpy $Updates 0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Updates 1
  ${EndIf}
  ${NSD_GetState} $AutocenterBox $0
  StrCpy $Autocenter 0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Autocenter 1
  ${EndIf}
FunctionEnd

; The line above the licence, one line high in NSIS's page, wraps where
; the font is wider (Wine 10, and 150 %): it gets 22 dialog units, room
; for two lines, and the licence box below it gives up what it takes.
Function LicenceShow
  System::Call '*(i 0, i 0, i 0, i 22) p .r0'
  System::Call 'user32::MapDialogRect(p $mui.LicensePage, p r0)'
  System::Call '*$0(i .R0, i .R0, i .R0, i .r9)'
  System::Call 'user32::GetWindowRect(p $mui.LicensePage.TopText, p r0)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.LicensePage, p r0, i 2)'
  System::Call '*$0(i .r1, i .r2, i .r3, i .r4)'
  System::Call 'user32::GetWindowRect(p $mui.LicensePage.LicenseText, p r0)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.LicensePage, p r0, i 2)'
  System::Call '*$0(i .r5, i .r6, i .r7, i .r8)'
  System::Free $0
  ; The box keeps its gap below the text.
  IntOp $R1 $6 - $4
  IntOp $R1 $R1 + $2
  IntOp $R1 $R1 + $9
  ${If} $R1 > $6
    IntOp $R2 $7 - $5
    IntOp $R3 $8 - $R1
    System::Call 'user32::SetWindowPos(p $mui.LicensePage.LicenseText, p 0, i r5, i R1, i R2, i R3, i 4)'  ; SWP_NOZORDER
  ${EndIf}
  IntOp $R2 $3 - $1
  System::Call 'user32::SetWindowPos(p $mui.LicensePage.TopText, p 0, i 0, i 0, i R2, i r9, i 6)'  ; SWP_NOMOVE | SWP_NOZORDER
FunctionEnd

; The finish page's title, text and "Start Quorvane now" start 5 dialog
; units further left and reach to 4 units from the page's right edge, so
; that an install path mostly fits on a line of the text; one that does
; not still shows whole, broken where the line ends (SS_EDITCONTROL, as a
; multi-line edit field breaks a word longer than its line). The text is
; 128 units high where the page gives it 40, room for a long path's extra
; lines, with "Start Quorvane now" moved down below it, near the page's
; bottom (193 units). Dialog units, so the same at every scale.
Function FinishShow
  System::Call 'user32::GetWindowLong(p $mui.FinishPage.Text, i -16) i .r0'  ; GWL_STYLE
  IntOp $0 $0 | 0x2000  ; SS_EDITCONTROL
  System::Call 'user32::SetWindowLong(p $mui.FinishPage.Text, i -16, i r0)'
  System::Call '*(i 115, i 45, i 4, i 128) p .r0'
  System::Call 'user32::MapDialogRect(p $mui.FinishPage, p r0)'
  System::Call '*$0(i .r1, i .r2, i .r3, i .r4)'
  System::Call '*$0(i 0, i 10, i 0, i 28)'
  System::Call 'user32::MapDialogRect(p $mui.FinishPage, p r0)'
  System::Call '*$0(i .R0, i .r5, i .R0, i .r6)'
  System::Call '*$0(i 0, i 177, i 0, i 10)'
  System::Call 'user32::MapDialogRect(p $mui.FinishPage, p r0)'
  System::Call '*$0(i .R0, i .r7, i .R0, i .r8)'
  System::Call 'user32::GetClientRect(p $mui.FinishPage, p r0)'
  System::Call '*$0(i .R0, i .R0, i .r9, i .R0)'
  System::Free $0
  IntOp $9 $9 - $1
  IntOp $9 $9 - $3
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Title, p 0, i r1, i r5, i r9, i r6, i 4)'  ; SWP_NOZORDER
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Text, p 0, i r1, i r2, i r9, i r4, i 4)'
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Run, p 0, i r1, i r7, i r9, i r8, i 4)'
FunctionEnd

; Created = the outermost folder of $INSTDIR that does not exist yet, ""
; when $INSTDIR exists.
Function FolderToCreate
  StrCpy $R0 $INSTDIR
  StrCpy $Created ""
  ${DoWhile} $R0 != ""
    ${If} ${FileExists} "$R0\*.*"
      ${Break}
    ${EndIf}
    StrCpy $Created $R0
    ${GetParent} $R0 $R0
  ${Loop}
FunctionEnd

Section "-Quorvane"
  Call CloseQuorvane

  StrCpy $Args ""
  ${If} $Updates == 0
    StrCpy $Args "/noupdate"
  ${EndIf}
  ${If} $Autocenter == 1
  ${AndIf} $Args == ""
    StrCpy $Args "/autocenter"
  ${ElseIf} $Autocenter == 1
    StrCpy $Args "$Args /autocenter"
  ${EndIf}

  ; Which folders this install makes, so that its uninstaller removes
  ; them again (when empty) and never a folder the user had. Over a copy
  ; in the same folder, the folders that copy's installer made.
  Call FolderToCreate
  ${If} $OldDir == $INSTDIR
    ${If} $OldRecord == 1
      StrCpy $Created $OldCreated
    ${Else}
      ; 1.3.10.179 made its folder and removed it when empty.
      StrCpy $Created $INSTDIR
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${QV_STAGE}\Quorvane.exe"
  File "${QV_STAGE}\LICENSE"
  File "${QV_STAGE}\THIRD-PARTY-NOTICES.txt"
  File "${QV_STAGE}\README.txt"
  File "${QV_STAGE}\COMMIT.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Installed into another folder: the copy the uninstall entry points to
  ; goes (its files only), so no orphaned copy is left behind.
  ${If} $OldDir != ""
  ${AndIf} $OldDir != $INSTDIR
    !insertmacro QV_DELETE_COPY $OldDir
    ${If} $OldRecord == 1
      Push $OldDir
      Push $OldCreated
    ${Else}
      Push $OldDir
      Push ""
    ${EndIf}
    Call RemoveEmptyFolders
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\Quorvane.lnk" "$INSTDIR\Quorvane.exe" "$Args" "$INSTDIR\Quorvane.exe" 0
  ${If} $Autostart == 1
    ${If} $Args == ""
      WriteRegStr HKCU "${RUN_KEY}" "Quorvane" '"$INSTDIR\Quorvane.exe"'
    ${Else}
      WriteRegStr HKCU "${RUN_KEY}" "Quorvane" '"$INSTDIR\Quorvane.exe" $Args'
    ${EndIf}
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "Quorvane"
  ${EndIf}

  ${If} $Autostart == 1
    StrCpy $R0 "/AUTOSTART"
  ${Else}
    StrCpy $R0 "/NOAUTOSTART"
  ${EndIf}
  ${If} $Updates == 1
    StrCpy $R0 "$R0 /UPDATE"
  ${Else}
    StrCpy $R0 "$R0 /NOUPDATE"
  ${EndIf}
  ${If} $Autocenter == 1
    StrCpy $R0 "$R0 /AUTOCENTER"
  ${Else}
    StrCpy $R0 "$R0 /NOAUTOCENTER"
  ${EndIf}
  WriteRegStr HKCU "${OWN_KEY}" "InstallOptions" $R0
  ${If} $Created == ""
    DeleteRegValue HKCU "${OWN_KEY}" "CreatedFolder"
  ${Else}
    WriteRegStr HKCU "${OWN_KEY}" "CreatedFolder" $Created
  ${EndIf}

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Quorvane"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${QV_VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "Tarnbrook"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\Quorvane.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ; The program and its uninstaller; a log left by an earlier run is not part of it.
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; A Quorvane this installer closed runs again. In the wizard the finish
; page's "Start Quorvane now" (ticked) starts it; doing it here as well
; would meet the one already running.
Function .onInstSuccess
  ${If} ${Silent}
  ${AndIf} $WasRunning == 1
    Exec '"$INSTDIR\Quorvane.exe" $Args'
  ${EndIf}
FunctionEnd

; Only what the installer made, and the program's log and its backup.
Section "Uninstall"
  Call un.CloseQuorvane
  !insertmacro QV_DELETE_COPY $INSTDIR
  ClearErrors
  ReadRegStr $R0 HKCU "${OWN_KEY}" "InstallOptions"
  ${If} ${Errors}
    ; Installed by a release that kept no record: its own folder alone.
    StrCpy $R1 ""
  ${Else}
    ReadRegStr $R1 HKCU "${OWN_KEY}" "CreatedFolder"
  ${EndIf}
  ${If} $R0 == ""
  ${OrIf} $R1 != ""
    Push $INSTDIR
    Push $R1
    Call un.RemoveEmptyFolders
  ${EndIf}
  Delete "$SMPROGRAMS\Quorvane.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Quorvane"
  DeleteRegKey HKCU "${OWN_KEY}"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
