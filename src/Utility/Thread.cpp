#include "Utility/Thread.h"

namespace util {

Thread::Thread(bool createSuspended) {
    DWORD id = 0;
    m_handle.reset(::CreateThread(nullptr, 0, &Thread::Entry, this, CREATE_SUSPENDED, &id));
    if (!createSuspended) Resume();
}

DWORD WINAPI Thread::Entry(void* param) {
    auto* self = static_cast<Thread*>(param);
    // No exception leaves the thread: the body's failure ends only the body.
    try {
        self->Execute();
    } catch (...) {
    }
    try {
        self->DoTerminate();
    } catch (...) {
    }
    if (self->m_freeOnTerminate) delete self;
    return 0;
}

}  // namespace util
