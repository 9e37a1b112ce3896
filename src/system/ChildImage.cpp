#include "system/ChildImage.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>

#include "Utility/SystemDlls.h"

namespace install {

namespace {

// The image sizes this reads: far beyond any setup's program, far below what a
// 32-bit wizard can hold twice.
constexpr ULONGLONG kMaxImageSize = 256ull * 1024 * 1024;
constexpr DWORD kPage = 4096;
// Where a program file's section table may end at the latest, as read here.
constexpr DWORD kHeaderBytes = 64 * 1024;

using QueryFn = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
using ReadMemory64Fn = LONG(NTAPI*)(HANDLE, ULONGLONG, PVOID, ULONGLONG, PULONGLONG);

// PROCESS_BASIC_INFORMATION of a 64-bit process, as a 32-bit process is given it.
struct BasicInformation64 {
    ULONGLONG exitStatus, peb, affinityMask, basePriority, processId, parentProcessId;
};

// Reads `size` bytes of the process at `address`.
class Memory {
public:
    explicit Memory(HANDLE process) : m_process(process) {
#if !defined(_WIN64)
        // A 32-bit wizard on 64-bit Windows reads a 64-bit process only through
        // the 64-bit functions of its ntdll.
        using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
        const auto isWow64 = util::SystemFunction<IsWow64Fn>(L"kernel32.dll", "IsWow64Process");
        BOOL self = FALSE, child = FALSE;
        if (isWow64 && isWow64(::GetCurrentProcess(), &self) && self && isWow64(process, &child) && !child) {
            m_query64 = util::SystemFunction<QueryFn>(L"ntdll.dll", "NtWow64QueryInformationProcess64");
            m_read64 = util::SystemFunction<ReadMemory64Fn>(L"ntdll.dll", "NtWow64ReadVirtualMemory64");
            m_wide = true;
        }
#endif
    }

    // The address of the process's environment block and where in it the image's base is.
    bool Peb(ULONGLONG* peb, ULONGLONG* imageBaseAt) const {
        if (m_wide) {
            BasicInformation64 info{};
            if (!m_query64 || m_query64(m_process, 0, &info, sizeof(info), nullptr) < 0) return false;
            *peb = info.peb;
            *imageBaseAt = info.peb + 0x10;  // ImageBaseAddress of a 64-bit PEB
            return info.peb != 0;
        }
        const auto query = util::SystemFunction<QueryFn>(L"ntdll.dll", "NtQueryInformationProcess");
        PROCESS_BASIC_INFORMATION info{};
        if (!query || query(m_process, ProcessBasicInformation, &info, sizeof(info), nullptr) < 0) return false;
        *peb = reinterpret_cast<ULONG_PTR>(info.PebBaseAddress);
        // After two bytes, a byte and a byte of flags, and the Mutant handle, each aligned to a pointer.
        *imageBaseAt = *peb + 2 * sizeof(void*);
        return *peb != 0;
    }

    bool PointerAt(ULONGLONG address, ULONGLONG* value) const {
        if (m_wide) return Read(address, value, 8);
        ULONG_PTR v = 0;
        if (!Read(address, &v, sizeof(v))) return false;
        *value = v;
        return true;
    }

    bool Read(ULONGLONG address, void* to, size_t size) const {
        if (m_wide) {
            ULONGLONG got = 0;
            return m_read64 && m_read64(m_process, address, to, size, &got) >= 0 && got == size;
        }
        if (address > static_cast<ULONG_PTR>(-1) - size) return false;
        SIZE_T got = 0;
        return ::ReadProcessMemory(m_process, reinterpret_cast<const void*>(static_cast<ULONG_PTR>(address)), to, size,
                                   &got) &&
               got == size;
    }

private:
    HANDLE m_process;
    bool m_wide = false;
    QueryFn m_query64 = nullptr;
    ReadMemory64Fn m_read64 = nullptr;
};

template <typename T>
bool At(const std::vector<BYTE>& bytes, ULONGLONG offset, T* value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    memcpy(value, bytes.data() + offset, sizeof(T));
    return true;
}

// SizeOfImage from the headers at the start of `headers`; 0 when they are not a program's.
DWORD ImageSize(const std::vector<BYTE>& headers) {
    WORD mz = 0, magic = 0;
    LONG ntAt = 0;
    DWORD signature = 0, size = 0;
    if (!At(headers, 0, &mz) || mz != IMAGE_DOS_SIGNATURE ||
        !At(headers, offsetof(IMAGE_DOS_HEADER, e_lfanew), &ntAt) || ntAt < 0 || !At(headers, ntAt, &signature) ||
        signature != IMAGE_NT_SIGNATURE)
        return 0;
    const ULONGLONG optional = static_cast<ULONGLONG>(ntAt) + 4 + sizeof(IMAGE_FILE_HEADER);
    if (!At(headers, optional, &magic) ||
        (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC))
        return 0;
    // SizeOfImage lies at the same place in both forms of the optional header.
    if (!At(headers, optional + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage), &size)) return 0;
    return size;
}

bool ReadAt(HANDLE file, ULONGLONG offset, BYTE* to, size_t size) {
    for (size_t done = 0; done < size;) {
        OVERLAPPED from{};
        from.Offset = static_cast<DWORD>(offset + done);
        from.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
        DWORD got = 0;
        if (!::ReadFile(file, to + done, want, &got, &from) || got == 0) return false;
        done += got;
    }
    return true;
}

// The part of the program file that the loader maps: from its start to the end
// of its last section's raw data. A setup carries its payload after that (often
// hundreds of megabytes), and the signature: neither is part of the image, so
// neither is read. False when the headers are not a program's, or that part is
// larger than any image this reads.
bool ReadProgramPart(HANDLE file, std::vector<BYTE>* bytes) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return false;
    const ULONGLONG size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    std::vector<BYTE> headers(static_cast<size_t>(std::min<ULONGLONG>(size, kHeaderBytes)));
    if (!ReadAt(file, 0, headers.data(), headers.size())) return false;
    LONG ntAt = 0;
    WORD sections = 0, optionalSize = 0;
    if (!At(headers, offsetof(IMAGE_DOS_HEADER, e_lfanew), &ntAt) || ntAt < 0) return false;
    const ULONGLONG fileHeader = static_cast<ULONGLONG>(ntAt) + 4;
    if (!At(headers, fileHeader + offsetof(IMAGE_FILE_HEADER, NumberOfSections), &sections) ||
        !At(headers, fileHeader + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader), &optionalSize))
        return false;
    ULONGLONG end = headers.size();
    const ULONGLONG table = fileHeader + sizeof(IMAGE_FILE_HEADER) + optionalSize;
    for (WORD i = 0; i < sections; ++i) {
        IMAGE_SECTION_HEADER s{};
        if (!At(headers, table + static_cast<ULONGLONG>(i) * sizeof(IMAGE_SECTION_HEADER), &s)) return false;
        end = std::max<ULONGLONG>(end, static_cast<ULONGLONG>(s.PointerToRawData) + s.SizeOfRawData);
    }
    end = std::min(end, size);
    if (end > kMaxImageSize) return false;
    bytes->assign(static_cast<size_t>(end), 0);
    return ReadAt(file, 0, bytes->data(), bytes->size());
}

