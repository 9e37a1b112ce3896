#include "Utility/LogHelp.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "Utility/Assert.h"
#include "Utility/Files.h"
#include "Utility/Handles.h"
#include "Utility/LogBytes.h"

namespace tarn {
namespace {

const char kModule[] = "include\\tarn\\Utility\\Source\\LogHelp";

enum class Mode { Create, Update };

// Opens the file for reading and writing with the run-time library's default sharing.
// Create makes a new file and never touches an existing one; Update needs an existing
// file ("rt+"). A link is never followed: the folder of the file is held (it cannot be
// renamed or replaced meanwhile) and refused when it is a link or when the judgement
// refuses it, the handle is the file's own, and a reparse point or a file with several
// hard links is refused before anything is written.
unique_hfile OpenLogFile(const std::wstring& path, Mode mode, BasicLogHelp<wchar_t>::FolderJudgement judgement) {
    const size_t slash = path.find_last_of(L"\\/");
    unique_hfile folder;
    if (slash != std::wstring::npos) {
        const std::wstring dir = path.substr(0, slash + 1);
        folder.reset(::CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
        BY_HANDLE_FILE_INFORMATION dirInfo{};
        if (!folder || !::GetFileInformationByHandle(folder.get(), &dirInfo) ||
            (dirInfo.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return {};
        if (judgement && !judgement(folder.get())) return {};
    }
    unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, mode == Mode::Create ? CREATE_NEW : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return {};
    // A read-only file is not written, whoever runs the program.
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) !=
            0 ||
        info.nNumberOfLinks != 1)
        return {};
    return file;
}

}  // namespace

BasicLogHelp<wchar_t>::~BasicLogHelp() { Close(); }

bool BasicLogHelp<wchar_t>::Create(const std::wstring& path) {
    TARN_ASSERT(!IsOpen(), kModule, 142);
    if (!OpenLogFile(path, Mode::Create, m_folderJudgement)) return false;
    m_strFileName = path;
    return true;
}

bool BasicLogHelp<wchar_t>::Open(const std::wstring& path) {
    TARN_ASSERT(!IsOpen(), kModule, 163);
    if (!OpenLogFile(path, Mode::Update, m_folderJudgement)) return false;
    m_strFileName = path;
    return true;
}

bool BasicLogHelp<wchar_t>::Attach(const std::wstring& path) {
    if (!util::FileExists(path)) Create(path);
    if (!IsOpen()) Open(path);  // there already, or made meanwhile by another run
    return IsOpen();
}

bool BasicLogHelp<wchar_t>::Print(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = PrintV(format, args);
    va_end(args);
    return ok;
}

bool BasicLogHelp<wchar_t>::PrintV(const wchar_t* format, va_list args) {
    TARN_ASSERT(IsOpen(), kModule, 199);
    unique_hfile file = OpenLogFile(m_strFileName, Mode::Update, m_folderJudgement);
    if (!file) return false;

    va_list counting;
    va_copy(counting, args);
    const int length = _vscwprintf(format, counting);
    va_end(counting);
    std::vector<char> bytes;
    if (length > 0) {
        std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
        const int written = _vsnwprintf(text.data(), text.size(), format, args);
        if (written > 0) bytes = ToFileBytes(text.data(), static_cast<size_t>(written));
    }

    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) return false;
    if (!bytes.empty()) {
        DWORD done = 0;
        if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) return false;
    }
    return true;
}

}  // namespace tarn
