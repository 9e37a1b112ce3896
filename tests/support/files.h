// Files and folders for tests: the test program's own folder, whole-file reads and
// writes, line logs that other processes append to, and folder trees.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace vwtest {

// Folder of the running test program, with its backslash.
std::wstring OwnFolder();

std::string ReadBytes(const std::wstring& path);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool Exists(const std::wstring& path);
inline bool FileThere(const std::wstring& path) { return Exists(path); }

// The lines of a text file (UTF-8, or UTF-16 with its byte-order mark), without CR/LF.
std::vector<std::wstring> ReadLines(const std::wstring& path);
// Polls until the file has at least `count` lines or `ms` have passed.
std::vector<std::wstring> WaitForLines(const std::wstring& path, size_t count, DWORD ms);

// Removes a file, or a folder with everything in it; a link is removed, not followed.
void RemoveTree(const std::wstring& path);
// A fresh, empty folder under %TEMP% (no trailing backslash), unique to this process.
std::wstring TempDir(const std::wstring& tag = L"test");

// A fresh, empty folder under the temp folder, removed with its files by the destructor.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& tag) : m_path(TempDir(tag) + L"\\") {}
    ~TempFolder() { RemoveTree(m_path.substr(0, m_path.size() - 1)); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }  // with its backslash
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }
    bool CopyIn(const std::wstring& source, const std::wstring& name) const {
        return ::CopyFileW(source.c_str(), (m_path + name).c_str(), FALSE) != FALSE;
    }
    std::vector<std::wstring> Files() const;  // names in the folder

private:
    std::wstring m_path;
};

// Where the data of an image file's section lies in the file (its bytes up to its
// virtual size); size 0 when the file has no section of that name.
struct FileRange {
    size_t offset = 0, size = 0;
};
FileRange SectionInFile(const std::string& image, const char* name);
// The offset of `text` in the range of `image`; npos when it is not there.
size_t FindInFile(const std::string& image, const FileRange& range, const std::string& text);
// One byte of a section of an image file changed: the byte after the start of
// `text` in the section (text null: the middle of the section), its bits in `mask`
// flipped. Empty when the section or the text is not there.
struct SectionChange {
    const char* what;
    const char* section;
    const char* text;
};
std::string ChangedInSection(const std::string& image, const SectionChange& change, unsigned char mask);

inline std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }
// Latin-1 narrowing for messages: anything above U+00FF becomes '?'.
std::string Narrow(const std::wstring& text);

}  // namespace vwtest
