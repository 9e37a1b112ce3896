// A setup from a deployment package: the folder that a deployment tool copied to
// the PC's content cache (or any folder given with /source), laid out as the
// support disc is (Drivers\VGA, Software\Vantic_Tandro).
//
// What runs from it runs with the wizard's rights (SYSTEM, for the tools), so the
// package must lie on a fixed drive of this PC and be the administrators' own,
// judged as the log folder is: the folder, every folder on the way to the setup
// and the setup itself owned by Administrators, SYSTEM or TrustedInstaller,
// changeable by nobody else, and none of them a link. Each is judged on a handle that stays open (without delete
// sharing: nobody renames or deletes it) for as long as the HeldSetup lives, so
// that the path the setup is started by still leads to what was judged. The
// paths are built from the held folder's own handle: a junction above the
// package is resolved once, at the judgement, never again.
#pragma once
#include <string>

#include "Utility/Handles.h"

namespace package {

class HeldSetup {
public:
    enum class Verdict {
        Held,
        Missing,            // `Refused()` does not exist
        NotAdministrators,  // `Refused()` is not the administrators' own, or is a link
        NotFixedDrive,      // the package folder is on a share or a removable drive
        NoPath,             // Windows cannot give the held folder's path
    };

    HeldSetup() = default;
    HeldSetup(HeldSetup&&) = default;
    HeldSetup& operator=(HeldSetup&&) = default;

    // Judges and holds the package `folder` (a full path), the folders of `setup`
    // in it and `setup` itself (a path in the package beginning with a backslash:
    // "\Drivers\VGA\KestovaSetup.exe", at most two folders deep).
    static HeldSetup Hold(const std::wstring& folder, const std::wstring& setup);

    Verdict Result() const { return m_verdict; }
    explicit operator bool() const { return m_verdict == Verdict::Held; }
    // The package folder as held, the setup's working folder.
    const std::wstring& Folder() const { return m_folder; }
    // The setup's full path, in the held folder.
    const std::wstring& Setup() const { return m_setup; }
    // What was refused or missing (the full path); the package folder for NoPath.
    const std::wstring& Refused() const { return m_refused; }

private:
    static constexpr size_t kDepth = 4;  // the package folder, two folders, the setup
    Verdict m_verdict = Verdict::Missing;
    std::wstring m_folder, m_setup, m_refused;
    tarn::unique_hfile m_held[kDepth];
};

}  // namespace package
