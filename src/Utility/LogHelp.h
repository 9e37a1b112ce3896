// A plain-text log that remembers only its file name: every Print opens the file,
// appends one formatted text at its end and closes the file again.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <string>

namespace tarn {

template <typename CharT>
class BasicLogHelp;

// Wide-character log. The file receives one byte per character (Latin-1, '?' beyond
// U+00FF) and CR LF for every line feed, without a byte-order mark.
//
// A file that is a link (a reparse point, or a file with more than one hard link), or
// a file whose folder is a link, is treated as a file that cannot be opened: the program
// runs elevated and its log may lie in a folder that ordinary users can write to.
// So is a file whose folder the folder judgement given at construction refuses; the
// folder is judged on the handle that is held while the file is written, so that it
// cannot be swapped in between.
template <>
class BasicLogHelp<wchar_t> {
public:
    // Whether an open folder may hold the log (true: it may).
    using FolderJudgement = bool (*)(HANDLE folder);

    BasicLogHelp() = default;
    explicit BasicLogHelp(FolderJudgement judgement) : m_folderJudgement(judgement) {}
    ~BasicLogHelp();
    BasicLogHelp(const BasicLogHelp&) = delete;
    BasicLogHelp& operator=(const BasicLogHelp&) = delete;

    bool IsOpen() const { return !m_strFileName.empty(); }
    // Creates the file empty and remembers its path. An existing file is left as it
    // is (never emptied) and gives false: Open attaches to it.
    bool Create(const std::wstring& path);
    // Remembers the path of an existing file that can be written.
    bool Open(const std::wstring& path);
    // Creates the file empty when it is missing, else remembers the existing one as
    // Open does: an existing log is never emptied. True when the log is open.
    bool Attach(const std::wstring& path);
    // Appends the formatted text (fwprintf conventions) to the end of the file.
    bool Print(const wchar_t* format, ...);
    // Forgets the path.
    void Close() { m_strFileName.clear(); }

private:
    bool PrintV(const wchar_t* format, va_list args);

    std::wstring m_strFileName;
    FolderJudgement m_folderJudgement = nullptr;
};

using LogHelpW = BasicLogHelp<wchar_t>;

}  // namespace tarn
