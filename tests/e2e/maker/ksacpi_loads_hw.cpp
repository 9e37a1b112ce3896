// A KSACPI.DLL built from the maker stand-in's source that loads its companion,
// KsAcpiHw.dll, by name when it is opened, as a maker's library that reaches its
// hardware through a helper does: without the companion in the search, AcpiOpen
// fails and the wizard never reads the firmware switch.
#include <windows.h>

#define AcpiOpen AcpiOpenWithoutCompanion
#include "KSACPI/ksacpi.cpp"
#undef AcpiOpen

extern "C" unsigned int WINAPI AcpiOpen(void) {
    HMODULE companion = LoadLibraryW(L"KsAcpiHw.dll");
    if (!companion || !GetProcAddress(companion, "KsAcpiHwReady")) return kFailure;
    return AcpiOpenWithoutCompanion();
}