// The file laid out at `base` is the image: the headers (but the base the loader
// writes into them) and every section that the program cannot write.
bool MatchesFile(const std::vector<BYTE>& file, const std::vector<BYTE>& image, ULONGLONG base) {
    LONG ntAt = 0;
    WORD sections = 0, optionalSize = 0, magic = 0;
    DWORD headerSize = 0;
    if (!At(file, offsetof(IMAGE_DOS_HEADER, e_lfanew), &ntAt) || ntAt < 0) return false;
    const ULONGLONG fileHeader = static_cast<ULONGLONG>(ntAt) + 4, optional = fileHeader + sizeof(IMAGE_FILE_HEADER);
    if (!At(file, fileHeader + offsetof(IMAGE_FILE_HEADER, NumberOfSections), &sections) ||
        !At(file, fileHeader + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader), &optionalSize) ||
        !At(file, optional, &magic) ||
        !At(file, optional + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders), &headerSize))
        return false;
    const bool wide = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    const ULONGLONG baseAt =
        optional + (wide ? offsetof(IMAGE_OPTIONAL_HEADER64, ImageBase) : offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase));
    ULONGLONG preferred = 0;
    if (wide) {
        if (!At(file, baseAt, &preferred)) return false;
    } else {
        DWORD b = 0;
        if (!At(file, baseAt, &b)) return false;
        preferred = b;
    }
    // Not yet relocated, a process that has run nothing is laid out at its preferred base only.
    if (preferred != base || headerSize > file.size() || headerSize > image.size()) return false;
    std::vector<BYTE> headers(file.begin(), file.begin() + headerSize);
    if (memcmp(headers.data(), image.data(), headerSize) != 0) return false;
    const ULONGLONG table = optional + optionalSize;
    for (WORD i = 0; i < sections; ++i) {
        IMAGE_SECTION_HEADER s{};
        if (!At(file, table + i * sizeof(IMAGE_SECTION_HEADER), &s)) return false;
        if ((s.Characteristics & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_CNT_UNINITIALIZED_DATA)) || s.SizeOfRawData == 0)
            continue;
        const ULONGLONG length =
            s.Misc.VirtualSize ? std::min<DWORD>(s.Misc.VirtualSize, s.SizeOfRawData) : s.SizeOfRawData;
        if (static_cast<ULONGLONG>(s.PointerToRawData) + length > file.size() ||
            static_cast<ULONGLONG>(s.VirtualAddress) + length > image.size() ||
            memcmp(file.data() + s.PointerToRawData, image.data() + s.VirtualAddress, static_cast<size_t>(length)) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool ReadProcessImage(HANDLE process, ULONGLONG* base, std::vector<BYTE>* image) {
    const Memory memory(process);
    ULONGLONG peb = 0, imageBaseAt = 0;
    if (!memory.Peb(&peb, &imageBaseAt) || !memory.PointerAt(imageBaseAt, base) || *base == 0) return false;
    std::vector<BYTE> headers(kPage);
    if (!memory.Read(*base, headers.data(), headers.size())) return false;
    const DWORD size = ImageSize(headers);
    if (size < kPage || size > kMaxImageSize) return false;
    image->assign(size, 0);
    memcpy(image->data(), headers.data(), kPage);
    // Every page of a mapped image can be read before it runs; one that cannot
    // leaves nothing to compare.
    for (ULONGLONG at = kPage; at < size;) {
        const size_t chunk = static_cast<size_t>(std::min<ULONGLONG>(size - at, 64 * 1024));
        if (!memory.Read(*base + at, image->data() + at, chunk)) {
            for (ULONGLONG page = at; page < at + chunk; page += kPage)
                if (!memory.Read(*base + page, image->data() + page,
                                 static_cast<size_t>(std::min<ULONGLONG>(kPage, at + chunk - page))))
                    return false;
        }
        at += chunk;
    }
    return true;
}

bool RunsFile(HANDLE process, HANDLE file) {
    ULONGLONG base = 0;
    std::vector<BYTE> image, bytes;
    return ReadProcessImage(process, &base, &image) && ReadProgramPart(file, &bytes) && MatchesFile(bytes, image, base);
}

}  // namespace install
