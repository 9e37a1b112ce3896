// FindSupportDisc over the real drive functions: folders of %TEMP% mapped as
// drives of the prefix for the length of one case, with volume labels.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/MainForm.h"
#include "drive_map.h"
#include "files.h"
#include "imports.h"

namespace {

const wchar_t kVgaSetup[] = L":\\Drivers\\VGA\\KestovaSetup.exe";

struct DriveSpec {
    UINT type;  // DRIVE_CDROM, DRIVE_FIXED
    const wchar_t* label;
    bool hasSetup;  // Drivers\VGA\KestovaSetup.exe present
    bool setupIsFolder = false;
    bool empty = false;  // no disc in the drive: mapped to a folder that does not exist
};

// The drives of one case: mapped on free letters in ascending order, and removed
// again with their folders when the object ends.
class Drives {
public:
    explicit Drives(const std::vector<DriveSpec>& specs) {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        const DWORD used = ::GetLogicalDrives();
        wchar_t letter = L'K';
        for (const DriveSpec& drive : specs) {
            while (letter <= L'Y' && (used & (1u << (letter - L'A')))) ++letter;
            if (letter > L'Y') {
                ADD_FAILURE() << "no free drive letter";
                return;
            }
            const std::wstring folder = std::wstring(temp) + L"vw-disc-" + letter;
            if (drive.empty) {
                const bool mapped = simdisc::DefineDrive(letter, drive.type, simdisc::UnixPath(folder) + "-absent");
                EXPECT_TRUE(mapped) << "could not map " << char(letter);
                m_letters.push_back(letter++);
                continue;
            }
            ::CreateDirectoryW(folder.c_str(), nullptr);
            vwtest::WriteBytes(folder + L"\\.windows-label", vwtest::Narrow(drive.label));
            if (drive.hasSetup || drive.setupIsFolder) {
                ::CreateDirectoryW((folder + L"\\Drivers").c_str(), nullptr);
                ::CreateDirectoryW((folder + L"\\Drivers\\VGA").c_str(), nullptr);
                if (drive.setupIsFolder)
                    ::CreateDirectoryW((folder + L"\\Drivers\\VGA\\KestovaSetup.exe").c_str(), nullptr);
                else
                    vwtest::WriteBytes(folder + L"\\Drivers\\VGA\\KestovaSetup.exe", "MZ");
            }
            const bool mapped = simdisc::DefineDrive(letter, drive.type, simdisc::UnixPath(folder));
            EXPECT_TRUE(mapped) << "could not map " << char(letter);
            m_letters.push_back(letter);
            m_folders.push_back(folder);
            ++letter;
        }
    }
    ~Drives() {
        for (wchar_t letter : m_letters) simdisc::DefineDrive(letter, DRIVE_NO_ROOT_DIR, "");
        for (const std::wstring& folder : m_folders) vwtest::RemoveTree(folder);
    }
    Drives(const Drives&) = delete;
    Drives& operator=(const Drives&) = delete;
    wchar_t Letter(size_t i) const { return m_letters.at(i); }

private:
    std::vector<wchar_t> m_letters;
    std::vector<std::wstring> m_folders;
};

struct DiscCase {
    const char* what;
    std::vector<DriveSpec> drives;
    int winner;  // index of the drive found, -1: none
};

TEST(FindSupportDisc, ChoosesTheFirstOpticalDriveWithTheMarkerAndTheFile) {
    {  // The cases below rely on the prefix having no support disc of its own.
        wchar_t root[10] = {};
        std::wstring path = kVgaSetup;
        ASSERT_FALSE(frm_Main->FindSupportDisc(root, 10, path)) << "the test prefix already holds a support disc";
    }
    const DiscCase cases[] = {
        {"two discs: the lower letter wins",
         {{DRIVE_CDROM, L"MB Support CD", true}, {DRIVE_CDROM, L"MB Support CD", true}},
         0},
        {"marker among other words", {{DRIVE_CDROM, L"Kestova MB Support CD v2", true}}, 0},
        {"marker only in capitals", {{DRIVE_CDROM, L"MB SUPPORT CD", true}}, -1},
        {"another disc", {{DRIVE_CDROM, L"Holiday photos", true}}, -1},
        {"disc without the file passed over, a later one still examined",
         {{DRIVE_CDROM, L"MB Support CD", false}, {DRIVE_CDROM, L"MB Support CD", true}},
         1},
        {"a folder of that name is no file",
         {{DRIVE_CDROM, L"MB Support CD", false, true}, {DRIVE_CDROM, L"MB Support CD", true}},
         1},
        {"an empty drive passed over, a later one still examined",
         {{DRIVE_CDROM, L"", false, false, true}, {DRIVE_CDROM, L"MB Support CD", true}},
         1},
        {"a copy on a fixed drive is never found", {{DRIVE_FIXED, L"MB Support CD", true}}, -1},
        {"a fixed copy before a disc is passed over",
         {{DRIVE_FIXED, L"MB Support CD", true}, {DRIVE_CDROM, L"MB Support CD", true}},
         1},
    };
    for (const DiscCase& c : cases) {
        SCOPED_TRACE(c.what);
        Drives drives(c.drives);
        wchar_t root[10];
        wmemset(root, L'#', 10);
        std::wstring path = kVgaSetup;
        const bool found = frm_Main->FindSupportDisc(root, 10, path);
        if (c.winner < 0) {
            EXPECT_FALSE(found);
            EXPECT_EQ(kVgaSetup, path);  // unchanged on failure
            continue;
        }
        ASSERT_TRUE(found);
        const wchar_t letter = drives.Letter(static_cast<size_t>(c.winner));
        EXPECT_EQ(std::wstring(1, letter) + kVgaSetup, path);
        EXPECT_EQ(std::wstring(1, letter) + L":\\", std::wstring(root));
    }
}

TEST(FindSupportDisc, RootTextIsBoundedByTheCallersCapacity) {
    Drives drives({{DRIVE_CDROM, L"MB Support CD", true}});
    const std::wstring full = std::wstring(1, drives.Letter(0)) + L":\\";
    for (int capacity : {0, 1, 3, 4, 10}) {
        SCOPED_TRACE(capacity);
        wchar_t root[12];
        wmemset(root, L'#', 12);
        std::wstring path = kVgaSetup;
        EXPECT_TRUE(frm_Main->FindSupportDisc(root, capacity, path));
        if (capacity > 0) {
            EXPECT_EQ(full.substr(0, static_cast<size_t>(capacity - 1)), std::wstring(root));
        }
        for (int i = capacity; i < 12; ++i) EXPECT_EQ(L'#', root[i]) << "written past the capacity at " << i;
    }
}

// Drives added between the question how much room the list needs and the reading
// of it: Windows then answers with the room needed (more than the buffer offered)
// and leaves the buffer undefined, here a run of letters without any terminator.
using DriveStringsFn = DWORD(WINAPI*)(DWORD, LPWSTR);
DriveStringsFn g_driveStrings = nullptr;
int g_tooSmallAnswers = 0;

DWORD WINAPI GrowingDriveStrings(DWORD capacity, LPWSTR buffer) {
    if (g_tooSmallAnswers == 0) return g_driveStrings(capacity, buffer);
    --g_tooSmallAnswers;
    for (DWORD i = 0; i < capacity; ++i) buffer[i] = L'Q';
    return capacity + 40;
}

TEST(FindSupportDisc, ADriveListThatOutgrowsTheBufferIsReadAgainWithRoomForIt) {
    Drives drives({{DRIVE_CDROM, L"MB Support CD", true}});
    vwtest::ScopedImport import("kernel32.dll", "GetLogicalDriveStringsW",
                                reinterpret_cast<void*>(&GrowingDriveStrings));
    ASSERT_TRUE(import.Replaced());
    g_driveStrings = import.Previous<DriveStringsFn>();
    // Read again up to twice; a list that keeps growing is given up, not read for ever.
    for (int tooSmall : {1, 2, 1000}) {
        SCOPED_TRACE(tooSmall);
        g_tooSmallAnswers = tooSmall;
        wchar_t root[10] = {};
        std::wstring path = kVgaSetup;
        const bool found = frm_Main->FindSupportDisc(root, 10, path);
        EXPECT_EQ(tooSmall < 1000, found);
        if (found) {
            EXPECT_EQ(std::wstring(1, drives.Letter(0)) + kVgaSetup, path);
        }
    }
    g_tooSmallAnswers = 0;
}

}  // namespace
