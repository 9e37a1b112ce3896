// KsAcpiHw.dll: the companion a maker's KSACPI.DLL imports at load time. Without
// it beside KSACPI.DLL, KSACPI.DLL does not load, and neither does the wizard.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI KsAcpiHwReady() { return 1; }
