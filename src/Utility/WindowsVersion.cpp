#include "Utility/WindowsVersion.h"

namespace util {

bool WindowsVersion(OSVERSIONINFOW& version) {
    version = OSVERSIONINFOW{};
    version.dwOSVersionInfoSize = sizeof(version);
    // Deprecated for programs that want the version to compare features by; this
    // one wants the version itself, as far as its manifest lets Windows tell.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return ::GetVersionExW(&version) != FALSE;
#pragma GCC diagnostic pop
}

bool WindowsAtLeast(DWORD major, DWORD minor) {
    OSVERSIONINFOW version;
    if (!WindowsVersion(version)) return false;
    return version.dwMajorVersion > major || (version.dwMajorVersion == major && version.dwMinorVersion >= minor);
}

}  // namespace util
