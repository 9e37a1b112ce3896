// A worker thread object: created suspended, optionally freeing itself when its body returns.
#pragma once
#include <windows.h>

#include "Utility/Handles.h"

namespace util {

enum class ThreadPriority { Lower = THREAD_PRIORITY_BELOW_NORMAL, Normal = THREAD_PRIORITY_NORMAL };

class Thread {
public:
    explicit Thread(bool createSuspended);
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Started() const { return static_cast<bool>(m_handle); }
    HANDLE Handle() const { return m_handle.get(); }  // signalled when the thread has ended
    void SetFreeOnTerminate(bool value) { m_freeOnTerminate = value; }
    void SetPriority(ThreadPriority p) { ::SetThreadPriority(m_handle.get(), static_cast<int>(p)); }
    void Resume() { ::ResumeThread(m_handle.get()); }

protected:
    virtual void DoTerminate() {}
    virtual void Execute() = 0;  // the thread body

private:
    static DWORD WINAPI Entry(void* self);
    tarn::unique_handle m_handle;
    bool m_freeOnTerminate = false;
};

}  // namespace util
