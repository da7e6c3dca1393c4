; Quillon's installer for Windows: for the user who runs it (no administrator needed), into
; %LOCALAPPDATA%\Programs\Quillon, with a Start menu entry, a start at login (on unless
; unticked) and an uninstaller. The user's settings are the user's: the uninstaller keeps them.
; makensis -DVERSION=x.y.z -DBINDIR=<folder of the exes> -DDOCDIR=<packaging/windows>
;          -DLICENSE_FILE=<LICENSE> -DOUTFILE=<setup.exe> quillon.nsi
Target amd64-unicode  ; a 64-bit installer for the 64-bit program (and Wine without its 32-bit part)
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "WinMessages.nsh"

Name "Quillon ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillon"
InstallDirRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon" "InstallLocation"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

!define MUI_FINISHPAGE_RUN "$INSTDIR\quillon.exe"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running Quillon holds its executable: its main window (class QUILLON) is asked to close,
; as File, Exit would, and given up to five seconds to end.
!macro CLOSE_RUNNING_FUNCTION prefix
Function ${prefix}CloseRunning
    FindWindow $0 "QUILLON"
    StrCmp $0 0 done
    SendMessage $0 ${WM_CLOSE} 0 0
    StrCpy $1 0
    wait:
        Sleep 100
        IntOp $1 $1 + 1
        FindWindow $0 "QUILLON"
        StrCmp $0 0 done
        IntCmp $1 50 done wait done
    done:
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_FUNCTION ""
!insertmacro CLOSE_RUNNING_FUNCTION "un."

Section "Quillon" SecProgram
    SectionIn RO
    Call CloseRunning
    SetOutPath "$INSTDIR"
    File "${BINDIR}\quillon.exe"
    File "${BINDIR}\quillon-reg.exe"
    File "${DOCDIR}\README-windows.txt"
    File "${LICENSE_FILE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Quillon.lnk" "$INSTDIR\quillon.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quillon"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillon.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Start Quillon at login" SecLogin
    WriteRegStr HKCU "${RUN_KEY}" "Quillon" '"$INSTDIR\quillon.exe"'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program, quillon-reg and the notes."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecLogin} "Starts Quillon each time you log in to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
    Call un.CloseRunning
    Delete "$INSTDIR\quillon.exe"
    Delete "$INSTDIR\quillon-reg.exe"
    Delete "$INSTDIR\README-windows.txt"
    Delete "$INSTDIR\LICENSE"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Quillon.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "Quillon"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
