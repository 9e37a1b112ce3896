// The program folder as it was started, held until the program ends.
//
// The program runs as administrator from wherever it was put: a download folder,
// a memory stick, a folder that an ordinary user can change. What a later run
// with administrator rights is to start (the copy for the run after a restart)
// must be what the administrator started now, not what lies at the same paths
// later. So at start-up every file of the program's folder is opened with read
// sharing only: while the program runs nobody can write, rename or delete them,
// and the copy is made from these handles.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "Utility/Handles.h"

namespace started {

// At most this many files and bytes are held: the wizard and the maker's files
// (libraries, their companions, tables) come to a few megabytes; a folder beyond
// this is not a program folder (the downloads folder itself) and is not copied.
constexpr size_t kMaxFiles = 64;
constexpr ULONGLONG kMaxBytes = 64ull * 1024 * 1024;

// One file of the folder (sub-folders are not held).
struct HeldFile {
    std::wstring name;
    tarn::unique_hfile handle;
    bool program = false;  // the program's own file
};

// Every file of a folder, opened for reading with read sharing only.
class HeldFolder {
public:
    // `folder` ends in a backslash; `program` is the name of the program's file in it.
    HeldFolder(const std::wstring& folder, const std::wstring& program);
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // True when every file was opened, none is a link or has other names (hard
    // links), the bounds hold and the program's file is among them.
    bool Complete() const { return m_complete; }
    const std::wstring& Folder() const { return m_folder; }
    const std::vector<HeldFile>& Files() const { return m_files; }
    const HeldFile* Program() const;

private:
    std::wstring m_folder;
    std::vector<HeldFile> m_files;
    bool m_complete = false;
};

// True when the open file (read whole, at most kMaxBytes) is the image loaded at
// `base`, whose `imageSize` bytes are at `image`: the file laid out as the loader
// lays it out, relocations applied, is those bytes except the import slots, the
// TLS index and the security cookie, which the loader fills (system/PeImage.h).
bool IsImageOfFile(HANDLE file, const BYTE* image, size_t imageSize, ULONGLONG base);
// True when the open file is the image the process runs: every byte of it as in
// memory, the writable sections as the loader left them before any of the
// program's code ran.
bool IsRunningImage(HANDLE file);

// Holds the running program's folder for the rest of the run; false (and nothing
// held) when it cannot be held whole or its file is not the running image.
// Called at start-up, before anything else is run or loaded from the folder.
bool HoldProgramFolder();
// Holds `folder` as the program's folder instead (for a program started from
// elsewhere than it runs: the tests); releases what was held before.
bool HoldFolder(const std::wstring& folder, const std::wstring& program);
void Release();
// What is held; null when nothing is (or not all of it could be).
const HeldFolder* Held();

// The path by which the open file is found now, built from its handle: where the
// file is, every link on the way resolved, not the path it was opened by (which a
// junction on the way could lead elsewhere since). Windows XP and Server 2003,
// which lack the final-path look-up, name it through a mapped view of it. Empty
// when Windows cannot say (on those, a file on a network share).
std::wstring PathOfOpenFile(HANDLE file);
// The path of the held file `name` of the program folder, built from its handle;
// empty when nothing is held, no such file is, or its path cannot be had. What the
// program runs or loads from its folder after start-up is found by this.
std::wstring HeldFilePath(const std::wstring& name);

}  // namespace started
