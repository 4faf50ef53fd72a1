; Quellarion installer: per-machine, into Program Files, with a Start-menu
; shortcut and an uninstaller that leaves no tunnel, rule or Run value behind.
;
;   makensis -DRELEASE_DIR=<release folder> -DPRODUCT_VERSION=<a.b.c.d> -DOUTFILE=<setup.exe> installer.nsi
;
; RELEASE_DIR is the folder build-release.ps1 lays out. CI compiles this
; script against a staged folder of dummy binaries; the real installer is
; built on the Windows build machine.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef RELEASE_DIR
  !error "RELEASE_DIR is not set"
!endif
!ifndef PRODUCT_VERSION
  !error "PRODUCT_VERSION is not set"
!endif
!ifndef OUTFILE
  !define OUTFILE "quellarion-setup.exe"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Quellarion"
!define EXE "quellarion.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
VIProductVersion "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установщик ${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PRODUCT}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; Ends a running client before its files are replaced or removed. Asked to
; quit, it disconnects first (routes, firewall rules, core and bridge);
; whatever still runs from the folder after 20 seconds is ended by force.
!macro END_RUNNING_PROGRAM prefix
Function ${prefix}EndRunningProgram
  ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
    Return
  ${EndIf}
  ExecWait '"$INSTDIR\${EXE}" --quit'
  nsExec::Exec '"$SYSDIR\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -NonInteractive -InputFormat None -Command "Wait-Process -Name quellarion -Timeout 20 -ErrorAction SilentlyContinue; Get-Process | Where-Object { $$_.Path -like \"$INSTDIR\*\" } | Stop-Process -Force"'
  Pop $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_PROGRAM ""
!insertmacro END_RUNNING_PROGRAM "un."

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} работает только в 64-разрядной Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext all
  ${DisableX64FSRedirection}
  Call EndRunningProgram
  SetOutPath "$INSTDIR"
  ; Named one by one so a release folder that lacks one does not compile.
  File "${RELEASE_DIR}\${EXE}"
  File "${RELEASE_DIR}\xray.exe"
  File "${RELEASE_DIR}\geoip.dat"
  File "${RELEASE_DIR}\geosite.dat"
  File "${RELEASE_DIR}\tun2socks.exe"
  File "${RELEASE_DIR}\wintun.dll"
  File "${RELEASE_DIR}\components.json"
  File "${RELEASE_DIR}\THIRD-PARTY-NOTICES.txt"
  ; Qt's runtime (libraries, plugins, QML modules) as windeployqt laid it out.
  File /r "${RELEASE_DIR}\*"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ${DisableX64FSRedirection}
  Call un.EndRunningProgram

  ; Rules a run left behind when it could not disconnect. The firewall
  ; policy goes back to Windows' default only if the kill switch's own
  ; rule shows it was engaged.
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall show rule name="Qrion-KS Loopback"'
  Pop $0
  ${If} $0 == 0
    nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound'
    Pop $0
  ${EndIf}
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="Qrion-KS Loopback"'
  Pop $0
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="Qrion-KS LocalSubnet"'
  Pop $0
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="Qrion-KS Nodes"'
  Pop $0
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="Qrion IPv6 leak block"'
  Pop $0

  ; Start with Windows is a value under the user's own Run key.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir /r "$INSTDIR"
SectionEnd
