; Quillon's installer for Windows: for the user who runs it (no administrator needed), into
; %LOCALAPPDATA%\Programs\Quillon, with a Start menu entry, a start at login (on unless
; unticked, and kept as the user left it on an update) and an uninstaller. The user's
; settings are the user's: the uninstaller keeps them.
; makensis -DVERSION=x.y -DVERSION_QUAD=x.y.0.0 -DBINDIR=<folder of the exes>
;          -DDOCDIR=<folder of README-windows.txt and LICENSE, CRLF> -DICON=<quillon.ico>
;          -DPUBLISHER=<name> -DCOPYRIGHT=<line> -DOUTFILE=<setup.exe> quillon.nsi
Target amd64-unicode  ; a 64-bit installer for the 64-bit program (and Wine without its 32-bit part)
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "WinMessages.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "FileFunc.nsh"

Name "Quillon ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillon"
InstallDirRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon" "InstallLocation"
BrandingText "Quillon ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "Quillon"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Quillon ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; How long a running Quillon is given to end once asked to close (it ends within a
; fraction of a second).
!define CLOSE_WAIT_MS 10000

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillon.exe"
!insertmacro MUI_PAGE_LICENSE "${DOCDIR}\LICENSE"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; 1 once a running Quillon was closed by this install: it is started again at the end.
Var WasRunning

; A running Quillon holds its executable. Its main window (class QUILLON) is asked to close,
; as File, Exit would, and then the process itself is waited for: the window goes some time
; before the process ends. The request is posted again every half second, since a Quillon
; in the middle of starting lets it pass. A program file still in use with no window to ask
; is given five seconds (a Quillon that is starting has no window yet). A process that does
; not end in time, or a file still in use after that, is reported with Retry and Cancel;
; Cancel (and a silent run) gives up with exit code 3, leaving everything as it was.
!macro CLOSE_RUNNING_FUNCTION prefix
Function ${prefix}CloseRunning
    StrCpy $R8 0  ; windows asked to close
    StrCpy $R7 0  ; tenths of a second waited for a window
    again:
        FindWindow $R0 "QUILLON"
        ${If} $R0 <> 0
        ${AndIf} $R8 < 5
            StrCpy $WasRunning 1
            IntOp $R8 $R8 + 1
            System::Call "user32::GetWindowThreadProcessId(p R0, *i 0 R1) i"
            ; SYNCHRONIZE: enough to wait for it.
            System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i R1) p .R2"
            StrCpy $R9 0
            ask:
                System::Call "user32::PostMessageW(p R0, i ${WM_CLOSE}, p 0, p 0) i"
                ${If} $R2 P= 0
                    ; Not ours to wait on: wait for its window to go instead.
                    Sleep 500
                    IsWindow $R0 0 again
                    StrCpy $R3 1
                ${Else}
                    System::Call "kernel32::WaitForSingleObject(p R2, i 500) i .R3"
                ${EndIf}
                ${If} $R3 <> 0
                    IntOp $R9 $R9 + 500
                    IntCmp $R9 ${CLOSE_WAIT_MS} 0 ask
                    System::Call "kernel32::CloseHandle(p R2)"
                    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                        "Quillon (process $R1) has not ended within 10 seconds of being asked to close.$\r$\n$\r$\nEnd it, for instance in Task Manager, and choose Retry." \
                        /SD IDCANCEL IDRETRY again
                    Goto fail
                ${EndIf}
            System::Call "kernel32::CloseHandle(p R2)"
            Goto again  ; another copy (from another folder) may have a window too
        ${EndIf}
        ${ForEach} $R4 0 1 + 1
            ${If} $R4 = 0
                StrCpy $R5 "$INSTDIR\quillon.exe"
            ${Else}
                StrCpy $R5 "$INSTDIR\quillon-reg.exe"
            ${EndIf}
            ${If} ${FileExists} $R5
                ClearErrors
                FileOpen $R6 $R5 a
                ${If} ${Errors}
                    ${If} $R7 < 50
                        IntOp $R7 $R7 + 1
                        Sleep 100
                        Goto again
                    ${EndIf}
                    StrCpy $R7 0
                    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                        "$R5 is in use.$\r$\n$\r$\nClose the program that runs it and choose Retry." \
                        /SD IDCANCEL IDRETRY again
                    Goto fail
                ${EndIf}
                FileClose $R6
            ${EndIf}
        ${Next}
        Return
    fail:
        SetErrorLevel 3
        Abort "Quillon is still running."
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_FUNCTION ""
!insertmacro CLOSE_RUNNING_FUNCTION "un."

Section "Quillon" SecProgram
    SectionIn RO
    Call CloseRunning
    SetOutPath "$INSTDIR"
    ClearErrors
    File "${BINDIR}\quillon.exe"
    File "${BINDIR}\quillon-reg.exe"
    File "${DOCDIR}\README-windows.txt"
    File "${DOCDIR}\LICENSE"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "Not every file could be written into $INSTDIR." /SD IDOK
        SetErrorLevel 4
        Abort "Not every file could be written."
    ${EndIf}
    CreateShortcut "$SMPROGRAMS\Quillon.lnk" "$INSTDIR\quillon.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quillon"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillon.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In kilobytes, as the Apps list shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Start Quillon at login" SecLogin
    WriteRegStr HKCU "${RUN_KEY}" "Quillon" '"$INSTDIR\quillon.exe"'
SectionEnd

; Unticked on an update: no longer started at login.
Section "-NoLogin"
    ${IfNot} ${SectionIsSelected} ${SecLogin}
        DeleteRegValue HKCU "${RUN_KEY}" "Quillon"
    ${EndIf}
SectionEnd

; The Quillon this install closed runs again, the new one, as the user who installed.
Section "-Restart"
    ${If} $WasRunning == 1
        Exec '"$INSTDIR\quillon.exe"'
    ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program, quillon-reg and the notes."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecLogin} "Starts Quillon each time you log in to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; An update keeps what the user chose before: installed already, and no start at login
; there, means it was unticked (or taken out since).
Function .onInit
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        ClearErrors
        ReadRegStr $1 HKCU "${RUN_KEY}" "Quillon"
        ${If} ${Errors}
            !insertmacro UnselectSection ${SecLogin}
        ${EndIf}
    ${EndIf}
FunctionEnd

; Quillon runs again already when this install had closed it: no second offer to start it.
Function FinishPageShow
    ${If} $WasRunning == 1
        SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
        ShowWindow $mui.FinishPage.Run ${SW_HIDE}
    ${EndIf}
FunctionEnd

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
