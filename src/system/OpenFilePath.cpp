#include "system/OpenFilePath.h"

namespace started {

namespace {

wchar_t FoldAtoZ(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// `text` begins with `prefix`, letters A to Z in any case.
bool BeginsWith(const std::wstring& text, size_t at, const std::wstring& prefix) {
    if (at > text.size() || text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (FoldAtoZ(text[at + i]) != FoldAtoZ(prefix[i])) return false;
    return true;
}

// "X:\" at `at`: a drive letter, its colon and the root's backslash.
bool DriveRootAt(const std::wstring& text, size_t at) {
    if (text.size() < at + 3) return false;
    const wchar_t letter = FoldAtoZ(text[at]);
    return letter >= L'A' && letter <= L'Z' && text[at + 1] == L':' && text[at + 2] == L'\\';
}

// A path that names a file below its root: something after the root, and no
// empty, "." or ".." part that would lead anywhere but where Windows found it.
bool PlainBelowRoot(const std::wstring& path, size_t rootEnd) {
    if (path.size() <= rootEnd) return false;
    size_t start = rootEnd;
    for (;;) {
        const size_t end = path.find(L'\\', start);
        const std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        for (wchar_t c : part)
            if (c == L'\0' || c == L'/' || c == L':') return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

// "\Device\<name>": a drive that is a device of its own. A drive letter that
// someone defined for a folder of a device ("\Device\HarddiskVolume1\Users\me")
// or for another drive's folder (SUBST, "\??\C:\folder") is never taken: it may
// be defined anew at any time.
bool IsDeviceObject(const std::wstring& device) {
    const std::wstring prefix = L"\\Device\\";
    if (!BeginsWith(device, 0, prefix) || device.size() == prefix.size()) return false;
    return device.find(L'\\', prefix.size()) == std::wstring::npos;
}

std::wstring DrivePath(const std::wstring& path) { return PlainBelowRoot(path, 3) ? path : std::wstring(); }

}  // namespace

std::wstring PathFromFinalName(const std::wstring& name) {
    if (!BeginsWith(name, 0, L"\\\\?\\")) return std::wstring();
    if (BeginsWith(name, 4, L"UNC\\")) {
        // \\server\share\..., the server and the share each a plain name.
        const std::wstring path = L"\\\\" + name.substr(8);
        const size_t share = path.find(L'\\', 2);
        if (share == std::wstring::npos || share == 2) return std::wstring();
        const size_t below = path.find(L'\\', share + 1);
        if (below == std::wstring::npos || below == share + 1) return std::wstring();
        if (!PlainBelowRoot(path.substr(0, below), 2) || !PlainBelowRoot(path, below + 1)) return std::wstring();
        return path;
    }
    if (!DriveRootAt(name, 4)) return std::wstring();
    return DrivePath(name.substr(4));
}

std::wstring PathFromDeviceName(const std::wstring& name, const std::vector<DriveDevice>& drives) {
    if (BeginsWith(name, 0, L"\\??\\") && DriveRootAt(name, 4)) return DrivePath(name.substr(4));
    for (const DriveDevice& d : drives) {
        if (d.drive.size() != 2 || !DriveRootAt(d.drive + L"\\", 0) || !IsDeviceObject(d.device)) continue;
        if (BeginsWith(name, 0, d.device) && name.size() > d.device.size() && name[d.device.size()] == L'\\')
            return DrivePath(d.drive + name.substr(d.device.size()));
    }
    return std::wstring();
}

}  // namespace started
