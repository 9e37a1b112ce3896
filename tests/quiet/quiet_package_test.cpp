// The unattended run as deployment tools use it: the setups from the package
// folder (/source), which must be the administrators' own, and the marks kept
// across runs so that restarting on 3010 and running again ends, and ends with 0
// only once nothing waits for a restart.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access_lists.h"
#include "app/QuietRun.h"
#include "app/RestartMarks.h"
#include "disc_fixture.h"
#include "files.h"
#include "imports.h"
#include "sim_pc.h"
#include "system/AdministratorsFolder.h"

namespace {

using simdisc::Disc;
using simpc::Further;
using simpc::ProfilePc;

const Further kIgpu{true, false, false};
const Further kIgpuOnBoard{true, true, false};

// Anything in %ProgramFiles% is the administrators' (the access-list model gives
// Wine's files there to Administrators); a temp folder is the user's.
std::wstring ProgramFiles() {
    wchar_t folder[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    return folder;
}

const wchar_t kVga[] = L"Drivers\\VGA";
const wchar_t kDriver[] = L"Software\\Vantic_Tandro";

// A deployment package: the program folder's neighbours Drivers\VGA and
// Software\Vantic_Tandro with the setups of the disc, in a folder of the
// administrators' or of the user's.
class Package {
public:
    explicit Package(bool administrators)
        : m_path(administrators
                     ? ProgramFiles() + L"\\VanticWizard tests\\package-" + std::to_wstring(::GetCurrentProcessId())
                     : vwtest::TempDir(L"user-package")) {
        vwtest::RemoveTree(m_path);
        ::CreateDirectoryW((ProgramFiles() + L"\\VanticWizard tests").c_str(), nullptr);
        ::CreateDirectoryW(m_path.c_str(), nullptr);
        for (const wchar_t* folder : {kVga, kDriver}) Place(folder, nullptr);
    }
    ~Package() { vwtest::RemoveTree(m_path); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }
    // The folder (made anew, its parent too) with the access list of `sddl` (null:
    // none given), and the setup in it.
    void Place(const wchar_t* folder, const wchar_t* sddl) const {
        const std::wstring path = *this / folder;
        vwtest::RemoveTree(path);
        const std::wstring parent = path.substr(0, path.rfind(L'\\'));
        ::CreateDirectoryW(parent.c_str(), nullptr);
        if (sddl)
            EXPECT_TRUE(vwtest::MakeFolderWithSddl(path, sddl));
        else
            EXPECT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
        EXPECT_TRUE(
            ::CopyFileW(simdisc::SetupVariant(L"signed").c_str(), (path + L"\\KestovaSetup.exe").c_str(), FALSE));
    }

private:
    std::wstring m_path;
};

// Users may change everything in it.
const wchar_t kUsersChange[] = L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;BU)";

void RemoveMarks() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, marks::kKey); }

// What a restart of Windows does to what the run keeps: the volatile key goes
// (as it goes with the Wine session, which the end-to-end scenarios restart), and
// the firmware applies the switch written for the next start, or (a firmware that
// never applies it) drops it.
void Restart(bool firmwareApplies) {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(marks::kKey) + L"\\SinceStart").c_str());
    const DWORD pending = simpc::FirmwarePending();
    if (pending == ~0u) return;
    if (firmwareApplies) simpc::SetIgpu(pending);
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, simpc::kFirmwareKey, simpc::kIgpuPending);
}

// The hybrid-graphics driver's mark, as its setup writes it.
bool HybridInstalled() {
    wchar_t text[260] = {};
    DWORD size = sizeof(text);
    return ::RegGetValueW(HKEY_LOCAL_MACHINE, simpc::kHybridKey, simpc::kHybridValue, RRF_RT_REG_SZ, nullptr, text,
                          &size) == ERROR_SUCCESS;
}

// The access list of a path as this program reads it, for messages.
std::string Sddl(const std::wstring& path) {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, nullptr, nullptr, sd.put()) != ERROR_SUCCESS)
        return "?";
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return "?";
    const std::string narrow = vwtest::Narrow(text);
    ::LocalFree(text);
    return narrow;
}

std::string Lines(const std::vector<std::wstring>& log) {
    std::string text;
    for (const std::wstring& line : log) text += vwtest::Narrow(line) + "\n";
    return text;
}

