; What the installer of 1.3.10.179, the release before the installer kept
; its choices, leaves on a machine, for the cases that install over it: its
; files, Start-menu shortcut, sign-in value and uninstall entry, from its
; silent install (/S with /AUTOSTART and /NOUPDATE, the only switches it
; had). It kept no record of its own: its choices are read back from the
; shortcut's arguments and the sign-in value. Its pages are left out; the
; tests install it silently only.
;
;   makensis -DQV_VERSION=1.3.10.179 -DQV_STAGE=DIR -DQV_ICON=ICO -DQV_OUTFILE=EXE old_release.nsi
;   QV_STAGE holds the Quorvane.exe it is to install.

Target amd64-unicode
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Quorvane"
OutFile "${QV_OUTFILE}"
Icon "${QV_ICON}"
UninstallIcon "${QV_ICON}"
InstallDir "$LOCALAPPDATA\Programs\Quorvane"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
RequestExecutionLevel user
SilentInstall silent
VIProductVersion "${QV_VERSION}"
VIAddVersionKey "ProductName" "Quorvane"
VIAddVersionKey "FileVersion" "${QV_VERSION}"

Var Args

Section
  StrCpy $Args ""
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOUPDATE" $R1
  ${IfNot} ${Errors}
    StrCpy $Args "/noupdate"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${QV_STAGE}\Quorvane.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Quorvane.lnk" "$INSTDIR\Quorvane.exe" "$Args" "$INSTDIR\Quorvane.exe" 0

  DeleteRegValue HKCU "${RUN_KEY}" "Quorvane"
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  ${IfNot} ${Errors}
    ${If} $Args == ""
      WriteRegStr HKCU "${RUN_KEY}" "Quorvane" '"$INSTDIR\Quorvane.exe"'
    ${Else}
      WriteRegStr HKCU "${RUN_KEY}" "Quorvane" '"$INSTDIR\Quorvane.exe" $Args'
    ${EndIf}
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
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; Its uninstaller removed its own files and folder, and nothing it had
; not made.
Section "Uninstall"
  Delete "$INSTDIR\Quorvane.exe"
  Delete "$INSTDIR\Quorvane.log"
  Delete "$INSTDIR\Quorvane.bak"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quorvane.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Quorvane"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
