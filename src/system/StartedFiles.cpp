#include "system/StartedFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Utility/Files.h"
#include "Utility/SystemDlls.h"
#include "system/OpenFilePath.h"

namespace started {

namespace {

std::unique_ptr<HeldFolder> g_held;

bool SameName(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

bool ReadAt(HANDLE file, ULONGLONG offset, void* to, DWORD size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ::ReadFile(file, to, size, &got, &at) && got == size;
}

}  // namespace

HeldFolder::HeldFolder(const std::wstring& folder, const std::wstring& program) : m_folder(folder) {
    WIN32_FIND_DATAW fd;
    const tarn::unique_hfind find(::FindFirstFileW((folder + L"*").c_str(), &fd));
    if (!find) return;
    bool ok = true;
    ULONGLONG total = 0;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (m_files.size() >= kMaxFiles) {
            ok = false;
            break;
        }
        HeldFile file;
        file.name = fd.cFileName;
        file.program = SameName(file.name, program);
        // Read sharing only: nobody writes, renames or deletes it while it is held.
        file.handle.reset(::CreateFileW((folder + file.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!file.handle || !::GetFileInformationByHandle(file.handle.get(), &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
            info.nNumberOfLinks != 1) {
            ok = false;  // a link, or a file with other names that someone else may hold
            break;
        }
        total += (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (total > kMaxBytes) {
            ok = false;
            break;
        }
        m_files.push_back(std::move(file));
    } while (::FindNextFileW(find.get(), &fd));
    m_complete = ok && Program() != nullptr;
}

const HeldFile* HeldFolder::Program() const {
    for (const HeldFile& f : m_files)
        if (f.program) return &f;
    return nullptr;
}

bool IsRunningImage(HANDLE file) {
    const auto* base = reinterpret_cast<const BYTE*>(::GetModuleHandleW(nullptr));
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const DWORD imageSize = nt->OptionalHeader.SizeOfImage, headerSize = nt->OptionalHeader.SizeOfHeaders;
    // The file laid out as the loader lays it out, read-only parts only.
    std::unique_ptr<BYTE[]> image(new BYTE[imageSize]());
    if (headerSize > imageSize || !ReadAt(file, 0, image.get(), headerSize)) return false;
    auto* fileNt = reinterpret_cast<IMAGE_NT_HEADERS*>(image.get() + (reinterpret_cast<const BYTE*>(nt) - base));
    // The loader writes where it put the image into the headers.
    fileNt->OptionalHeader.ImageBase = nt->OptionalHeader.ImageBase;
    if (memcmp(image.get(), base, headerSize) != 0) return false;
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    const WORD count = nt->FileHeader.NumberOfSections;
    auto readOnly = [&](const IMAGE_SECTION_HEADER& s) {
        return !(s.Characteristics & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_CNT_UNINITIALIZED_DATA)) && s.SizeOfRawData > 0;
    };
    auto length = [](const IMAGE_SECTION_HEADER& s) {
        return s.Misc.VirtualSize ? std::min<DWORD>(s.Misc.VirtualSize, s.SizeOfRawData) : s.SizeOfRawData;
    };
    for (WORD i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        if (!readOnly(s)) continue;
        if (s.VirtualAddress + length(s) > imageSize ||
            !ReadAt(file, s.PointerToRawData, image.get() + s.VirtualAddress, length(s)))
            return false;
    }
    // The relocations the loader applied, applied to the file's bytes too.
    const IMAGE_DATA_DIRECTORY& relocs = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    const ULONGLONG fileBase = [&] {
        IMAGE_NT_HEADERS original{};
        ReadAt(file, reinterpret_cast<const BYTE*>(nt) - base, &original, sizeof(original));
        return static_cast<ULONGLONG>(original.OptionalHeader.ImageBase);
    }();
    const ULONGLONG delta = reinterpret_cast<ULONGLONG>(base) - fileBase;
    if (delta != 0 && relocs.VirtualAddress && relocs.Size) {
        for (DWORD at = 0; at + sizeof(IMAGE_BASE_RELOCATION) <= relocs.Size;) {
            const auto* block =
                reinterpret_cast<const IMAGE_BASE_RELOCATION*>(image.get() + relocs.VirtualAddress + at);
            if (block->SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION)) break;
            const auto* entry = reinterpret_cast<const WORD*>(block + 1);
            const size_t n = (block->SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / sizeof(WORD);
            for (size_t k = 0; k < n; ++k) {
                const DWORD rva = block->VirtualAddress + (entry[k] & 0xFFF);
                const int type = entry[k] >> 12;
                if (type == IMAGE_REL_BASED_DIR64 && rva + 8 <= imageSize) {
                    ULONGLONG v;
                    memcpy(&v, image.get() + rva, 8);
                    v += delta;
                    memcpy(image.get() + rva, &v, 8);
                } else if (type == IMAGE_REL_BASED_HIGHLOW && rva + 4 <= imageSize) {
                    DWORD v;
                    memcpy(&v, image.get() + rva, 4);
                    v += static_cast<DWORD>(delta);
                    memcpy(image.get() + rva, &v, 4);
                }
            }
            at += block->SizeOfBlock;
        }
    }
    for (WORD i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        if (readOnly(s) && memcmp(image.get() + s.VirtualAddress, base + s.VirtualAddress, length(s)) != 0)
            return false;
    }
    return true;
}

bool HoldFolder(const std::wstring& folder, const std::wstring& program) {
    g_held.reset(new (std::nothrow) HeldFolder(folder, program));
    if (g_held && !g_held->Complete()) g_held.reset();
    return g_held != nullptr;
}

bool HoldProgramFolder() {
    const std::wstring exe = util::ExeName();
    const size_t slash = exe.find_last_of(L'\\');
    if (slash == std::wstring::npos) return false;
    if (!HoldFolder(exe.substr(0, slash + 1), exe.substr(slash + 1))) return false;
    // Someone may have put another file in its place between the start and now.
    if (!IsRunningImage(g_held->Program()->handle.get())) g_held.reset();
    return g_held != nullptr;
}

void Release() { g_held.reset(); }

std::wstring PathOfOpenFile(HANDLE file) {
    using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    if (const auto finalPath = util::SystemFunction<FinalPathFn>(L"kernel32.dll", "GetFinalPathNameByHandleW")) {
        std::vector<wchar_t> name(MAX_PATH);
        for (int tries = 0; tries < 3; ++tries) {
            const DWORD n =
                finalPath(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (n == 0) return std::wstring();
            if (n < name.size()) return PathFromFinalName(std::wstring(name.data(), n));
            name.resize(n + 1);
        }
        return std::wstring();
    }
    // The name of a view of the file, as a device name, and the drives' devices.
    using MappedNameFn = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);
    const auto mappedName = util::SystemFunction<MappedNameFn>(L"psapi.dll", "GetMappedFileNameW");
    if (!mappedName) return std::wstring();
    const tarn::unique_handle mapping(::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return std::wstring();
    void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 1);
    if (!view) return std::wstring();
    wchar_t name[MAX_PATH * 2] = {};
    const DWORD n = mappedName(::GetCurrentProcess(), view, name, MAX_PATH * 2);
    ::UnmapViewOfFile(view);
    if (n == 0 || n >= MAX_PATH * 2) return std::wstring();
    std::vector<DriveDevice> drives;
    wchar_t letters[26 * 4 + 1] = {};
    const DWORD length = ::GetLogicalDriveStringsW(26 * 4, letters);
    for (DWORD i = 0; length > 0 && length <= 26 * 4 && i + 2 < length; i += 4) {
        const wchar_t drive[3] = {letters[i], L':', L'\0'};
        wchar_t device[MAX_PATH] = {};
        if (::QueryDosDeviceW(drive, device, MAX_PATH)) drives.push_back({drive, device});
    }
    return PathFromDeviceName(std::wstring(name, n), drives);
}

std::wstring HeldFilePath(const std::wstring& name) {
    if (!g_held) return std::wstring();
    for (const HeldFile& f : g_held->Files())
        if (SameName(f.name, name)) return PathOfOpenFile(f.handle.get());
    return std::wstring();
}

const HeldFolder* Held() { return g_held.get(); }

}  // namespace started
