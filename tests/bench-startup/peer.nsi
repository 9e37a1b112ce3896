; The yardstick installer of the start-up benchmark: what a vendor would otherwise
; build with NSIS - a Modern UI 2 welcome page, then a finish page.
Unicode true
Target amd64-unicode
!include "MUI2.nsh"

Name "Vanticore Tandro Zeta"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$TEMP\VanticPeer"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"


; A welcome page alone has nothing to install.
Section
SectionEnd
