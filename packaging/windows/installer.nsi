; Quellarion installer: per-machine, always into Program Files (a folder
; users cannot write: the client runs elevated and loads what lies beside
; it), with the Visual C++ runtime, a Start-menu shortcut and an
; uninstaller that removes only what was installed and leaves no tunnel,
; rule, log-on task, Run value or link scheme behind.
;
;   makensis -DRELEASE_DIR=<release folder> -DFILE_LIST=<release-files.nsh>
;            -DREDIST_DIR=<folder of vc_redist.x64.exe> -DPRODUCT_VERSION=<a.b.c.d>
;            [-DOUTFILE=<setup.exe>] [-DSIGN_COMMAND=<signing command>] installer.nsi
;
; RELEASE_DIR is the folder build-release.ps1 lays out; FILE_LIST is what
; release-files.cmake writes for it (every file, to install and to remove
; one by one). SIGN_COMMAND, given, signs the uninstaller before it is
; packed and the installer once it is written: it is run with the file's
; path appended in double quotes. CI compiles this script against a staged
; folder of dummy binaries; the real installer is built on the Windows
; build machine.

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
!ifndef FILE_LIST
  !error "FILE_LIST is not set"
!endif
!ifndef REDIST_DIR
  !error "REDIST_DIR is not set"
!endif
!ifndef OUTFILE
  !define OUTFILE "quellarion-setup.exe"
!endif
; What the client needs beside it; a release folder that lacks one does not compile.
!macro REQUIRE file
  !if ! /FileExists "${file}"
    !error "missing: ${file}"
  !endif
!macroend
!insertmacro REQUIRE "${RELEASE_DIR}\quellarion.exe"
!insertmacro REQUIRE "${RELEASE_DIR}\xray.exe"
!insertmacro REQUIRE "${RELEASE_DIR}\geoip.dat"
!insertmacro REQUIRE "${RELEASE_DIR}\geosite.dat"
!insertmacro REQUIRE "${RELEASE_DIR}\tun2socks.exe"
!insertmacro REQUIRE "${RELEASE_DIR}\wintun.dll"
!insertmacro REQUIRE "${RELEASE_DIR}\uninstall-cleanup.ps1"
!insertmacro REQUIRE "${RELEASE_DIR}\components.json"
!insertmacro REQUIRE "${RELEASE_DIR}\THIRD-PARTY-NOTICES.txt"
!insertmacro REQUIRE "${REDIST_DIR}\vc_redist.x64.exe"

!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "${FILE_LIST}"

!define PRODUCT "Quellarion"
!define EXE "quellarion.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
VIProductVersion "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установщик ${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PRODUCT}"

!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; Ends a running client before its files are replaced or removed. Asked to
; quit, it disconnects first (routes, filters, core and bridge);
; whatever of its own three programs still runs from the folder after 20
; seconds is ended by force. Nothing else is touched.
!macro END_RUNNING_PROGRAM prefix
Function ${prefix}EndRunningProgram
  ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
    Return
  ${EndIf}
  ExecWait '"$INSTDIR\${EXE}" --quit'
  nsExec::Exec '"$SYSDIR\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -NonInteractive -InputFormat None -Command "Wait-Process -Name quellarion -Timeout 20 -ErrorAction SilentlyContinue; $$own = @(\"$INSTDIR\${EXE}\", \"$INSTDIR\xray.exe\", \"$INSTDIR\tun2socks.exe\"); Get-Process -Name quellarion, xray, tun2socks -ErrorAction SilentlyContinue | Where-Object { $$own -contains $$_.Path } | Stop-Process -Force"'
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
  ; Not even /D= moves it: only Program Files keeps users from writing
  ; beside an always-elevated program.
  StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext all
  ${DisableX64FSRedirection}
  Call EndRunningProgram

  ; The Visual C++ runtime the client and Qt are built against, installed
  ; for the whole machine (and kept up to date by Windows Update); 1638: a
  ; newer one is there already, 3010: it is in place after a restart.
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "${REDIST_DIR}\vc_redist.x64.exe"
  ExecWait '"$PLUGINSDIR\vc_redist.x64.exe" /install /quiet /norestart' $0
  ${If} $0 == 3010
    SetRebootFlag true
  ${ElseIf} $0 != 0
  ${AndIf} $0 != 1638
    MessageBox MB_ICONSTOP "Не удалось установить среду выполнения Visual C++ (код $0)." /SD IDOK
    Abort
  ${EndIf}

  ; The log-on launcher of earlier versions; start at log-on is a scheduled task now.
  Delete "$INSTDIR\launch-vpn.vbs"
  !insertmacro QRION_INSTALL_FILES
  SetOutPath "$INSTDIR"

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

  ; The network guards a run left behind (a kill switch held across a
  ; crash): the client removes every filter of its own provider, by the
  ; list it keeps itself. The firewall's policy and rules were never changed.
  nsExec::Exec '"$INSTDIR\${EXE}" --remove-network-guards'
  Pop $0

  ; What the client wrote outside its folder: every user's log-on task,
  ; Run value and link scheme, and, when the user agrees, every user's
  ; settings folder and this user's stored key. The script runs from the
  ; install folder, which only administrators can write.
  StrCpy $1 ""
  MessageBox MB_YESNO|MB_ICONQUESTION "Удалить также настройки ${PRODUCT} и сохранённые данные входа (аккаунт, подписку)?" /SD IDNO IDNO keepData
  StrCpy $1 "-RemoveData"
keepData:
  nsExec::Exec '"$SYSDIR\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -NonInteractive -InputFormat None -ExecutionPolicy Bypass -File "$INSTDIR\uninstall-cleanup.ps1" $1'
  Pop $0

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Only the files this version installed, then each folder if it is empty.
  !insertmacro QRION_UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
