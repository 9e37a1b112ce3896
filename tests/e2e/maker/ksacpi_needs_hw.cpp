// Linked into a KSACPI.DLL built from the maker stand-in's source: it makes that
// library import KsAcpiHw.dll, as a maker's library with a companion does.
#include <windows.h>

extern "C" __declspec(dllimport) int WINAPI KsAcpiHwReady();

namespace {
const int g_hardwareReady = KsAcpiHwReady();
}  // namespace