bool Contains(const std::vector<std::wstring>& log, const std::wstring& text) {
    for (const std::wstring& line : log)
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

class Deployment : public ::testing::Test {
protected:
    void SetUp() override { RemoveMarks(); }
    void TearDown() override { RemoveMarks(); }
    // One run, its log in a folder of its own made after the PC and the disc (as
    // the other tests of the run make theirs); its lines of the log.
    int Run(std::vector<std::wstring>* lines = nullptr) {
        vwtest::AdministratorsFolder logs(L"quiet-deploy-log");
        EXPECT_TRUE(logs.Made());
        m_options.logPath = logs / L"run.log";
        const int code = quiet::Run(m_options);
        if (lines) *lines = vwtest::ReadLines(m_options.logPath);
        EXPECT_TRUE(vwtest::Exists(m_options.logPath))
            << "no log; its folder is " << (admins::IsTrustedPath(logs.Path()) ? "" : "not ")
            << "the administrators' own: " << Sddl(logs.Path());
        return code;
    }

    quiet::Options m_options;
};

// ---------------------------------------------------------------- setups from the package

enum class Change {
    None,
    UserFolder,
    UsersChangePackage,
    UsersChangeVga,
    UsersChangeVgaSetup,
    HardLinkedSetup,
    NoDriverSetup
};

struct PackageRow {
    const char* name;
    Further further;
    Change change;
    // Expected:
    int code;
    size_t vgaStarts, driverStarts;
    const wchar_t* line;  // in the log; "<package>" stands for the package folder
};

void PrintTo(const PackageRow& row, std::ostream* os) { *os << row.name; }

const PackageRow kPackageRows[] = {
    {"BothSetupsRunFromTheAdministratorsPackage", kIgpu, Change::None, 3010, 1, 1,
     L"Step 3: starting \"<package>\\Drivers\\VGA\\KestovaSetup.exe\" with parameters \"-s\" in \"<package>\""},
    {"APackageInAUsersFolderIsRefused", kIgpu, Change::UserFolder, 1603, 0, 0,
     L"Step 3: \"<package>\" is refused: it is not the administrators' own"},
    {"APackageFolderThatUsersMayChangeIsRefused", kIgpu, Change::UsersChangePackage, 1603, 0, 0,
     L"Step 3: \"<package>\" is refused: it is not the administrators' own"},
    {"AFolderOnTheWayThatUsersMayChangeIsRefused", kIgpu, Change::UsersChangeVga, 1603, 0, 0,
     L"Step 3: \"<package>\\Drivers\\VGA\" is refused"},
    {"ASetupThatUsersMayChangeIsRefused", kIgpu, Change::UsersChangeVgaSetup, 1603, 0, 0,
     L"Step 3: \"<package>\\Drivers\\VGA\\KestovaSetup.exe\" is refused"},
    {"ASetupWithAnotherNameIsRefused", kIgpu, Change::HardLinkedSetup, 1603, 0, 0,
     L"Step 3: \"<package>\\Drivers\\VGA\\KestovaSetup.exe\" is refused"},
    {"AMissingSetup", kIgpuOnBoard, Change::NoDriverSetup, 1603, 0, 0,
     L"Step 4: the package folder \"<package>\" has no \"Software\\Vantic_Tandro\\KestovaSetup.exe\""},
};

class FromPackage : public Deployment, public ::testing::WithParamInterface<PackageRow> {};

TEST_P(FromPackage, TheSetupsRunFromThePackageOnlyWhenItIsTheAdministratorsOwn) {
    const PackageRow& row = GetParam();
    ProfilePc pc("default", row.further);
    ASSERT_TRUE(pc.Imported());
    Disc disc(true, true, 0);  // the disc is in the drive too: with /source it is not used
    Package package(row.change != Change::UserFolder);
    const std::wstring vgaSetup = package / kVga + L"\\KestovaSetup.exe";
    switch (row.change) {
    case Change::UsersChangePackage:
        vwtest::RemoveTree(package.Path());
        ASSERT_TRUE(vwtest::MakeFolderWithSddl(package.Path(), kUsersChange));
        for (const wchar_t* folder : {kVga, kDriver}) package.Place(folder, nullptr);
        break;
    case Change::UsersChangeVga: package.Place(kVga, kUsersChange); break;
    case Change::UsersChangeVgaSetup: {
        ASSERT_TRUE(::DeleteFileW(vgaSetup.c_str()));
        tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
        ASSERT_TRUE(
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kUsersChange, SDDL_REVISION_1, sd.put(), nullptr));
        SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
        {
            tarn::unique_hfile file(
                ::CreateFileW(vgaSetup.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(file);
        }
        ASSERT_TRUE(::CopyFileW(simdisc::SetupVariant(L"signed").c_str(), vgaSetup.c_str(), FALSE));
        break;
    }
    case Change::HardLinkedSetup:
        ASSERT_TRUE(::CreateHardLinkW((package / L"another-name.exe").c_str(), vgaSetup.c_str(), nullptr));
        break;
    case Change::NoDriverSetup: ASSERT_TRUE(::DeleteFileW((package / kDriver + L"\\KestovaSetup.exe").c_str())); break;
    default: break;
    }
    m_options.sourceFolder = package.Path();

    std::vector<std::wstring> log;
    EXPECT_EQ(row.code, Run(&log)) << Lines(log) << "package " << Sddl(package.Path()) << "\nDrivers "
                                   << Sddl(package / L"Drivers");

    ASSERT_EQ(row.vgaStarts, disc.Starts(L"VGA").size());
    ASSERT_EQ(row.driverStarts, disc.Starts(L"Driver").size());
    if (row.vgaStarts) EXPECT_EQ(L"-s\t" + package.Path() + L"\tshow=0", disc.Starts(L"VGA")[0]);
    if (row.driverStarts) EXPECT_EQ(L"\t" + package.Path() + L"\tshow=0", disc.Starts(L"Driver")[0]);
    std::wstring line = row.line;
    for (size_t at; (at = line.find(L"<package>")) != std::wstring::npos;) line.replace(at, 9, package.Path());
    EXPECT_TRUE(Contains(log, line)) << vwtest::Narrow(line) << " not in\n" << Lines(log);
}

INSTANTIATE_TEST_SUITE_P(Packages, FromPackage, ::testing::ValuesIn(kPackageRows),
                         [](const ::testing::TestParamInfo<PackageRow>& info) { return std::string(info.param.name); });

// A share's access list is kept by another computer and names its administrators,
// a removable drive's by whichever PC it was last in: neither is judged here. Wine
// makes no share with access lists: the package's drive is reported as one.
UINT g_driveType = DRIVE_FIXED;
UINT WINAPI ReportedDriveType(LPCWSTR root) {
    return root && (root[0] == L'C' || root[0] == L'c') ? g_driveType : DRIVE_NO_ROOT_DIR;
}

TEST_F(Deployment, APackageOnAShareOrARemovableDriveIsRefused) {
    ProfilePc pc("default", kIgpu);
    ASSERT_TRUE(pc.Imported());
    Disc disc(true, true, 0);
    Package package(true);
    m_options.sourceFolder = package.Path();
    vwtest::ScopedImport driveType("kernel32.dll", "GetDriveTypeW", reinterpret_cast<void*>(&ReportedDriveType));
    ASSERT_TRUE(driveType.Replaced());
    for (const UINT type : {DRIVE_REMOTE, DRIVE_REMOVABLE}) {
        SCOPED_TRACE(type == DRIVE_REMOTE ? "a share" : "a removable drive");
        g_driveType = type;
        std::vector<std::wstring> log;
        EXPECT_EQ(quiet::kFailed, Run(&log)) << Lines(log);
        EXPECT_TRUE(Contains(log, L"Step 3: \"" + package.Path() + L"\" is refused: it is not on a fixed drive"))
            << Lines(log);
        EXPECT_TRUE(disc.Starts(L"VGA").empty());
    }
    g_driveType = DRIVE_FIXED;  // the control: the same package on a fixed drive
    EXPECT_EQ(quiet::kRestartNeeded, Run());
    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
}

// The tools start the command in the package's folder: "/source ." is that folder.
TEST_F(Deployment, ARelativeFolderIsTakenFromTheCurrentFolder) {
    ProfilePc pc("default", kIgpuOnBoard);
    ASSERT_TRUE(pc.Imported());
    Disc disc(true, true, 0);
    Package package(true);
    wchar_t before[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(::SetCurrentDirectoryW((package / kDriver).c_str()));
    m_options.sourceFolder = L"..\\..";
    const int code = Run();
    ::SetCurrentDirectoryW(before);
    EXPECT_EQ(quiet::kRestartNeeded, code);
    ASSERT_EQ(1u, disc.Starts(L"Driver").size());
    EXPECT_EQ(L"\t" + package.Path() + L"\tshow=0", disc.Starts(L"Driver")[0]);
}

// What the run judged stays what the setup is started from: while the setup runs,
// nobody can rename the package's folders and put others in their place.
TEST_F(Deployment, ThePackageIsHeldUntilTheInstallationIsOver) {
    ProfilePc pc("default", kIgpuOnBoard);
    ASSERT_TRUE(pc.Imported());
    Disc disc(true, true, 2);  // the hybrid driver's setup runs for 2 s
    Package package(true);
    m_options.sourceFolder = package.Path();
    struct Attempt {
        std::wstring from, to;
        std::atomic<int> result{-1};  // 1: renamed while the setup ran
    } attempts[3];
    attempts[0].from = package.Path();
    attempts[1].from = package / L"Software";
    attempts[2].from = package / kDriver;
    for (Attempt& a : attempts) a.to = a.from + L"-moved";
    std::atomic<bool> over{false};
    std::thread swapper([&] {
        while (!over && disc.Starts(L"Driver").empty()) ::Sleep(20);
        if (over) return;
        for (Attempt& a : attempts) {
            const bool moved = ::MoveFileW(a.from.c_str(), a.to.c_str()) != FALSE;
            a.result = moved ? 1 : 0;
            if (moved) ::MoveFileW(a.to.c_str(), a.from.c_str());
        }
    });
    const int code = Run();
    over = true;
    swapper.join();
    EXPECT_EQ(quiet::kRestartNeeded, code);
    for (Attempt& a : attempts) EXPECT_EQ(0, a.result.load()) << vwtest::Narrow(a.from) << " was renamed";
    // The control: once the run is over, the folders can be renamed.
    EXPECT_TRUE(::MoveFileW(attempts[2].from.c_str(), attempts[2].to.c_str()));
}

// ---------------------------------------------------------------- runs across restarts

// A firmware that reports success and never applies the switch: the first run
// writes it (3010), a run before the restart answers 3010 as before, and after the
// restart the switch still off ends the runs with 1603 instead of another restart.
TEST_F(Deployment, AFirmwareThatNeverAppliesTheSwitchEndsWith1603AfterTheRestart) {
    for (const bool applies : {false, true}) {
        SCOPED_TRACE(applies ? "a firmware that applies the switch" : "a firmware that never applies it");
        RemoveMarks();
        ProfilePc pc("default");
        ASSERT_TRUE(pc.Imported());
        Disc disc(true, true, 0);
        std::vector<std::wstring> log;
        EXPECT_EQ(quiet::kRestartNeeded, Run(&log)) << Lines(log);
        EXPECT_EQ(quiet::kRestartNeeded, Run(&log)) << "no restart yet\n" << Lines(log);
        EXPECT_EQ(marks::State::NoRestartSince, marks::Read(marks::Mark::SwitchWritten));
        Restart(applies);
        if (applies) {
            EXPECT_EQ(quiet::kRestartNeeded, Run(&log)) << Lines(log);
            EXPECT_EQ(1u, disc.Starts(L"Driver").size()) << "the run went on to the setups";
            EXPECT_EQ(marks::State::None, marks::Read(marks::Mark::SwitchWritten)) << "the mark is settled";
            continue;
        }
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(quiet::kFailed, Run(&log)) << Lines(log);
            EXPECT_TRUE(Contains(log,
                                 L"Step 2: the switch was written before the last restart and the firmware "
                                 L"has not applied it"))
                << Lines(log);
            EXPECT_EQ(~0u, simpc::FirmwarePending()) << "the switch was written again";
        }
        EXPECT_TRUE(disc.Starts(L"VGA").empty());
    }
}

// Drivers installed, then the Windows Installer busy at the end (1618): the retry
// finds every step satisfied, and answers 3010 until Windows has restarted, then 0.
TEST_F(Deployment, ARestartOwedByAnEarlierRunIsAnsweredWith3010UntilItHappened) {
    ProfilePc pc("default", kIgpu);
    ASSERT_TRUE(pc.Imported());
    Disc disc(true, true, 0);
    disc.Set(L"DriverExitCode", ERROR_INSTALL_ALREADY_RUNNING);  // installs, then finds the installer busy
    std::vector<std::wstring> log;
    EXPECT_EQ(quiet::kBusy, Run(&log)) << Lines(log);
    ASSERT_TRUE(HybridInstalled());

    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(quiet::kRestartNeeded, Run(&log)) << Lines(log);
        EXPECT_TRUE(Contains(log, L"The drivers installed by an earlier run take effect after a restart"))
            << Lines(log);
    }
    Restart(true);
    EXPECT_EQ(quiet::kDone, Run(&log)) << Lines(log);
    EXPECT_EQ(marks::State::None, marks::Read(marks::Mark::RestartOwed)) << "the mark is settled";
    EXPECT_EQ(quiet::kDone, Run(&log));
    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
    EXPECT_EQ(1u, disc.Starts(L"Driver").size());
}

}  // namespace
