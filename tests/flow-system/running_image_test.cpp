// The comparison of a program file with its image in memory, on an image that the
// loader really relocated: Wine maps every image at its preferred base, so the
// library relocated.dll is loaded after that address has been taken. The genuine
// file is that image; a copy changed in its code, an import's name, its resource
// or its data is not, nor is the genuine file at another base.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Utility/Handles.h"
#include "files.h"
#include "system/StartedFiles.h"

namespace {

const IMAGE_NT_HEADERS* NtHeaders(const void* image) {
    const auto* bytes = static_cast<const BYTE*>(image);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes +
                                                     reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes)->e_lfanew);
}

// The library, loaded somewhere other than its preferred base, for the whole test.
class RelocatedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = vwtest::ReadBytes(vwtest::OwnFolder() + L"relocated.dll");
        ASSERT_FALSE(m_file.empty());
        const IMAGE_OPTIONAL_HEADER& opt = NtHeaders(m_file.data())->OptionalHeader;
        m_preferred = opt.ImageBase;
        // Its place taken first, as another library or an allocation would have it.
        m_taken = ::VirtualAlloc(reinterpret_cast<void*>(m_preferred), opt.SizeOfImage, MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_EQ(m_taken, reinterpret_cast<void*>(m_preferred));
        m_module = ::LoadLibraryW((vwtest::OwnFolder() + L"relocated.dll").c_str());
        ASSERT_TRUE(m_module);
        m_base = reinterpret_cast<ULONG_PTR>(m_module);
        ASSERT_NE(m_base, m_preferred) << "the library was not relocated";
        m_size = NtHeaders(m_module)->OptionalHeader.SizeOfImage;
    }
    void TearDown() override {
        if (m_module) ::FreeLibrary(m_module);
        if (m_taken) ::VirtualFree(m_taken, 0, MEM_RELEASE);
    }

    // Whether `bytes`, as a file, is the loaded library at `base`.
    bool IsImageOf(const std::string& bytes, ULONGLONG base) const {
        vwtest::TempFolder folder(L"relocated copy");
        EXPECT_TRUE(vwtest::WriteBytes(folder / L"relocated.dll", bytes));
        tarn::unique_hfile file(::CreateFileW((folder / L"relocated.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(file);
        return file && started::IsImageOfFile(file.get(), reinterpret_cast<const BYTE*>(m_module), m_size, base);
    }

    std::string m_file;
    ULONGLONG m_preferred = 0, m_base = 0;
    void* m_taken = nullptr;
    HMODULE m_module = nullptr;
    DWORD m_size = 0;
};

TEST_F(RelocatedLibrary, IsTheGenuineFileAtItsBaseOnly) {
    // The loader applied the relocations: an address in its data points into the image where it is.
    const auto* pointers = reinterpret_cast<char* const*>(::GetProcAddress(m_module, "g_pointers"));
    ASSERT_TRUE(pointers);
    EXPECT_EQ(reinterpret_cast<const char*>(::GetProcAddress(m_module, "g_text")), pointers[0]);

    EXPECT_TRUE(IsImageOf(m_file, m_base));
    EXPECT_FALSE(IsImageOf(m_file, m_base + 0x10000));
    EXPECT_FALSE(IsImageOf(m_file, m_preferred));
}

// One byte changed in each kind of section: code, and the writable ones the
// loader fills or the program changes (imports, resources, data).
TEST_F(RelocatedLibrary, ChangedCopiesAreNot) {
    const vwtest::SectionChange changes[] = {
        {"a byte of the code", ".text", nullptr},
        {"an import's name", ".idata", "GetTickCount"},
        {"a byte of the resource", ".rsrc", "resource of the relocated library"},
        {"a byte of the data", ".data", "data of the relocated library"},
    };
    for (const vwtest::SectionChange& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string changed = vwtest::ChangedInSection(m_file, c, 0x20);  // the second letter's case
        ASSERT_FALSE(changed.empty());
        EXPECT_FALSE(IsImageOf(changed, m_base));
    }
}

}  // namespace
