; The Windows setup: modemswitch-<version>-setup.exe.
;
; Built by scripts/make-windows-box.sh with makensis (Debian's nsis, Unicode,
; 64-bit stub), which passes
;   VERSION   the project's version, e.g. 1.1.0
;   BOX       the folder that holds the files of the box (the stripped
;             programs, README-ru.txt, the wiring drawings)
;   OUTFILE   where the setup goes
;   ICON      the programs' icon (resources/ICON0.ico)
;
; It installs for the current user alone, with no administrator rights, by
; default into %LOCALAPPDATA%\Programs\modemswitch: modemswitch keeps its
; settings, requests and state next to itself, so the folder must be one
; the user can write, and the setup refuses one that is not.
;
; Command line (besides NSIS's own /S and /D=folder):
;   /AUTOSTART    also start modemswitch with Windows
;   /NODESKTOP    no shortcut on the desktop
;
; A component is a section with its files, added to ForEachProgramFile
; below; the replacing, the uninstaller and the check for running programs
; go through that list.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\modemswitch"
!define UNINSTALLER "uninstall.exe"

; Every file that the setup installs and the uninstaller removes, in the
; order in which they are replaced. The user's own files (settings,
; requests, the state file, port links) are never in it.
!macro ForEachProgramFile DO
  !insertmacro ${DO} "modemswitch.exe"
  !insertmacro ${DO} "reboottimer.exe"
  !insertmacro ${DO} "modemswitch-request.exe"
  !insertmacro ${DO} "modemswitchd.exe"
  !insertmacro ${DO} "README-ru.txt"
  !insertmacro ${DO} "wiring-ru.png"
  !insertmacro ${DO} "wiring-en.png"
!macroend

; The files that modemswitch writes next to itself: kept by the uninstaller
; unless the user asks for them to go too.
!macro ForEachUserFile DO
  !insertmacro ${DO} "com i dlit.ini"
  !insertmacro ${DO} "vr.ini"
  !insertmacro ${DO} "mqtt.ini"
  !insertmacro ${DO} "mqtt-id.ini"
  !insertmacro ${DO} "lamp-state.txt"
  !insertmacro ${DO} "modemswitchd.log"
  !insertmacro ${DO} "modemswitchd.log.1"
!macroend

Name "$(ProductName)"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\modemswitch"
; An upgrade goes into the folder of the installed copy.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "modemswitch ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\modemswitch.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunNow)"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-ru.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(ShowGuide)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_TEXT "$(FinishText)"

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; English first: a Windows whose UI language is neither gets English.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

