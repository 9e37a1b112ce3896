// The processes of one installation: a setup and everything it starts.
//
// A job object holds the whole tree where one can be had, but not every
// process of an installation stays in it: Windows 7 gives no job to a process
// that already runs in one (a wizard started by the Task Scheduler), and a
// setup may let its children break away to put them into jobs of its own. So
// the tree is also followed by process snapshots: a process whose parent is a
// process of the tree, and which was created while that parent lived, belongs
// to it. The creation times keep a process whose parent id merely was reused
// (an older process, or the child of a newer one) out of the tree, and the
// handles held on the tree's processes keep their ids from being reused while
// the tree is followed.
#pragma once
#include <windows.h>

#include <vector>

#include "Utility/Handles.h"

namespace install {

class ProcessTree {
public:
    // `root` is the setup's own process (a handle that may wait and query) and
    // `rootId` its id; `job`, if any, the job object it was put into.
    ProcessTree(HANDLE root, DWORD rootId, HANDLE job);
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Looks for new processes of the tree: the job's and the descendants in a
    // fresh snapshot. Takes a few milliseconds.
    void Poll();
    // True while a process of the tree is still running.
    bool Running() const;
    // Processor time used by the tree's processes so far, in 100-ns units.
    ULONGLONG CpuTime() const;
    size_t Size() const { return m_members.size(); }

private:
    struct Member {
        DWORD pid;
        tarn::unique_handle process;
        ULONGLONG created;  // FILETIME ticks
    };
    void AddJobMembers();
    void AddDescendants();
    bool Has(DWORD pid) const;
    bool Add(DWORD pid, HANDLE process);  // takes ownership of the handle

    HANDLE m_job;
    std::vector<Member> m_members;  // the root first
};

}  // namespace install
