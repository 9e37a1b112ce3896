// A worker thread object. Its thread is made by Start(), suspended until its
// priority is set, then let run: the body never runs before the object is fully
// built. It may free itself when its body returns; otherwise its owner waits for
// it (Wait) before destroying it.
#pragma once
#include <windows.h>

#include "Utility/Handles.h"

namespace util {

enum class ThreadPriority { Lower = THREAD_PRIORITY_BELOW_NORMAL, Normal = THREAD_PRIORITY_NORMAL };

class Thread {
public:
    Thread() = default;
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Before Start: what happens to the object and the thread's priority.
    void SetFreeOnTerminate(bool value) { m_freeOnTerminate = value; }
    void SetPriority(ThreadPriority p) { m_priority = p; }
    // Runs the body on a thread of its own; false when no thread could be made
    // (the object then belongs to the caller still). Once only. With
    // FreeOnTerminate the object may be gone as soon as this returns true.
    bool Start();
    bool Started() const { return static_cast<bool>(m_handle); }
    // Signalled when the thread has ended; null before Start and for a thread
    // that frees itself.
    HANDLE Handle() const { return m_handle.get(); }
    // Waits for the body (and DoTerminate) to end; true when it has. Not for a
    // thread that frees itself.
    bool Wait(DWORD ms = INFINITE) const;

protected:
    virtual void DoTerminate() {}
    virtual void Execute() = 0;  // the thread body

private:
    static DWORD WINAPI Entry(void* self);
    tarn::unique_handle m_handle;
    bool m_freeOnTerminate = false;
    ThreadPriority m_priority = ThreadPriority::Normal;
};

}  // namespace util
