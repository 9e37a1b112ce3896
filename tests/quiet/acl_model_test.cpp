// The access-list model that the simulated PC's SetupAPI installs in this program:
// an object keeps the list it was made with, and only that object has it, however
// Wine names its volume from one moment to the next and whoever removed the object
// that had its identity before.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "access_lists.h"
#include "disc_fixture.h"
#include "files.h"
#include "system/AdministratorsFolder.h"

namespace {

// Users may change everything in it: refused wherever it is.
const wchar_t kUsersChange[] = L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;BU)";
const wchar_t kAdministrators[] = L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

std::wstring ProgramFilesFolder(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    const std::wstring tests = std::wstring(folder) + L"\\VanticWizard tests";
    ::CreateDirectoryW(tests.c_str(), nullptr);
    return tests + L"\\" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
}

ULONGLONG IndexOf(const std::wstring& path) {
    tarn::unique_hfile h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !::GetFileInformationByHandle(h.get(), &info)) return 0;
    return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Wine's view of the drives (which letter a folder lies on, and so the volume
// serial it reports) is read again at most once a wall-clock second: waits for a
// second to begin, so that what follows happens inside it.
void AtTheStartOfASecond() {
    auto second = [] {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        return ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000000;
    };
    const ULONGLONG start = second();
    while (second() == start) ::Sleep(5);
}

// The kernel gives a removed folder's identity to the next folder made; when that
// folder is made while this program still sees the removed folder as a drive
// (the ejected disc), Wine reports another volume for it (0 for a drive that is
// gone) than it does a second later. The folder keeps its list throughout.
TEST(AccessListModel, AFolderMadeRightAfterTheDiscIsEjectedKeepsItsList) {
    int reused = 0;
    for (int round = 0; round < 2; ++round) {
        auto disc = std::make_unique<simdisc::Disc>(false, false, 0);
        const ULONGLONG discIndex = IndexOf(disc->Folder());
        AtTheStartOfASecond();
        EXPECT_NE(0u, IndexOf(disc->Root()));  // the drive seen at this second
        disc.reset();                          // ejected, its folder removed
        vwtest::AdministratorsFolder folder(L"acl-after-disc");
        ASSERT_TRUE(folder.Made());
        const std::wstring parent = folder.Path().substr(0, folder.Path().size() - 7);
        reused += IndexOf(parent) == discIndex || IndexOf(folder.Path()) == discIndex;
        EXPECT_TRUE(admins::IsTrustedPath(folder.Path())) << "round " << round << ", at once";
        ::Sleep(1100);  // Wine has looked at the drives again
        EXPECT_TRUE(admins::IsTrustedPath(folder.Path())) << "round " << round << ", a second later";
        EXPECT_TRUE(vwtest::HasProtectedAccessList(folder.Path()));
    }
    std::printf("[ NOTE     ] the disc's identity went to the new folders in %d of 2 rounds\n", reused);
}

// A folder made in %ProgramFiles% without a list of its own is the administrators',
// also when it is made with the identity of the disc just ejected.
TEST(AccessListModel, AProgramFilesFolderMadeRightAfterTheDiscIsEjectedIsTheAdministrators) {
    for (int round = 0; round < 3; ++round) {
        auto disc = std::make_unique<simdisc::Disc>(false, false, 0);
        AtTheStartOfASecond();
        EXPECT_NE(0u, IndexOf(disc->Root()));
        disc.reset();
        const std::wstring path = ProgramFilesFolder(L"acl-after-disc");
        vwtest::RemoveTree(path);
        ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
        EXPECT_TRUE(admins::IsTrustedPath(path)) << "round " << round;
        vwtest::RemoveTree(path);
    }
}