!define EN ${LANG_ENGLISH}
!define RU ${LANG_RUSSIAN}
LangString ProductName ${EN} "Modem Switch"
LangString ProductName ${RU} "Модем-выключатель"
LangString Publisher ${EN} "The modemswitch authors"
LangString Publisher ${RU} "Авторы modemswitch"
LangString TimerName ${EN} "Reboot Timer"
LangString TimerName ${RU} "Таймер перезагрузки"
LangString GuideName ${EN} "Guide (in Russian)"
LangString GuideName ${RU} "Руководство"
LangString UninstallName ${EN} "Uninstall Modem Switch"
LangString UninstallName ${RU} "Удалить Модем-выключатель"
LangString SecPrograms ${EN} "The programs"
LangString SecPrograms ${RU} "Программы"
LangString SecDesktop ${EN} "A shortcut on the desktop"
LangString SecDesktop ${RU} "Ярлык на рабочем столе"
LangString SecAutostart ${EN} "Start Modem Switch with Windows"
LangString SecAutostart ${RU} "Запускать Модем-выключатель вместе с Windows"
LangString SecUserFiles ${EN} "Delete my settings too"
LangString SecUserFiles ${RU} "Удалить и мои настройки"
LangString RunNow ${EN} "Start Modem Switch"
LangString RunNow ${RU} "Запустить Модем-выключатель"
LangString ShowGuide ${EN} "Show the guide (in Russian)"
LangString ShowGuide ${RU} "Открыть руководство"
LangString NotWritable ${EN} "Files cannot be written in the folder $\"$INSTDIR$\". Modem Switch keeps its settings and requests next to itself, so it must be in a folder that you may write to: choose another folder, for example $\"$LOCALAPPDATA\Programs\modemswitch$\"."
LangString NotWritable ${RU} "В папку «$INSTDIR» нельзя записывать файлы. Модем-выключатель хранит настройки и запросы рядом с собой, поэтому его папка должна быть доступна вам для записи: выберите другую, например «$LOCALAPPDATA\Programs\modemswitch»."
LangString StillRunning ${EN} "Modem Switch, Reboot Timer or the service modemswitchd is running from $\"$INSTDIR$\". Close it (the service: $\"net stop modemswitchd$\" as administrator), then click Retry."
LangString StillRunning ${RU} "Модем-выключатель, Таймер перезагрузки или служба modemswitchd запущены из папки «$INSTDIR». Закройте программу (службу — командой «net stop modemswitchd» от имени администратора) и нажмите «Повтор»."
LangString FinishText ${EN} "Modem Switch is installed in $\"$INSTDIR$\".$\r$\n$\r$\nThe service without a window, modemswitchd.exe, is installed beside it but not registered: a Windows service needs administrator rights, which this setup does not ask for. To run it from boot, open a command prompt as administrator in this folder and run $\"modemswitchd.exe --install-service$\" (see the guide)."
LangString FinishText ${RU} "Модем-выключатель установлен в папку «$INSTDIR».$\r$\n$\r$\nСлужба без окна modemswitchd.exe установлена рядом, но не зарегистрирована: для службы Windows нужны права администратора, а установщик их не просит. Чтобы она запускалась при загрузке, откройте командную строку от имени администратора в этой папке и выполните «modemswitchd.exe --install-service» (см. руководство)."
LangString NotReplaced ${EN} "The programs in $\"$INSTDIR$\" could not be replaced; the installed version was left as it was."
LangString NotReplaced ${RU} "Программы в папке «$INSTDIR» заменить не удалось; установленная версия оставлена как была."

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${EN} "ProductName" "Modem Switch"
VIAddVersionKey /LANG=${EN} "FileDescription" "Modem Switch setup"
VIAddVersionKey /LANG=${EN} "CompanyName" "The modemswitch authors"
VIAddVersionKey /LANG=${EN} "LegalCopyright" "© The modemswitch authors, MIT License"
VIAddVersionKey /LANG=${EN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${EN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${RU} "ProductName" "Модем-выключатель"
VIAddVersionKey /LANG=${RU} "FileDescription" "Установка Модем-выключателя"
VIAddVersionKey /LANG=${RU} "CompanyName" "Авторы modemswitch"
VIAddVersionKey /LANG=${RU} "LegalCopyright" "© Авторы modemswitch, лицензия MIT"
VIAddVersionKey /LANG=${RU} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${RU} "ProductVersion" "${VERSION}"

; ---- the checks --------------------------------------------------------------

; Whether the user may write into $INSTDIR: NSIS does not check it, and a
; per-user setup must not ask for rights it does not have. The folder is
; made if it is missing (and removed again when it stays empty), and a file
; is written into it and deleted. $0: 1 writable, 0 not.
!macro CheckWritable UN
Function ${UN}CheckWritable
  Push $1
  StrCpy $0 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    ClearErrors
    CreateDirectory "$INSTDIR"
  ${EndIf}
  ClearErrors
  FileOpen $1 "$INSTDIR\.modemswitch-setup-check" w
  ${IfNot} ${Errors}
    FileClose $1
    Delete "$INSTDIR\.modemswitch-setup-check"
    StrCpy $0 1
  ${EndIf}
  RMDir "$INSTDIR"
  Pop $1
FunctionEnd
!macroend
!insertmacro CheckWritable ""

Function DirectoryLeave
  Call CheckWritable
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "$(NotWritable)"
    Abort
  ${EndIf}
FunctionEnd

; A program in use cannot be opened for writing: Windows keeps a running
; .exe file open without letting anyone write it. $R8: 1 when one is.
!macro ProgramInUse FILE
  ${If} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    FileOpen $R7 "$INSTDIR\${FILE}" a
    ${If} ${Errors}
      StrCpy $R8 1
    ${Else}
      FileClose $R7
    ${EndIf}
  ${EndIf}
!macroend

; Asks for the programs in $INSTDIR to be closed until none runs; a silent
; run, or the user's Cancel, ends the setup with nothing changed.
!macro WaitForClosedPrograms UN
Function ${UN}WaitForClosedPrograms
  ${Do}
    StrCpy $R8 0
    !insertmacro ForEachProgramFile ProgramInUse
    ${If} $R8 == 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY again
    DetailPrint "$(StillRunning)"
    SetErrorLevel 3
    Quit
    again:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WaitForClosedPrograms ""
!insertmacro WaitForClosedPrograms "un."

; ---- replacing the set of programs --------------------------------------------
; The new files are unpacked into $INSTDIR\.setup-new first; only then is
; each installed file moved aside into $INSTDIR\.setup-old and the new one
; moved into its place. A move that fails puts every old file back, so the
; folder holds either the old set or the new one, never a mixture.
; $R9: 0 while all went well.

!macro MoveAside FILE
  ${If} $R9 == 0
  ${AndIf} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    Rename "$INSTDIR\${FILE}" "$INSTDIR\.setup-old\${FILE}"
    ${If} ${Errors}
      StrCpy $R9 1
    ${EndIf}
  ${EndIf}
!macroend

!macro MoveIn FILE
  ${If} $R9 == 0
    ClearErrors
    Rename "$INSTDIR\.setup-new\${FILE}" "$INSTDIR\${FILE}"
    ${If} ${Errors}
      StrCpy $R9 1
    ${EndIf}
  ${EndIf}
!macroend

!macro PutBack FILE
  ${If} ${FileExists} "$INSTDIR\.setup-old\${FILE}"
    Delete "$INSTDIR\${FILE}"
    Rename "$INSTDIR\.setup-old\${FILE}" "$INSTDIR\${FILE}"
  ${EndIf}
!macroend

!macro Unpack FILE
  File "/oname=${FILE}" "${BOX}/${FILE}"
!macroend

Function ReplacePrograms
  RMDir /r "$INSTDIR\.setup-new"
  RMDir /r "$INSTDIR\.setup-old"
  CreateDirectory "$INSTDIR\.setup-old"
  SetOutPath "$INSTDIR\.setup-new"
  !insertmacro ForEachProgramFile Unpack
  SetOutPath "$INSTDIR"
  StrCpy $R9 0
  !insertmacro ForEachProgramFile MoveAside
  !insertmacro ForEachProgramFile MoveIn
  ${If} $R9 != 0
    !insertmacro ForEachProgramFile PutBack
  ${EndIf}
  RMDir /r "$INSTDIR\.setup-new"
  RMDir /r "$INSTDIR\.setup-old"
  ${If} $R9 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(NotReplaced)" /SD IDOK
    DetailPrint "$(NotReplaced)"
    SetErrorLevel 4
    Quit
  ${EndIf}
FunctionEnd

; The shortcuts an earlier setup made, whatever language it spoke: their
; paths are kept in the uninstall entry.
!macro RemoveRecordedShortcuts UN
Function ${UN}RemoveRecordedShortcuts
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "StartMenuFolder"
  ${If} $0 != ""
    RMDir /r "$0"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DesktopShortcut"
  ${If} $0 != ""
    Delete "$0"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "StartupShortcut"
  ${If} $0 != ""
    Delete "$0"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro RemoveRecordedShortcuts ""
!insertmacro RemoveRecordedShortcuts "un."

; ---- the installer -----------------------------------------------------------

Section "!$(SecPrograms)" SecPrograms
  SectionIn RO
  ; A silent run has shown no directory page.
  Call CheckWritable
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "$(NotWritable)" /SD IDOK
    DetailPrint "$(NotWritable)"
    SetErrorLevel 2
    Quit
  ${EndIf}
  Call WaitForClosedPrograms
  Call ReplacePrograms
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  Call RemoveRecordedShortcuts
  DeleteRegValue HKCU "${UNINSTALL_KEY}" "DesktopShortcut"
  DeleteRegValue HKCU "${UNINSTALL_KEY}" "StartupShortcut"
  StrCpy $1 "$SMPROGRAMS\$(ProductName)"
  CreateDirectory "$1"
  CreateShortcut "$1\$(ProductName).lnk" "$INSTDIR\modemswitch.exe"
  CreateShortcut "$1\$(TimerName).lnk" "$INSTDIR\reboottimer.exe"
  CreateShortcut "$1\$(GuideName).lnk" "$INSTDIR\README-ru.txt"
  CreateShortcut "$1\$(UninstallName).lnk" "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "$(ProductName)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "$(Publisher)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\modemswitch.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "StartMenuFolder" "$1"
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $2
SectionEnd

Section "$(SecDesktop)" SecDesktop
  CreateShortcut "$DESKTOP\$(ProductName).lnk" "$INSTDIR\modemswitch.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DesktopShortcut" "$DESKTOP\$(ProductName).lnk"
SectionEnd

; The same autostart as the guide's: a shortcut in the Startup folder
; (shell:startup), which keeps using the files next to the program.
Section /o "$(SecAutostart)" SecAutostart
  CreateShortcut "$SMSTARTUP\$(ProductName).lnk" "$INSTDIR\modemswitch.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "StartupShortcut" "$SMSTARTUP\$(ProductName).lnk"
SectionEnd

Function .onInit
  SetShellVarContext current
  ; An upgrade keeps the choices of the installed copy.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "DesktopShortcut"
    ${If} $1 == ""
      !insertmacro UnselectSection ${SecDesktop}
    ${EndIf}
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "StartupShortcut"
    ${If} $1 != ""
      !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NODESKTOP" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

; ---- the uninstaller ---------------------------------------------------------

!macro RemoveFile FILE
  Delete "$INSTDIR\${FILE}"
!macroend

Section "-un.programs"
  Call un.WaitForClosedPrograms
  Call un.RemoveRecordedShortcuts
  !insertmacro ForEachProgramFile RemoveFile
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Off unless ticked, and so off in a silent uninstall.
Section /o "un.$(SecUserFiles)" SecUserFiles
  !insertmacro ForEachUserFile RemoveFile
  RMDir /r "$INSTDIR\ports"
SectionEnd

Section "-un.folder"
  ; Removed only when nothing is left in it.
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd
