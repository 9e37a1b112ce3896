#include "Utility/Thread.h"

namespace util {

bool Thread::Start() {
    if (m_handle) return false;
    DWORD id = 0;
    tarn::unique_handle thread(::CreateThread(nullptr, 0, &Thread::Entry, this, CREATE_SUSPENDED, &id));
    if (!thread) return false;
    ::SetThreadPriority(thread.get(), static_cast<int>(m_priority));
    const HANDLE h = thread.get();
    // A thread that frees its object is waited for by nobody: the local owner
    // closes its handle, and nothing of the object is touched once it runs.
    if (!m_freeOnTerminate) m_handle.reset(thread.release());
    if (::ResumeThread(h) == static_cast<DWORD>(-1)) {
        // It stays suspended and never runs: the object is the caller's again.
        m_handle.reset();
        return false;
    }
    return true;
}

bool Thread::Wait(DWORD ms) const { return m_handle && ::WaitForSingleObject(m_handle.get(), ms) == WAIT_OBJECT_0; }

DWORD WINAPI Thread::Entry(void* param) {
    auto* self = static_cast<Thread*>(param);
    // No exception leaves the thread: the body's failure ends only the body.
    try {
        self->Execute();
    } catch (...) {}
    try {
        self->DoTerminate();
    } catch (...) {}
    if (self->m_freeOnTerminate) delete self;
    return 0;
}

}  // namespace util
