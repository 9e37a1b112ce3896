// A support disc for in-process tests: a Wine-mapped CD-ROM drive holding the
// stand-in setups (tests/simpc/disc), their settings and their run log.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Utility/Handles.h"
#include "access_lists.h"
#include "child_process.h"
#include "drive_map.h"
#include "sim_pc.h"
#include "system/AdministratorsFolder.h"

namespace simdisc {

// A support disc on the first free letter from K, holding the stand-in setups.
class Disc {
public:
    static constexpr const wchar_t* kSettings = simpc::kDiscKey;

    Disc(bool vga, bool driver, DWORD seconds) {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        const DWORD used = ::GetLogicalDrives();
        for (m_letter = L'K'; m_letter < L'Z' && (used & (1u << (m_letter - L'A'))); ++m_letter) {}
        m_folder = std::wstring(temp) + L"vw-install-disc";
        m_log = std::wstring(temp) + L"vw-install-runs.log";
        vwtest::RemoveTree(m_folder);
        ::DeleteFileW(m_log.c_str());
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        vwtest::WriteBytes(m_folder + L"\\.windows-label", "MB Support CD");
        const std::wstring setup = vwtest::OwnFolder() + L"..\\simpc\\disc\\KestovaSetup.exe";
        if (vga) Place(setup, L"Drivers", L"VGA");
        if (driver) Place(setup, L"Software", L"Vantic_Tandro");
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettings);
        Set(L"VgaSeconds", seconds);
        Set(L"DriverSeconds", seconds);
        simpc::SetText(kSettings, L"RunLog", m_log);
        EXPECT_TRUE(Insert());
    }
    ~Disc() {
        EndHelpers();
        Eject();
        vwtest::RemoveTree(m_folder);
        vwtest::RemoveTree(m_folder + L"-other");
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettings);
        ::DeleteFileW(m_log.c_str());
    }
    Disc(const Disc&) = delete;
    Disc& operator=(const Disc&) = delete;

    bool Insert() const { return simdisc::DefineDrive(m_letter, DRIVE_CDROM, simdisc::UnixPath(m_folder)); }
    void Eject() const { simdisc::DefineDrive(m_letter, DRIVE_NO_ROOT_DIR, ""); }
    wchar_t Letter() const { return m_letter; }
    std::wstring Root() const { return std::wstring(1, m_letter) + L":\\"; }
    const std::wstring& Log() const { return m_log; }
    const std::wstring& Folder() const { return m_folder; }  // the disc's files, writable

    // A setting of the stand-in setups (see tests/simpc/disc/README.md).
    void Set(const wchar_t* name, DWORD value) const { simpc::SetNumber(kSettings, name, value); }
    // The hybrid-driver setup ends without installing anything.
    void DriverInstallsNothing() const { Set(L"DriverInstalls", 0); }
    // The hybrid-driver setup on the disc is no program at all: it cannot start.
    void BreakDriverSetup() const {
        vwtest::WriteBytes(m_folder + L"\\Software\\Vantic_Tandro\\KestovaSetup.exe", "not a program");
    }
    // The setups as the wizard finds them on the disc, and their files' places.
    std::wstring VgaSetup() const { return Root() + kVga; }
    std::wstring DriverSetup() const { return Root() + kDriver; }
    // Puts `file` on the disc in place of the on-board or the hybrid-driver setup.
    bool PutVgaSetup(const std::wstring& file) const { return Put(file, kVga); }
    bool PutDriverSetup(const std::wstring& file) const { return Put(file, kDriver); }

    // Another disc in the same drive: a volume of its own (another folder mapped
    // under the same letter, as the mount manager maps a disc put in), with the
    // same label and `program` at the places of both setups. Open files of the
    // first disc stay open; what is opened by path from now on is the other disc's.
    bool Change(const std::wstring& program) const {
        const std::wstring other = m_folder + L"-other";
        vwtest::RemoveTree(other);
        ::CreateDirectoryW(other.c_str(), nullptr);
        vwtest::WriteBytes(other + L"\\.windows-label", "MB Support CD");
        for (const wchar_t* where : {L"Drivers", L"Drivers\\VGA", L"Software", L"Software\\Vantic_Tandro"})
            ::CreateDirectoryW((other + L"\\" + where).c_str(), nullptr);
        return ::CopyFileW(program.c_str(), (other + L"\\" + kVga).c_str(), FALSE) &&
               ::CopyFileW(program.c_str(), (other + L"\\" + kDriver).c_str(), FALSE) &&
               simdisc::DefineDrive(m_letter, DRIVE_CDROM, simdisc::UnixPath(other));
    }

    // The starts of one setup ("VGA" or "Driver"): "<parameters>\t<folder>\t<show>".
    std::vector<std::wstring> Starts(const wchar_t* which) const {
        std::vector<std::wstring> starts;
        const std::wstring head = std::wstring(L"start\t") + which + L"\t";
        for (const std::wstring& line : vwtest::ReadLines(m_log))
            if (line.compare(0, head.size(), head) == 0) starts.push_back(line.substr(head.size()));
        return starts;
    }
    // The process ids of the helpers the setups left running (or, with "hang",
    // of the setups that wait for ever).
    std::vector<DWORD> Helpers(const wchar_t* event = L"helper") const {
        std::vector<DWORD> pids;
        const std::wstring head = std::wstring(event) + L"\t";
        for (const std::wstring& line : vwtest::ReadLines(m_log))
            if (line.compare(0, head.size(), head) == 0)
                pids.push_back(static_cast<DWORD>(wcstoul(line.substr(line.rfind(L'\t') + 1).c_str(), nullptr, 10)));
        return pids;
    }
    // Ends the helpers and hanging setups still running: no test leaves one behind.
    void EndHelpers() const {
        std::vector<DWORD> pids = Helpers();
        for (DWORD pid : Helpers(L"hang")) pids.push_back(pid);
        for (DWORD pid : pids) {
            tarn::unique_handle helper(
                ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
            wchar_t image[MAX_PATH] = {};
            DWORD size = MAX_PATH;
            // An id that has gone to another program since is left alone.
            if (!helper || !::QueryFullProcessImageNameW(helper.get(), 0, image, &size) ||
                !wcsstr(image, L"KestovaSetup"))
                continue;
            if (::TerminateProcess(helper.get(), 9)) ::WaitForSingleObject(helper.get(), 5000);
        }
    }
    // Run-log lines as "<event>\t<which>" (the rest left off), in order.
    std::vector<std::wstring> Events() const {
        std::vector<std::wstring> events;
        for (const std::wstring& line : vwtest::ReadLines(m_log)) {
            const size_t first = line.find(L'\t');
            const size_t second = first == std::wstring::npos ? first : line.find(L'\t', first + 1);
            events.push_back(line.substr(0, second));
        }
        return events;
    }

private:
    static constexpr const wchar_t* kVga = L"Drivers\\VGA\\KestovaSetup.exe";
    static constexpr const wchar_t* kDriver = L"Software\\Vantic_Tandro\\KestovaSetup.exe";
    bool Put(const std::wstring& file, const wchar_t* where) const {
        return ::CopyFileW(file.c_str(), (m_folder + L"\\" + where).c_str(), FALSE) != FALSE;
    }
    void Place(const std::wstring& setup, const wchar_t* dir, const wchar_t* sub) {
        ::CreateDirectoryW((m_folder + L"\\" + dir).c_str(), nullptr);
        ::CreateDirectoryW((m_folder + L"\\" + dir + L"\\" + sub).c_str(), nullptr);
        EXPECT_TRUE(
            ::CopyFileW(setup.c_str(), (m_folder + L"\\" + dir + L"\\" + sub + L"\\KestovaSetup.exe").c_str(), FALSE));
    }
    wchar_t m_letter = L'K';
    std::wstring m_folder, m_log;
};

