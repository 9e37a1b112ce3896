; The setup program on the simulated support disc, as driver discs carry it:
; it unpacks its Windows Installer package and starts the installation without
; waiting for it, then ends. Built by build.sh with -DWHICH= and -DPACKAGE=.
; The package goes to $TEMP, not $PLUGINSDIR: that one is deleted when the
; launcher ends, before msiexec has read the package.
Unicode true
Target amd64-unicode
SilentInstall silent
RequestExecutionLevel admin
OutFile "${OUTFILE}"

Section
  SetOutPath "$TEMP\KestovaSetup-${WHICH}"
  File "/oname=$TEMP\KestovaSetup-${WHICH}\${WHICH}.msi" "${PACKAGE}"
  Exec '"$SYSDIR\msiexec.exe" /i "$TEMP\KestovaSetup-${WHICH}\${WHICH}.msi" /qn'
SectionEnd
