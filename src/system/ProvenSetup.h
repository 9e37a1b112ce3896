// A setup program from the support disc, proven before it may run with the
// wizard's administrator rights, and held so that it stays what was proven.
//
// The proof: the drive is no mounted image (a disc image that a user opened is
// not the support disc), and the program is signed by a publisher the wizard
// knows, through a chain this PC trusts (system/Authenticode.h). The file is
// opened before it is looked at and held open, others allowed to read it only,
// until the process made from it has been found to be its image (system/SetupRunner.h):
// it cannot be changed, replaced or deleted in between.
#pragma once
#include <windows.h>

#include <string>

#include "Utility/Handles.h"

namespace install {

class ProvenSetup {
public:
    enum class Verdict {
        Proven,
        Missing,           // no such file, or it cannot be opened to be read
        MountedImage,      // the drive is backed by a file
        BadSignature,      // unsigned or changed (or Windows' signature functions are missing)
        UntrustedChain,    // no chain to a root this PC trusts for signing code
        UnknownPublisher,  // signed, but not by a publisher the wizard knows
        Replaced,          // what Windows started from the path is not the file proven (another disc in the drive)
    };

    ProvenSetup() = default;
    ProvenSetup(ProvenSetup&&) = default;
    ProvenSetup& operator=(ProvenSetup&&) = default;

    // Opens and proves the program at `path` (a full path, a drive letter first).
    static ProvenSetup Prove(const std::wstring& path);

    explicit operator bool() const { return m_verdict == Verdict::Proven && static_cast<bool>(m_file); }
    Verdict Result() const { return m_verdict; }
    const std::wstring& Path() const { return m_path; }
    // The proven file, held open (others may only read it); null when not proven.
    HANDLE File() const { return m_file ? m_file.get() : nullptr; }
    // The name of the root at which the signer's chain ended (for UntrustedChain,
    // the one this PC does not trust); empty when no chain could be built.
    const std::wstring& ChainEnd() const { return m_chainEnd; }

private:
    std::wstring m_path;
    std::wstring m_chainEnd;
    tarn::unique_hfile m_file;  // held from the proof to the start
    Verdict m_verdict = Verdict::Missing;
};

// True when Windows reports the drive of `path` (drive letter first) as backed
// by a file: a mounted disc image or virtual disk. False when it is not, or when
// Windows cannot say.
bool IsFileBackedDrive(const std::wstring& path);

}  // namespace install
