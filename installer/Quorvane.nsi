; Quorvane's installer: per user, no elevation, into
; %LOCALAPPDATA%\Programs\Quorvane, where the user may write the log that
; the program keeps beside its exe.
;
; Made by the build's dist target (installer/dist.cmake), which passes:
;   QV_VERSION  the program's version (from project() in CMakeLists.txt)
;   QV_STAGE    folder holding the stripped Quorvane.exe
;   QV_ICON     the program's icon
;   QV_OUTFILE  the installer to write
;
; Command line: /S silent, /AUTOSTART start at sign-in, /NOUPDATE no
; update checks (the shortcut and the sign-in entry then pass /noupdate),
; /D=folder another install folder (last, unquoted, as NSIS wants it).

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

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SYNCHRONIZE 0x00100000
!define WAIT_TIMEOUT 0x102

Name "Quorvane"
OutFile "${QV_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quorvane"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${QV_VERSION}"
VIAddVersionKey "ProductName" "Quorvane"
VIAddVersionKey "CompanyName" "Tarnbrook"
VIAddVersionKey "FileDescription" "Quorvane Setup"
VIAddVersionKey "FileVersion" "${QV_VERSION}"
VIAddVersionKey "ProductVersion" "${QV_VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 Tarnbrook"

; The arguments of the shortcut, the sign-in entry and the finish page's
; start: "/noupdate" when update checks were turned off, else nothing.
Var Args

!define MUI_ICON "${QV_ICON}"
!define MUI_UNICON "${QV_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quorvane.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "$Args"
!define MUI_FINISHPAGE_RUN_TEXT "Start Quorvane now"

!insertmacro MUI_PAGE_LICENSE "${QV_STAGE}\LICENSE"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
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

Section "-Quorvane" SecProgram
  Call CloseQuorvane
  Call ReadOptions

  SetOutPath "$INSTDIR"
  File "${QV_STAGE}\Quorvane.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Quorvane.lnk" "$INSTDIR\Quorvane.exe" "$Args" "$INSTDIR\Quorvane.exe" 0
  ; An earlier install's sign-in entry goes; the option below writes it anew.
  DeleteRegValue HKCU "${RUN_KEY}" "Quorvane"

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

Section /o "Start Quorvane when I sign in" SecAutostart
  ${If} $Args == ""
    WriteRegStr HKCU "${RUN_KEY}" "Quorvane" '"$INSTDIR\Quorvane.exe"'
  ${Else}
    WriteRegStr HKCU "${RUN_KEY}" "Quorvane" '"$INSTDIR\Quorvane.exe" $Args'
  ${EndIf}
SectionEnd

; Read by ReadOptions: its only work is the argument it leaves out.
Section "Check for updates once a day" SecUpdates
SectionEnd

Function ReadOptions
  StrCpy $Args ""
  ${IfNot} ${SectionIsSelected} ${SecUpdates}
    StrCpy $Args "/noupdate"
  ${EndIf}
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOUPDATE" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecUpdates}
  ${EndIf}
FunctionEnd

; Only what the installer made, and the program's log and its backup.
Section "Uninstall"
  Call un.CloseQuorvane
  Delete "$INSTDIR\Quorvane.exe"
  Delete "$INSTDIR\Quorvane.log"
  Delete "$INSTDIR\Quorvane.bak"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quorvane.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Quorvane"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
