// The running program's file and plain file tests.
#pragma once
#include <string>

namespace util {

// Full path of the running program's module file; empty when it cannot be read.
std::wstring ExeName();
// True when the path names an existing file (a folder does not count).
bool FileExists(const std::wstring& path);

}  // namespace util