using RemoveFn = BOOL(WINAPI*)(LPCWSTR);
using MakeFolderFn = BOOL(WINAPI*)(LPCWSTR, LPSECURITY_ATTRIBUTES);
template <typename F>
F System(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

// What another program (or Wine itself) removes and makes never passes through
// this program's model: a folder made with the identity of a removed one has its
// own list, not the removed one's.
TEST(AccessListModel, AnIdentityFreedBehindTheModelsBackComesWithoutTheOldList) {
    const std::wstring old = ProgramFilesFolder(L"acl-old"), made = ProgramFilesFolder(L"acl-new");
    vwtest::RemoveTree(old);
    vwtest::RemoveTree(made);
    ASSERT_TRUE(vwtest::MakeFolderWithSddl(old, kUsersChange));
    ASSERT_FALSE(admins::IsTrustedPath(old)) << "the users' list is kept";
    const ULONGLONG index = IndexOf(old);
    ASSERT_TRUE(System<RemoveFn>("RemoveDirectoryW")(old.c_str()));
    ASSERT_TRUE(System<MakeFolderFn>("CreateDirectoryW")(made.c_str(), nullptr));
    if (IndexOf(made) != index) std::printf("[ NOTE     ] the removed folder's identity went elsewhere\n");
    EXPECT_TRUE(admins::IsTrustedPath(made)) << "in %ProgramFiles%, made with no list of its own";
    vwtest::RemoveTree(made);
}

// A removal that fails, or that removes one name of a file with several, leaves
// the object and its list.
TEST(AccessListModel, WhatARemovalLeavesKeepsItsList) {
    vwtest::AdministratorsFolder folder(L"acl-removal");
    ASSERT_TRUE(folder.Made());
    const std::wstring inner = folder / L"inner";
    ASSERT_TRUE(vwtest::MakeFolderWithSddl(inner, kAdministrators));
    ASSERT_TRUE(vwtest::WriteBytes(inner + L"\\file.txt", "x"));
    EXPECT_FALSE(::RemoveDirectoryW(inner.c_str())) << "not empty";
    EXPECT_TRUE(admins::IsTrustedPath(inner)) << "after a removal that failed";

    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    ASSERT_TRUE(
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministrators, SDDL_REVISION_1, sd.put(), nullptr));
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
    const std::wstring file = folder / L"kept.txt", link = folder / L"link.txt";
    tarn::unique_hfile made(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(made);
    made.reset();
    ASSERT_TRUE(::CreateHardLinkW(link.c_str(), file.c_str(), nullptr));
    ASSERT_TRUE(::DeleteFileW(link.c_str()));
    EXPECT_TRUE(admins::IsTrustedPath(file)) << "after one of its two names was removed";
}

// A prefix keeps the lists of objects made before the records named their path
// (then keyed by the volume serial and the index): such an object keeps its list.
TEST(AccessListModel, AListRecordedBeforeRecordsNamedTheirPathIsStillTheObjects) {
    vwtest::TempFolder temp(L"acl-older-record");
    const std::wstring path = temp / L"made";
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
    ASSERT_FALSE(admins::IsTrustedPath(path)) << "made with no list: the user's";
    tarn::unique_hfile h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(h && ::GetFileInformationByHandle(h.get(), &info));
    wchar_t name[40];
    swprintf(name, 40, L"%08lX-%08lX%08lX", static_cast<unsigned long>(info.dwVolumeSerialNumber),
             static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    ULONG size = 0;
    ASSERT_TRUE(
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministrators, SDDL_REVISION_1, sd.put(), &size));
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VanticAccessLists", name, REG_BINARY, sd.get(), size));
    EXPECT_TRUE(admins::IsTrustedPath(path));
    EXPECT_TRUE(admins::IsTrustedPath(path)) << "read again";
    vwtest::RemoveTree(path);
    DWORD left = 0;
    EXPECT_NE(ERROR_SUCCESS, ::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VanticAccessLists", name, RRF_RT_REG_BINARY,
                                            nullptr, nullptr, &left))
        << "the record is not left behind";
}

// A renamed folder keeps its list, and what is in it keeps its own.
TEST(AccessListModel, ARenamedFolderKeepsItsListAndItsContentsTheirs) {
    vwtest::TempFolder temp(L"acl-rename");
    const std::wstring before = temp / L"before", after = temp / L"after";
    ASSERT_TRUE(vwtest::MakeFolderWithSddl(before, kAdministrators));
    ASSERT_TRUE(vwtest::MakeFolderWithSddl(before + L"\\inner", kUsersChange));
    ASSERT_TRUE(::MoveFileW(before.c_str(), after.c_str()));
    EXPECT_TRUE(admins::IsTrustedPath(after));
    EXPECT_FALSE(admins::IsTrustedPath(after + L"\\inner")) << "the users' list of the folder inside";
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), vwtest::RightsOf(after + L"\\inner", WinBuiltinUsersSid));
}

}  // namespace
