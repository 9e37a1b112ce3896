#include "files.h"

#include <algorithm>
#include <cstring>

#include "Utility/Handles.h"

namespace vwtest {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::string ReadBytes(const std::wstring& path) {
    tarn::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    if (!file) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    tarn::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD done = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
}

FileRange SectionInFile(const std::string& image, const char* name) {
    // Test input, our own build's files: read without the checks outside input needs.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        if (strncmp(reinterpret_cast<const char*>(s.Name), name, IMAGE_SIZEOF_SHORT_NAME) == 0)
            return {s.PointerToRawData, std::min<size_t>(s.SizeOfRawData, s.Misc.VirtualSize)};
    }
    return {};
}

size_t FindInFile(const std::string& image, const FileRange& range, const std::string& text) {
    const size_t at = image.substr(range.offset, range.size).find(text);
    return at == std::string::npos ? at : range.offset + at;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> ReadLines(const std::wstring& path) {
    const std::string bytes = ReadBytes(path);
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
    } else if (!bytes.empty()) {
        text.resize(bytes.size());
        text.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                              &text[0], static_cast<int>(text.size()))));
    }
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::wstring> WaitForLines(const std::wstring& path, size_t count, DWORD ms) {
    const DWORD until = ::GetTickCount() + ms;
    std::vector<std::wstring> lines = ReadLines(path);
    while (lines.size() < count && static_cast<LONG>(until - ::GetTickCount()) > 0) {
        ::Sleep(50);
        lines = ReadLines(path);
    }
    return lines;
}

void RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!::DeleteFileW(path.c_str())) ::RemoveDirectoryW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    if (const tarn::unique_hfind find{::FindFirstFileW((path + L"\\*").c_str(), &found)}) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
        } while (::FindNextFileW(find.get(), &found));
    }
    ::RemoveDirectoryW(path.c_str());
}

std::wstring TempDir(const std::wstring& tag) {
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    const std::wstring dir = std::wstring(base) + L"vw-" + tag + L"-" + std::to_wstring(::GetCurrentProcessId()) +
                             L"-" + std::to_wstring(++counter);
    RemoveTree(dir);
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

std::vector<std::wstring> TempFolder::Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    const tarn::unique_hfind find(::FindFirstFileW((m_path + L"*").c_str(), &fd));
    if (!find) return names;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) names.push_back(fd.cFileName);
    } while (::FindNextFileW(find.get(), &fd));
    return names;
}

std::string Narrow(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

std::string ChangedInSection(const std::string& image, const SectionChange& change, unsigned char mask) {
    const FileRange section = SectionInFile(image, change.section);
    if (section.size == 0) return {};
    const size_t at = change.text ? FindInFile(image, section, change.text) : section.offset + section.size / 2;
    if (at == std::string::npos || at + 1 >= image.size()) return {};
    std::string changed = image;
    changed[at + 1] = static_cast<char>(changed[at + 1] ^ mask);
    return changed;
}

}  // namespace vwtest
