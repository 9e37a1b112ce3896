// The version of Windows, as Windows reports it to this program (the manifest's
// supportedOS entries decide how far up it tells).
#pragma once
#include <windows.h>

namespace util {

// False when Windows does not say; `version` is then zero but for its size.
bool WindowsVersion(OSVERSIONINFOW& version);

// True when Windows reports at least major.minor; false when it does not say.
bool WindowsAtLeast(DWORD major, DWORD minor);

}  // namespace util
