#include "system/ChildImage.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>

#include "Utility/SystemDlls.h"
#include "system/PeImage.h"

namespace install {

namespace {

// The image sizes this reads: those the comparison takes.
constexpr ULONGLONG kMaxImageSize = pe::kMaxImageSize;
constexpr DWORD kPage = 4096;
// Where a program file's section table may end at the latest, as read here.
constexpr DWORD kHeaderBytes = 64 * 1024;

using QueryFn = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
// The information class that gives a 32-bit process's own environment block on 64-bit Windows.
constexpr ULONG kProcessWow64Information = 26;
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
        if (isWow64 && isWow64(::GetCurrentProcess(), &self) && self && isWow64(process, &child)) {
            if (!child) {
                m_query64 = util::SystemFunction<QueryFn>(L"ntdll.dll", "NtWow64QueryInformationProcess64");
                m_read64 = util::SystemFunction<ReadMemory64Fn>(L"ntdll.dll", "NtWow64ReadVirtualMemory64");
                m_wide = true;
            } else {
                m_bothWow64 = true;
            }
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
        if (!query) return false;
        ULONG_PTR peb32 = 0;
        if (m_bothWow64 && query(m_process, kProcessWow64Information, &peb32, sizeof(peb32), nullptr) >= 0 && peb32) {
            // A 32-bit process of a 32-bit wizard on 64-bit Windows: its 32-bit block, as Windows names it.
            *peb = peb32;
            *imageBaseAt = peb32 + 8;
            return true;
        }
        PROCESS_BASIC_INFORMATION info{};
        if (query(m_process, ProcessBasicInformation, &info, sizeof(info), nullptr) < 0) return false;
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
    bool m_wide = false;       // a 64-bit process read by a 32-bit wizard
    bool m_bothWow64 = false;  // a 32-bit process read by a 32-bit wizard, both on 64-bit Windows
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
    // Whole sectors, as a loader that maps sectors reads them.
    end = std::min((end + 511) / 512 * 512, size);
    if (end > kMaxImageSize) return false;
    bytes->assign(static_cast<size_t>(end), 0);
    return ReadAt(file, 0, bytes->data(), bytes->size());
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
    return ReadProcessImage(process, &base, &image) && ReadProgramPart(file, &bytes) &&
           pe::Compare(bytes.data(), bytes.size(), image.data(), image.size(), base) == pe::Verdict::Same;
}

}  // namespace install
