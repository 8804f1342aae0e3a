; Murkwell's Windows installer: the VST3 bundle into the 64-bit Common Files VST3
; folder, an uninstaller beside the program files, and an entry under the
; machine's installed programs. make-installer.sh (beside this file) passes
; with /D:
;   VERSION  the project's version      BINARY   the built bundle's plug-in file
;   ICON     the .ico made for it       OUTFILE  the installer to write
; Both the installer and the uninstaller run silently with /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include FileFunc.nsh

!define PRODUCT "Murkwell"
!define PUBLISHER "Murkwell Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define PLUGIN_DIR "$COMMONFILES64\VST3\${PRODUCT}.vst3"
; The one file of the bundle: JUCE's VST3 layout for 64-bit Windows.
!define PLUGIN_BINARY "Contents\x86_64-win\${PRODUCT}.vst3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
    SetRegView 64
    SetShellVarContext all

    ; Over an older version the files are replaced in place, and its entry below
    ; is overwritten: there is never a second one.
    SetOutPath "${PLUGIN_DIR}\Contents\x86_64-win"
    File "${BINARY}"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ${GetSize} "${PLUGIN_DIR}" "/S=0K" $0 $1 $2
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (VST3)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${PLUGIN_DIR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all

    ; Only what the installer put there: a folder that still holds something
    ; else (anything the user keeps in it) stays.
    Delete "${PLUGIN_DIR}\${PLUGIN_BINARY}"
    RMDir "${PLUGIN_DIR}\Contents\x86_64-win"
    RMDir "${PLUGIN_DIR}\Contents"
    RMDir "${PLUGIN_DIR}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
SectionEnd
