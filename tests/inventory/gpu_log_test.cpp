// Where "Gpu.log" goes and what happens when it cannot be written, each in a fresh
// process, since the log stays attached to its file for the rest of a run.
#include <gtest/gtest.h>

#include "GpuLib/KGL_GpuDevice.h"
#include <shlobj.h>

#include "Utility/Handles.h"
#include "child_process.h"
#include "access_lists.h"
#include "sim_pc.h"

namespace {

bool IsLink(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

const std::wstring kCard = L"PCI\\VEN_10DE&DEV_1C82&SUBSYS_85CF1043&REV_A1\\4&2A5F1D3&0&0008";

class GpuLogTest : public testing::Test {
protected:
    GpuLogTest() : m_pc({Card()}) {}
    static simpc::Device Card() {
        simpc::Device d;
        d.instanceId = kCard;
        d.compatibleIds = simpc::DisplayIds(L"10DE", L"1C82");
        d.busNumber = 1;
        return d;
    }
    std::string Lines() const { return "Gpu InstanceID is: " + vwtest::Narrow(kCard) + "\r\nGpu BusNum is: 1\r\n"; }
    // One program run; the enumeration itself is never affected by the log.
    void Run() {
        std::string out;
        ASSERT_EQ(0u, vwtest::RunChild("enumerate", &out));
        EXPECT_EQ("found=1 count=1\n", out);
    }

    simpc::LogFolder m_folder;
    simpc::Pc m_pc;
};

TEST_F(GpuLogTest, FirstRunCreatesFolderAndLogAndKeepsExistingContent) {
    ASSERT_FALSE(vwtest::Exists(simpc::LogFolder::Folder()));
    Run();
    EXPECT_EQ(Lines(), vwtest::ReadBytes(simpc::LogFolder::LogPath()));
    // The folder is the administrators' alone (where the file system keeps access lists).
    if (vwtest::AccessListsKept()) EXPECT_TRUE(vwtest::HasProtectedAccessList(simpc::LogFolder::Folder()));

    // An existing log is never emptied.
    ASSERT_TRUE(vwtest::WriteBytes(simpc::LogFolder::LogPath(), "older\r\n"));
    Run();
    EXPECT_EQ("older\r\n" + Lines(), vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

// While the log is held (the wizard's first show, until its first paint) nothing is
// made or written; released, the log gets the lines of every enumeration meanwhile, in order.
TEST_F(GpuLogTest, HeldLinesAreWrittenInOrderWhenReleased) {
    std::string out;
    ASSERT_EQ(0u, vwtest::RunChild("enumerate-twice-held", &out));
    EXPECT_EQ("found=1 count=1\nfound=1 count=1\nlog folder while held: none\n", out);
    EXPECT_EQ(Lines() + Lines(), vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

// A PC on which the enumeration finds no display adapter writes no line, yet a first
// run makes the folder and the empty log, whether the log waits for the first paint or not.
TEST(GpuLogWithoutAdapters, AFirstRunMakesTheFolderAndTheEmptyLog) {
    for (const char* scenario : {"enumerate", "enumerate-held"}) {
        SCOPED_TRACE(scenario);
        simpc::LogFolder folder;
        simpc::Device bridge;  // a device of another class only
        bridge.instanceId = L"PCI\\VEN_8086&DEV_3EC2&SUBSYS_86941043&REV_07\\3&11583659&0&00";
        bridge.compatibleIds = simpc::OtherClassIds(L"8086", L"06");
        simpc::Pc pc({bridge});
        ASSERT_FALSE(vwtest::Exists(simpc::LogFolder::Folder()));
        std::string out;
        ASSERT_EQ(0u, vwtest::RunChild(scenario, &out));
        EXPECT_EQ("found=0 count=0\n", out);
        EXPECT_TRUE(vwtest::Exists(simpc::LogFolder::LogPath()));
        EXPECT_EQ("", vwtest::ReadBytes(simpc::LogFolder::LogPath()));
    }
}

TEST_F(GpuLogTest, ReadOnlyLogIsLeftAlone) {
    CreateDirectoryW(simpc::LogFolder::Folder().c_str(), nullptr);
    ASSERT_TRUE(vwtest::WriteBytes(simpc::LogFolder::LogPath(), "kept"));
    SetFileAttributesW(simpc::LogFolder::LogPath().c_str(), FILE_ATTRIBUTE_READONLY);
    Run();
    EXPECT_EQ("kept", vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

TEST_F(GpuLogTest, FileInPlaceOfTheFolderLeavesTheLogNotOpen) {
    ASSERT_TRUE(vwtest::WriteBytes(simpc::LogFolder::Folder(), "not a folder"));
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring fallback = std::wstring(windows) + L"\\Gpu.log";
    DeleteFileW(fallback.c_str());
    Run();
    EXPECT_EQ("not a folder", vwtest::ReadBytes(simpc::LogFolder::Folder()));
    EXPECT_FALSE(vwtest::Exists(fallback));
}

// The log folder must be the administrators' own: one that someone else owns or
// may add, change or delete files in is not written into (the log stays not open).
// Windows' answer for the folder is given in the run (Wine keeps no access lists).
TEST_F(GpuLogTest, LogFolderThatOthersOwnOrMayChangeIsNotWrittenInto) {
    const struct {
        const char* name;
        const char* sddl;
        bool written;
    } cases[] = {
        {"as the wizard makes it", "O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", true},
        {"owned by SYSTEM", "O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", true},
        {"owned by an ordinary user", "O:S-1-5-21-1004336348-1177238915-682003330-1001D:P(A;OICI;FA;;;BA)", false},
        {"Users may change files", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false},
        {"Users may add files", "O:BAD:P(A;OICI;FA;;;BA)(A;;0x100003;;;BU)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simpc::LogFolder::Remove();
        ASSERT_TRUE(CreateDirectoryW(simpc::LogFolder::Folder().c_str(), nullptr));
        std::string out;
        ASSERT_EQ(0u, vwtest::RunChild(std::string("enumerate-folder-is:") + c.sddl, &out));
        EXPECT_EQ("found=1 count=1\n", out);
        EXPECT_EQ(c.written ? Lines() : "", vwtest::ReadBytes(simpc::LogFolder::LogPath()));
    }
}

// A log folder made with default security (as earlier versions made it: it
// inherits "Users may add files" from the common application-data folder) is
// taken over where Administrators or SYSTEM own it: it gets the protected list,
// and the log is written. Anyone else's is refused and left as it is.
TEST_F(GpuLogTest, LogFolderOthersMayChangeIsTakenOverWhenAdministratorsOrSystemOwnIt) {
    if (!vwtest::AccessListsKept()) GTEST_SKIP() << "access lists are neither kept nor modelled here";
    // The common application-data folder's list, inherited.
    const std::wstring inherited =
        L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)(A;CIID;0x116;;;BU)";
    const struct {
        const char* name;
        std::wstring owner;
        bool takenOver;
    } cases[] = {
        {"made by an earlier version (owner Administrators)", L"O:BAG:SY", true},
        {"owned by SYSTEM", L"O:SYG:SY", true},
        {"owned by an ordinary user", L"O:S-1-5-21-1004336348-1177238915-682003330-1001G:SY", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simpc::LogFolder::Remove();
        ASSERT_TRUE(vwtest::MakeFolderWithSddl(simpc::LogFolder::Folder(), (c.owner + inherited).c_str()));
        ASSERT_FALSE(vwtest::HasProtectedAccessList(simpc::LogFolder::Folder()));
        Run();
        EXPECT_EQ(c.takenOver ? Lines() : "", vwtest::ReadBytes(simpc::LogFolder::LogPath()));
        EXPECT_EQ(c.takenOver, vwtest::HasProtectedAccessList(simpc::LogFolder::Folder()));
        if (!c.takenOver) EXPECT_EQ(0x116u, vwtest::RightsOf(simpc::LogFolder::Folder(), WinBuiltinUsersSid) & 0x116u);
    }
}

// Points the common application-data folder somewhere else for the life of the object.
class CommonAppDataAt {
public:
    explicit CommonAppDataAt(const std::wstring& path) {
        const wchar_t kFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, m_key.put());
        m_saved = RegQueryValueExW(m_key.get(), L"Common AppData", nullptr, &m_type, m_value, &m_size) == ERROR_SUCCESS;
        RegSetValueExW(m_key.get(), L"Common AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    ~CommonAppDataAt() {
        if (m_saved) RegSetValueExW(m_key.get(), L"Common AppData", 0, m_type, m_value, m_size);
    }
    bool Saved() const { return m_saved; }

private:
    tarn::unique_hkey m_key;
    BYTE m_value[1024];
    DWORD m_type = 0, m_size = sizeof(m_value);
    bool m_saved = false;
};

// The common application-data folder is a file, so no folder can be made in it: the
// log goes to the Windows folder instead.
TEST_F(GpuLogTest, FolderThatCannotBeMadeSendsTheLogToTheWindowsFolder) {
    wchar_t temp[MAX_PATH], windows[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring blocker = std::wstring(temp) + L"vw-not-a-folder";
    const std::wstring fallback = std::wstring(windows) + L"\\Gpu.log";
    ASSERT_TRUE(vwtest::WriteBytes(blocker, "x"));
    DeleteFileW(fallback.c_str());
    wchar_t seen[MAX_PATH] = {};
    {
        CommonAppDataAt moved(blocker);
        ASSERT_TRUE(moved.Saved());
        SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, seen);
        Run();
    }
    EXPECT_EQ(blocker, std::wstring(seen)) << "the folder did not follow the registry";
    EXPECT_EQ(Lines(), vwtest::ReadBytes(fallback));
    EXPECT_EQ("x", vwtest::ReadBytes(blocker));
    DeleteFileW(fallback.c_str());
    DeleteFileW(blocker.c_str());
}

// No common application-data folder at all: the folder is made at the root of the
// current drive.
TEST_F(GpuLogTest, NoApplicationDataFolderPutsTheLogAtTheRootOfTheCurrentDrive) {
    wchar_t temp[MAX_PATH], here[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);  // on the system drive
    GetCurrentDirectoryW(MAX_PATH, here);
    const std::wstring rootFolder = std::wstring(1, temp[0]) + L":\\Kestova GPU Profile";
    vwtest::RemoveTree(rootFolder);
    {
        CommonAppDataAt moved(L"\\\\?\\unreachable\\data");  // cannot be found or made
        ASSERT_TRUE(moved.Saved());
        wchar_t seen[MAX_PATH] = {};
        ASSERT_TRUE(FAILED(
            SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, seen)))
            << "the lookup did not fail: " << vwtest::Narrow(seen);
        SetCurrentDirectoryW(temp);  // the child starts here
        Run();
        SetCurrentDirectoryW(here);
    }
    EXPECT_EQ(Lines(), vwtest::ReadBytes(rootFolder + L"\\Gpu.log"));
    vwtest::RemoveTree(rootFolder);
}

// The wizard runs elevated and the folder is writable by every user: a log that is a
// hard link to some other file must not be written through.
TEST_F(GpuLogTest, HardLinkedLogIsNotWrittenThrough) {
    const std::wstring dir = vwtest::TempDir(L"inventory");
    const std::wstring target = dir + L"\\precious.txt";
    ASSERT_TRUE(vwtest::WriteBytes(target, "precious"));
    CreateDirectoryW(simpc::LogFolder::Folder().c_str(), nullptr);
    ASSERT_TRUE(CreateHardLinkW(simpc::LogFolder::LogPath().c_str(), target.c_str(), nullptr));
    Run();
    EXPECT_EQ("precious", vwtest::ReadBytes(target));
    simpc::LogFolder::Remove();
    vwtest::RemoveTree(dir);
}

TEST_F(GpuLogTest, SymbolicLinkAsLogIsNotFollowed) {
    const std::wstring dir = vwtest::TempDir(L"inventory");
    const std::wstring target = dir + L"\\precious.txt";
    ASSERT_TRUE(vwtest::WriteBytes(target, "precious"));
    CreateDirectoryW(simpc::LogFolder::Folder().c_str(), nullptr);
    // Wine says yes to CreateSymbolicLinkW and makes nothing: the link must be there.
    if (!CreateSymbolicLinkW(simpc::LogFolder::LogPath().c_str(), target.c_str(), 0) ||
        !IsLink(simpc::LogFolder::LogPath())) {
        vwtest::RemoveTree(dir);
        GTEST_SKIP() << "no symbolic links here";
    }
    Run();
    EXPECT_EQ("precious", vwtest::ReadBytes(target));

    // A dangling link: nothing is created where it points.
    simpc::LogFolder::Remove();
    CreateDirectoryW(simpc::LogFolder::Folder().c_str(), nullptr);
    const std::wstring missing = dir + L"\\planted.txt";
    ASSERT_TRUE(CreateSymbolicLinkW(simpc::LogFolder::LogPath().c_str(), missing.c_str(), 0));
    Run();
    EXPECT_FALSE(vwtest::Exists(missing));
    simpc::LogFolder::Remove();
    vwtest::RemoveTree(dir);
}

// A "Kestova GPU Profile" that is a link (symbolic link or junction) is treated
// like a log that cannot be opened: nothing is written where it leads.
TEST_F(GpuLogTest, FolderThatIsALinkLeavesTheLogNotOpen) {
    const std::wstring dir = vwtest::TempDir(L"inventory");
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring fallback = std::wstring(windows) + L"\\Gpu.log";
    DeleteFileW(fallback.c_str());
    struct {
        const char* what;
        std::wstring target;
    } const cases[] = {{"link to a folder", dir}, {"link that leads nowhere", dir + L"\\planted"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        simpc::LogFolder::Remove();
        // Wine says yes to CreateSymbolicLinkW and makes nothing: the link must be there.
        if (!CreateSymbolicLinkW(simpc::LogFolder::Folder().c_str(), c.target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
            !IsLink(simpc::LogFolder::Folder())) {
            vwtest::RemoveTree(dir);
            GTEST_SKIP() << "no symbolic links to folders here";
        }
        Run();
        EXPECT_FALSE(vwtest::Exists(dir + L"\\Gpu.log"));
        EXPECT_FALSE(vwtest::Exists(dir + L"\\planted"));
        EXPECT_FALSE(vwtest::Exists(fallback));
        RemoveDirectoryW(simpc::LogFolder::Folder().c_str());  // the link, not its target
    }
    vwtest::RemoveTree(dir);
}

TEST(SpecialFolderPath, EndsInABackslashOrIsEmpty) {
    wchar_t expected[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, expected));
    EXPECT_EQ(std::wstring(expected) + L"\\", GetSpecialFolderPath(CSIDL_WINDOWS));
    EXPECT_EQ(L"", GetSpecialFolderPath(0x7F));  // no such folder
}

}  // namespace
