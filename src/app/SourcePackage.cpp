#include "app/SourcePackage.h"

#include <windows.h>

#include "system/AdministratorsFolder.h"
#include "system/StartedFiles.h"

namespace package {

HeldSetup HeldSetup::Hold(const std::wstring& folder, const std::wstring& setup) {
    HeldSetup held;
    // The package folder, each folder on the way, then the setup: each opened to be
    // judged and held, readable by others, never renamed or deleted while held (read
    // access: a handle without access to the data takes no part in sharing, and would
    // hold nothing). A link is opened itself, not followed. Everything below the
    // package folder is found from the path of its handle.
    std::wstring base, path = folder;
    size_t at = 0;
    for (size_t n = 0; n < kDepth; ++n) {
        const bool last = at == std::wstring::npos;
        held.m_refused = path;
        const HANDLE opened =
            ::CreateFileW(path.c_str(), GENERIC_READ, last ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        const DWORD error = ::GetLastError();
        tarn::unique_hfile& h = held.m_held[n];
        h.reset(opened);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!h && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            held.m_verdict = Verdict::NotAdministrators;
            return held;
        }
        // Missing, or a folder where the setup should be, or a file on the way.
        if (!h || !::GetFileInformationByHandle(h.get(), &info) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != last)
            return held;
        if (!admins::IsTrustedObject(h.get())) {
            held.m_verdict = Verdict::NotAdministrators;
            return held;
        }
        if (last) {
            held.m_refused.clear();
            held.m_setup = path;
            held.m_verdict = Verdict::Held;
            return held;
        }
        if (n == 0) {
            base = started::PathOfOpenFile(h.get());
            if (!base.empty() && base.back() == L'\\') base.pop_back();  // a drive's root
            if (base.empty()) {
                held.m_verdict = Verdict::NoPath;
                return held;
            }
            // An access list on a share is kept by another computer, which names its own
            // administrators; one on a removable drive by whichever PC it was last in.
            if (base.size() < 2 || base[1] != L':' ||
                ::GetDriveTypeW((base.substr(0, 2) + L"\\").c_str()) != DRIVE_FIXED) {
                held.m_verdict = Verdict::NotFixedDrive;
                return held;
            }
            held.m_folder = base.size() == 2 ? base + L"\\" : base;
        }
        at = setup.find(L'\\', at + 1);
        path = base + setup.substr(0, at);
    }
    return held;  // deeper than a setup of the package lies
}

}  // namespace package
