#include "system/ProcessTree.h"

#include <tlhelp32.h>

namespace install {

namespace {

ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

HANDLE OpenMember(DWORD pid) {
    // Membership in a job is told only with the full query right.
    HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    return h ? h : ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

bool Times(HANDLE process, ULONGLONG* created, ULONGLONG* exited, ULONGLONG* cpu) {
    FILETIME c{}, x{}, k{}, u{};
    if (!::GetProcessTimes(process, &c, &x, &k, &u)) return false;
    if (created) *created = Ticks(c);
    if (exited) *exited = Ticks(x);
    if (cpu) *cpu = Ticks(k) + Ticks(u);
    return true;
}

bool Ended(HANDLE process) { return ::WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

}  // namespace

ProcessTree::ProcessTree(HANDLE root, DWORD rootId, HANDLE job) : m_job(job) {
    HANDLE own = nullptr;
    if (root &&
        ::DuplicateHandle(::GetCurrentProcess(), root, ::GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        Add(rootId, own);
}

void ProcessTree::Poll() {
    if (m_members.empty()) return;
    AddJobMembers();
    AddDescendants();
}

bool ProcessTree::Running() const {
    for (const Member& m : m_members)
        if (!Ended(m.process.get())) return true;
    // A process the job holds may not have been seen yet.
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    return m_job &&
           ::QueryInformationJobObject(m_job, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr) &&
           info.ActiveProcesses > 0;
}

ULONGLONG ProcessTree::CpuTime() const {
    ULONGLONG total = 0;
    for (const Member& m : m_members) {
        ULONGLONG cpu = 0;
        if (Times(m.process.get(), nullptr, nullptr, &cpu)) total += cpu;
    }
    return total;
}

bool ProcessTree::Has(DWORD pid) const {
    for (const Member& m : m_members)
        if (m.pid == pid) return true;
    return false;
}

bool ProcessTree::Add(DWORD pid, HANDLE process) {
    tarn::unique_handle owned(process);
    ULONGLONG created = 0;
    if (!pid || !Times(owned.get(), &created, nullptr, nullptr)) return false;
    m_members.push_back({pid, std::move(owned), created});
    return true;
}

void ProcessTree::AddJobMembers() {
    if (!m_job) return;
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } ids{};
    ids.list.NumberOfAssignedProcesses = 64;
    if (!::QueryInformationJobObject(m_job, JobObjectBasicProcessIdList, &ids, sizeof(ids), nullptr) &&
        ::GetLastError() != ERROR_MORE_DATA)
        return;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 64; ++i) {
        const DWORD pid = static_cast<DWORD>(ids.list.ProcessIdList[i]);
        if (Has(pid)) continue;
        tarn::unique_handle process(OpenMember(pid));
        BOOL inJob = FALSE;
        // The id may have gone to another process since the list was made.
        if (process && ::IsProcessInJob(process.get(), m_job, &inJob) && inJob) Add(pid, process.release());
    }
}

void ProcessTree::AddDescendants() {
    tarn::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    struct Entry {
        DWORD pid, parent;
    };
    std::vector<Entry> entries;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL ok = ::Process32FirstW(snapshot.get(), &e); ok; ok = ::Process32NextW(snapshot.get(), &e))
        entries.push_back({e.th32ProcessID, e.th32ParentProcessID});

    // A child found may have children of its own in the same snapshot.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Entry& entry : entries) {
            if (Has(entry.pid)) continue;
            const Member* parent = nullptr;
            for (const Member& m : m_members)
                if (m.pid == entry.parent) parent = &m;
            if (!parent) continue;
            tarn::unique_handle process(OpenMember(entry.pid));
            ULONGLONG created = 0, parentExited = 0;
            if (!process || !Times(process.get(), &created, nullptr, nullptr) ||
                !Times(parent->process.get(), nullptr, &parentExited, nullptr))
                continue;
            // A child is created while its parent lives. A parent id that names
            // a process of the tree but points to an older process, or to one
            // created after that process ended, was the id of another process.
            if (created < parent->created) continue;
            if (Ended(parent->process.get()) && created > parentExited) continue;
            grew = Add(entry.pid, process.release()) || grew;
        }
    }
}

}  // namespace install
