// Test program of the inventory. With "--child=<scenario>" it plays one run of the
// wizard's inventory in a fresh process (the log object lives once per process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <string>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include "GpuLib/KGL_GpuDevice.h"
#include "child_process.h"
#include "imports.h"

namespace {

// One check as the wizard makes it: a fresh inventory, Enumerate, the count.
void EnumerateOnce() {
    IGpuDevice* devices = new IGpuDevice;
    const bool found = devices->Enumerate();
    std::printf("found=%d count=%u\n", found ? 1 : 0, devices->GetCount());
    delete devices;
}

// Wine keeps no access lists: every folder there reports its owner and full
// control for it. This stands in for Windows' answer for folders.
std::wstring g_folderSddl;
using GetSecurityInfoFn = decltype(&::GetSecurityInfo);
GetSecurityInfoFn g_getSecurityInfo = nullptr;
DWORD WINAPI FolderSecurity(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                            PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* sd) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (type != SE_FILE_OBJECT || !::GetFileInformationByHandle(object, &file) ||
        !(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return g_getSecurityInfo(object, type, info, owner, group, dacl, sacl, sd);
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(g_folderSddl.c_str(), SDDL_REVISION_1, &made, nullptr))
        return ::GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    if (owner) ::GetSecurityDescriptorOwner(made, owner, &defaulted);
    if (group) ::GetSecurityDescriptorGroup(made, group, &defaulted);
    if (dacl) ::GetSecurityDescriptorDacl(made, &present, dacl, &defaulted);
    if (sacl) *sacl = nullptr;
    *sd = made;
    return ERROR_SUCCESS;
}

int RunScenario(const std::string& scenario) {
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string folderIs = "enumerate-folder-is:";  // the log folder's security, as SDDL
    if (scenario.compare(0, folderIs.size(), folderIs) == 0) {
        g_folderSddl.assign(scenario.begin() + folderIs.size(), scenario.end());
        g_getSecurityInfo = reinterpret_cast<GetSecurityInfoFn>(
            vwtest::ReplaceImport("advapi32.dll", "GetSecurityInfo", reinterpret_cast<void*>(&FolderSecurity)));
        if (!g_getSecurityInfo) return 3;
        EnumerateOnce();
    } else if (scenario == "enumerate") {
        EnumerateOnce();
    } else if (scenario == "enumerate-twice") {
        EnumerateOnce();
        EnumerateOnce();
    } else if (scenario == "enumerate-held") {  // the wizard's first show, its one check of step 1
        HoldGpuLog();
        EnumerateOnce();
        ReleaseGpuLog();
    } else if (scenario == "enumerate-twice-held") {  // as the wizard's first show: the log waits for the paint
        HoldGpuLog();
        EnumerateOnce();
        EnumerateOnce();
        wchar_t folder[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
        const DWORD held = GetFileAttributesW((std::wstring(folder) + L"\\Kestova GPU Profile").c_str());
        std::printf("log folder while held: %s\n", held == INVALID_FILE_ATTRIBUTES ? "none" : "made");
        ReleaseGpuLog();
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* scenario = vwtest::ChildScenario(argc, argv)) return RunScenario(scenario);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
