; The Windows installer, in German. tools/package-windows.sh builds it:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.1.1 -DSTAGE=DIR -DOUTFILE=FILE
;     -DICON=ui-win32/kestrin32.ico Kestrin32.nsi
; STAGE is the folder of the portable zip; the installer puts the same files
; into the program's folder. An administrator installs for all users under
; Program Files (or, on the page that asks, for himself alone); anyone else
; for himself under his own programs folder, without a prompt. /S is silent,
; /CurrentUser and /AllUsers choose without the page. PATH is left alone.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS Win7 Win8 Win8.1 Win10

!define PRODUCT "Kestrin32"
!define PUBLISHER "The Kestrin32 developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "uninstall.exe"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} installieren"
UninstallCaption "${PRODUCT} ${VERSION} entfernen"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; A second installation goes where the first one is, in its mode.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "Ihr Benutzerkonto darf ${PRODUCT} nicht für alle Benutzer dieses Computers installieren. Installieren Sie es nur für sich (/CurrentUser)."
!define MULTIUSER_INIT_TEXT_ADMINREQUIRED "${PRODUCT} braucht dafür Administratorrechte."
!define MULTIUSER_INIT_TEXT_POWERREQUIRED "${PRODUCT} braucht dafür mindestens die Rechte eines Hauptbenutzers."
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The installer does not touch PATH, so the last page says how a console
; reaches the batch front ("&&" shows one "&" in a label).
!define MUI_FINISHPAGE_TITLE "${PRODUCT} ist installiert"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "Das Fenster starten Sie im Startmenü mit $\"${PRODUCT}$\".$\r$\n$\r$\nDas Programm kestrin32-merge rufen Sie in einer Konsole mit seinem vollen Pfad auf, denn PATH bleibt unverändert. In cmd.exe:$\r$\n$\r$\n$\"$INSTDIR\kestrin32-merge.exe$\" --help$\r$\n$\r$\nIn PowerShell mit && davor:$\r$\n$\r$\n&& $\"$INSTDIR\kestrin32-merge.exe$\" --help$\r$\n$\r$\nDas Beispiel im Ordner Beispiele probieren Sie an einer Kopie in einem eigenen Ordner aus."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Installationsprogramm für ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_GERMAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT-Lizenz"
VIAddVersionKey /LANG=${LANG_GERMAN} "OriginalFilename" "${PRODUCT}-${VERSION}-win64-setup.exe"

; Every file the installer puts into the program's folder, once for the
; installer and once for the uninstaller, which removes these and no others.
!macro InstalledFiles OPERATION
  !insertmacro ${OPERATION} "" "kestrin32.exe"
  !insertmacro ${OPERATION} "" "kestrin32-merge.exe"
  !insertmacro ${OPERATION} "" "Kestrin32.HLP"
  !insertmacro ${OPERATION} "" "README.txt"
  !insertmacro ${OPERATION} "" "LICENSE.txt"
  !insertmacro ${OPERATION} "\Beispiele" "Beispiel.lib"
  !insertmacro ${OPERATION} "\Beispiele" "Beispiel.add"
!macroend
!macro InstallFile FOLDER NAME
  SetOutPath "$INSTDIR${FOLDER}"
  File "${STAGE}${FOLDER}\${NAME}"
!macroend
!macro RemoveFile FOLDER NAME
  Delete "$INSTDIR${FOLDER}\${NAME}"
!macroend

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Section
  !insertmacro InstalledFiles InstallFile
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ; SetShellVarContext, chosen by the mode, makes this the start menu of all
  ; users or of the one, and SHCTX HKLM or HKCU.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kestrin32.exe" "" \
    "$INSTDIR\kestrin32.exe" 0 SW_SHOWNORMAL "" "Neue Einträge in eine Symbolbibliothek einfügen"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrin32.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    "$\"$INSTDIR\${UNINSTALLER}$\" /$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    "$\"$INSTDIR\${UNINSTALLER}$\" /$MultiUser.InstallMode /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section Uninstall
  !insertmacro InstalledFiles RemoveFile
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Not /r: what the user put there stays, and the folder with it.
  RMDir "$INSTDIR\Beispiele"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
