// Shared pieces of the flow-system tests.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace flowsys {

std::wstring OwnFolder();                     // with its backslash
std::vector<std::wstring> ReadLines(const std::wstring& path);  // UTF-8 file, lines without CR/LF
// Polls until the file has at least `count` lines or `ms` have passed.
std::vector<std::wstring> WaitForLines(const std::wstring& path, size_t count, DWORD ms);
// Runs this program again as "--child=<scenario>" under the token; returns its exit code.
DWORD RunChild(const char* scenario, HANDLE token);

}  // namespace flowsys
