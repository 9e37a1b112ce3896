#include "app/SourcePackage.h"

#include <windows.h>

#include "system/ProtectedCopy.h"
#include "system/StartedFiles.h"

namespace package {

namespace {

std::wstring FullPath(const std::wstring& path) {
    std::vector<wchar_t> full(MAX_PATH);
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return std::wstring();
        if (n < full.size()) return std::wstring(full.data(), n);
        full.resize(n);
    }
    return std::wstring();
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
    // "C:\" stays a root.
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// Opened to be judged and held: readable by others, never renamed or deleted
// while held (read access: a handle without any access to the data takes no
// part in sharing, and would hold nothing); a link is opened itself, not followed.
tarn::unique_hfile OpenHeld(const std::wstring& path, bool folder) {
    return tarn::unique_hfile(
        ::CreateFileW(path.c_str(), GENERIC_READ, folder ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool IsFolder(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_PATHNAME;
}

}  // namespace

HeldSetup HeldSetup::Hold(const std::wstring& folder, const std::wstring& setup) {
    HeldSetup held;
    const std::wstring given = WithoutTrailingBackslash(FullPath(folder));
    held.m_refused = given.empty() ? folder : given;
    if (given.empty()) return held;

    // The package folder first: everything below is found from its handle.
    tarn::unique_hfile top = OpenHeld(given, true);
    if (!top) {
        held.m_verdict = Missing(::GetLastError()) ? Verdict::Missing : Verdict::NotAdministrators;
        return held;
    }
    if (!IsFolder(top.get())) return held;  // a file of that name: no package folder
    if (!protcopy::IsTrustedObject(top.get())) {
        held.m_verdict = Verdict::NotAdministrators;
        return held;
    }
    const std::wstring base = WithoutTrailingBackslash(started::PathOfOpenFile(top.get()));
    if (base.empty()) {
        held.m_verdict = Verdict::NoPath;
        return held;
    }
    held.m_held.push_back(std::move(top));

    // Each folder on the way, then the setup: "\Drivers", "\Drivers\VGA", "\...\KestovaSetup.exe".
    const std::wstring root = base.back() == L'\\' ? base.substr(0, base.size() - 1) : base;
    for (size_t at = setup.find(L'\\', 1);; at = setup.find(L'\\', at + 1)) {
        const bool last = at == std::wstring::npos;
        const std::wstring path = root + setup.substr(0, at);
        held.m_refused = path;
        tarn::unique_hfile h = OpenHeld(path, !last);
        if (!h) {
            held.m_verdict = Missing(::GetLastError()) ? Verdict::Missing : Verdict::NotAdministrators;
            return held;
        }
        if (IsFolder(h.get()) == last) {  // a folder where the setup should be, or a file on the way
            held.m_verdict = Verdict::Missing;
            return held;
        }
        if (!protcopy::IsTrustedObject(h.get())) {
            held.m_verdict = Verdict::NotAdministrators;
            return held;
        }
        held.m_held.push_back(std::move(h));
        if (last) break;
    }
    held.m_refused.clear();
    held.m_folder = base;
    held.m_setup = root + setup;
    held.m_verdict = Verdict::Held;
    return held;
}

}  // namespace package
