#include "app/SingleInstance.h"

#include <windows.h>
#include <sddl.h>

#include "Utility/Handles.h"
#include "Utility/SystemDlls.h"

namespace single {

namespace {

// Administrators and SYSTEM may do everything; nobody else may open it.
const wchar_t kMutexSddl[] = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";

enum class Take { Ours, Held, Failed };

// Creates the mutex owned by this thread. Held: the name was taken before, by a
// wizard or by anything else, or it is there and this program may not open it.
Take TakeMutex(const wchar_t* name) {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexSddl, SDDL_REVISION_1, sd.put(), nullptr))
        return Take::Failed;
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
    HANDLE mutex = ::CreateMutexW(&sa, TRUE, name);
    const DWORD error = ::GetLastError();
    if (mutex) {
        // The handle stays open until the process ends; an existing mutex is not ours
        // to hold (its access list is someone else's), but closing it changes nothing.
        if (error != ERROR_ALREADY_EXISTS) return Take::Ours;
        ::CloseHandle(mutex);
        return Take::Held;
    }
    // There, and not ours to open; or the name belongs to an object of another kind.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE) return Take::Held;
    return Take::Failed;
}

// Session 0 (services, and the SYSTEM runs of deployment tools) has no namespace
// of its own: there the session's name is the global one.
bool InSessionZero() {
    using SessionOfFn = BOOL(WINAPI*)(DWORD, DWORD*);
    const auto sessionOf = util::SystemFunction<SessionOfFn>(L"kernel32.dll", "ProcessIdToSessionId");
    DWORD session = 1;
    return sessionOf && sessionOf(::GetCurrentProcessId(), &session) && session == 0;
}

}  // namespace

bool TakeWizardMutexes() {
    // The session's own first: a second copy in the same session (a double click)
    // ends there without ever making the global name, so a copy that is about to
    // end never holds the global mutex against a wizard of another session.
    if (!InSessionZero() && TakeMutex(kSessionMutex) == Take::Held) return false;
    return TakeMutex(kGlobalMutex) != Take::Held;
}

}  // namespace single
