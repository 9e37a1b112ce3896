// Names that Windows gives for an open file (their folder and file names are
// anyone's choice), as paths to load or start by: whatever the name, the result
// is empty or a plain path to a file that ends as the name ends, and what is a
// path of a drive comes back through either form of name. Input (UTF-16LE): the
// name, then drive and device pairs, each part ended by U+0001.
#include <cstdlib>

#include "fuzz_text.h"
#include "system/OpenFilePath.h"

namespace {

std::vector<std::wstring> Parts(const std::wstring& text) {
    std::vector<std::wstring> parts(1);
    for (wchar_t c : text) {
        if (c == 1)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Below its root (`from` on), names between backslashes, none empty, "." or "..".
bool Plain(const std::wstring& path, size_t from) {
    if (path.size() <= from) return false;
    std::wstring part;
    for (size_t i = from; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            if (part.empty() || part == L"." || part == L"..") return false;
            part.clear();
        } else {
            if (path[i] == L'/' || path[i] == L':' || path[i] == L'\0') return false;
            part += path[i];
        }
    }
    return true;
}

bool DriveRoot(const std::wstring& p) {
    if (p.size() < 3 || p[1] != L':' || p[2] != L'\\') return false;
    const wchar_t c = p[0];
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The result is nothing, or a plain path of a drive or a share.
void CheckPath(const std::wstring& path, const std::wstring& name) {
    if (path.empty()) return;
    if (DriveRoot(path)) {
        if (!Plain(path, 3) || !EndsWith(name, path.substr(2))) abort();
        return;
    }
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\' || !Plain(path, 2) || !EndsWith(name, path.substr(2)))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::wstring> parts = Parts(fuzz::Utf16le(data, size));
    const std::wstring& name = parts[0];
    std::vector<started::DriveDevice> drives;
    for (size_t i = 1; i + 1 < parts.size(); i += 2) drives.push_back({parts[i], parts[i + 1]});

    const std::wstring fromFinal = started::PathFromFinalName(name);
    CheckPath(fromFinal, name);
    const std::wstring fromDevice = started::PathFromDeviceName(name, drives);
    CheckPath(fromDevice, name);
    if (!fromDevice.empty() && !DriveRoot(fromDevice)) abort();  // a device name gives a drive's path only

    // A drive's path comes back through both forms of name.
    if (DriveRoot(name) && Plain(name, 3)) {
        if (started::PathFromFinalName(L"\\\\?\\" + name) != name) abort();
        if (started::PathFromDeviceName(L"\\??\\" + name, {}) != name) abort();
        for (const started::DriveDevice& d : drives) {
            // Only a device of its own: "\Device\<name>".
            if (d.drive.size() != 2 || !DriveRoot(d.drive + L"\\") || d.device.size() <= 8 ||
                d.device.compare(0, 8, L"\\Device\\") != 0 || d.device.find(L'\\', 8) != std::wstring::npos)
                continue;
            const std::wstring path = d.drive + name.substr(2);
            if (started::PathFromDeviceName(d.device + name.substr(2), {d}) != path) abort();
        }
    }
    return 0;
}