// Watches the disc's run log from a thread of its own, for each launcher that has
// started its setup: the program it started, the TEMP and TMP that setup got,
// and whether that folder was one that only administrators may change (the
// protected access list, and the program's own judgement) while the setup ran.
// With `hold`, a file is also made in that folder and held open without delete
// sharing for as long as the watch lives: something still in use at the end.
class LaunchWatch {
public:
    struct Seen {
        std::wstring which, program, temp, tmp;
        bool onlyAdministrators = false;
    };
    explicit LaunchWatch(const Disc& disc, bool hold = false)
        : m_log(disc.Log()), m_hold(hold), m_thread([this] { Poll(); }) {}
    ~LaunchWatch() {
        m_stop = true;
        m_thread.join();
    }
    LaunchWatch(const LaunchWatch&) = delete;
    LaunchWatch& operator=(const LaunchWatch&) = delete;

    std::vector<Seen> Launches() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }
    static constexpr const wchar_t* kHeld = L"in-use.txt";

private:
    void Poll() {
        size_t done = 0;
        while (!m_stop) {
            std::vector<std::wstring> launched;
            for (const std::wstring& line : vwtest::ReadLines(m_log))
                if (line.compare(0, 9, L"launched\t") == 0) launched.push_back(line);
            for (; done < launched.size(); ++done) {
                std::vector<std::wstring> f;
                for (size_t at = 0;;) {
                    const size_t tab = launched[done].find(L'\t', at);
                    f.push_back(launched[done].substr(at, tab == std::wstring::npos ? tab : tab - at));
                    if (tab == std::wstring::npos) break;
                    at = tab + 1;
                }
                f.resize(5);
                Seen seen{f[1], f[2], f[3], f[4], false};
                seen.onlyAdministrators =
                    !seen.temp.empty() && vwtest::HasProtectedAccessList(seen.temp) && admins::IsTrustedPath(seen.temp);
                if (m_hold && !seen.temp.empty())
                    m_held.emplace_back(::CreateFileW((seen.temp + L"\\" + kHeld).c_str(), GENERIC_WRITE,
                                                      FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
                std::lock_guard<std::mutex> lock(m_lock);
                m_seen.push_back(seen);
            }
            ::Sleep(30);
        }
    }
    const std::wstring m_log;
    const bool m_hold;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<Seen> m_seen;
    std::vector<tarn::unique_hfile> m_held;
    std::thread m_thread;  // last: it starts once the rest is made
};

// A stand-in setup from <build>/simpc/disc/signed-variants (see its CMakeLists.txt):
// "unsigned", "untrusted-root", "other-publisher", "server-auth", "vanticore",
// "timestamped"; "signed" is the setup as the disc has it (signed by Kestova).
inline std::wstring SetupVariant(const wchar_t* name) {
    const std::wstring disc = vwtest::OwnFolder() + L"..\\simpc\\disc\\";
    if (std::wstring(name) == L"signed") return disc + L"KestovaSetup.exe";
    return disc + L"signed-variants\\" + name + L".exe";
}

}  // namespace simdisc
