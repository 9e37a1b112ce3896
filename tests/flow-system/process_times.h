// Processor times of other processes as Windows reports them. Wine 8's
// GetProcessTimes gives, for any process, the processor time of the caller's
// own process (measured: an ended process "uses" what the caller uses); its
// GetThreadTimes is right. A test that needs the times Windows would give
// replaces its own import of GetProcessTimes with ProcessTimesAsWindows
// (see imports.h), which sums the process's running threads instead
// (the threads that have ended no longer count: enough to tell busy from idle).
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include "Utility/Handles.h"

namespace vwtest {

inline decltype(&::GetProcessTimes) g_wineProcessTimes = nullptr;  // the replaced import

inline ULONGLONG FileTimeTicks(const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
inline FILETIME TicksFileTime(ULONGLONG t) { return {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

inline BOOL WINAPI ProcessTimesAsWindows(HANDLE process, FILETIME* created, FILETIME* exited, FILETIME* kernel,
                                         FILETIME* user) {
    if (!g_wineProcessTimes(process, created, exited, kernel, user)) return FALSE;
    const DWORD pid = ::GetProcessId(process);
    if (pid == ::GetCurrentProcessId()) return TRUE;  // Wine counts its own process fully
    ULONGLONG k = 0, u = 0;
    tarn::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 te{};
    te.dwSize = sizeof(te);
    for (BOOL ok = snapshot && ::Thread32First(snapshot.get(), &te); ok; ok = ::Thread32Next(snapshot.get(), &te)) {
        if (te.th32OwnerProcessID != pid) continue;
        tarn::unique_handle thread(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, te.th32ThreadID));
        FILETIME c{}, x{}, tk{}, tu{};
        if (thread && ::GetThreadTimes(thread.get(), &c, &x, &tk, &tu)) {
            k += FileTimeTicks(tk);
            u += FileTimeTicks(tu);
        }
    }
    *kernel = TicksFileTime(k);
    *user = TicksFileTime(u);
    return TRUE;
}

}  // namespace vwtest
