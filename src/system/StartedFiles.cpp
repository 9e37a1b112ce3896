#include "system/StartedFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Utility/Files.h"
#include "Utility/SystemDlls.h"
#include "system/OpenFilePath.h"
#include "system/PeImage.h"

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

// The program changes its writable sections (data, uninitialised data) once it
// runs, so the image is compared with them as the loader left them: copied at
// process attach, before any code of the program runs, by a TLS callback (the
// loader calls the image's callbacks before its entry point; ".CRT$XLB" sorts
// this one before those of the C run time). The copy lives outside the image.
struct WritableSections {
    const BYTE* base;
    DWORD sizeOfImage;
    DWORD count;
    struct {
        DWORD address, size;
    } ranges[96];
    const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(this + 1); }  // the sections' bytes, in order
};
const WritableSections* g_writable;

void NTAPI CopyWritableSections(PVOID module, DWORD reason, PVOID) {
    if (reason != DLL_PROCESS_ATTACH || g_writable) return;
    const auto* base = static_cast<const BYTE*>(module);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    const DWORD imageSize = nt->OptionalHeader.SizeOfImage, alignment = nt->OptionalHeader.SectionAlignment;
    WritableSections header{base, imageSize, 0, {}};
    SIZE_T total = 0;
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        if (!(s.Characteristics & IMAGE_SCN_MEM_WRITE)) continue;
        if (header.count == ARRAYSIZE(header.ranges) || s.VirtualAddress > imageSize) return;
        const ULONGLONG size = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
        const DWORD extent = static_cast<DWORD>(
            std::min<ULONGLONG>((size + alignment - 1) & ~ULONGLONG{alignment - 1}, imageSize - s.VirtualAddress));
        header.ranges[header.count++] = {s.VirtualAddress, extent};
        total += extent;
    }
    auto* copy = static_cast<WritableSections*>(
        ::VirtualAlloc(nullptr, sizeof(WritableSections) + total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!copy) return;
    *copy = header;
    BYTE* to = reinterpret_cast<BYTE*>(copy + 1);
    for (DWORD i = 0; i < copy->count; ++i) {
        memcpy(to, base + copy->ranges[i].address, copy->ranges[i].size);
        to += copy->ranges[i].size;
    }
    g_writable = copy;  // written after the copy: the copy holds it as the loader left it
}

__attribute__((used, section(".CRT$XLB"))) PIMAGE_TLS_CALLBACK g_copyWritableSections = CopyWritableSections;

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

bool IsImageOfFile(HANDLE file, const BYTE* image, size_t imageSize, ULONGLONG base) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || info.nFileSizeHigh) return false;
    const DWORD size = info.nFileSizeLow;
    if (size > kMaxBytes) return false;  // no file of a held folder is larger
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size ? size : 1]);
    if (!bytes || !ReadAt(file, 0, bytes.get(), size)) return false;
    return pe::Compare(bytes.get(), size, image, imageSize, base) == pe::Verdict::Same;
}

bool IsRunningImage(HANDLE file) {
    const WritableSections* copy = g_writable;
    if (!copy || copy->base != reinterpret_cast<const BYTE*>(::GetModuleHandleW(nullptr))) return false;
    // The image in memory, its writable sections as they were before any of the program's code ran.
    std::unique_ptr<BYTE[]> view(new (std::nothrow) BYTE[copy->sizeOfImage]);
    if (!view) return false;
    memcpy(view.get(), copy->base, copy->sizeOfImage);
    const BYTE* saved = copy->Bytes();
    for (DWORD i = 0; i < copy->count; ++i) {
        memcpy(view.get() + copy->ranges[i].address, saved, copy->ranges[i].size);
        saved += copy->ranges[i].size;
    }
    return IsImageOfFile(file, view.get(), copy->sizeOfImage, reinterpret_cast<ULONG_PTR>(copy->base));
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
