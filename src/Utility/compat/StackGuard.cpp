// The run-time side of the compiler's stack protector (-fstack-protector-strong)
// for every program and library built here: the guard value that protected
// functions put between their buffers and their return address, and what happens
// when a function finds it changed.
//
// MinGW-w64's own run time has none; GCC's libssp, which it would link otherwise,
// sets its guard in a constructor through CryptAcquireContext, which loads a
// cryptographic provider DLL by its bare name before the program has locked down
// its DLL search (Utility/DllSearch.h): from the program's folder, where anyone may
// have put one. This guard is made the way Windows' own compilers make theirs, from
// values that differ from start to start and process to process, without any DLL.
// Every file compiled with vw_settings gets this file as a source of its own.
#include <windows.h>

#include <cstdint>

extern "C" {

// Until the constructor below has run: a value no stack holds by chance.
uintptr_t __stack_chk_guard = static_cast<uintptr_t>(0x2B992DDFA232ull);

// A protected function found its guard changed: the stack has been overwritten,
// and nothing on it can be trusted any more. The process ends at once, with the
// status Windows' own compilers end it with, running nothing else.
[[noreturn]] void __stack_chk_fail(void) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
    for (;;) {}
}

}  // extern "C"

namespace {

// Runs before every other constructor of the image, on the start-up code's stack,
// which holds no guarded frame; it is itself unguarded, as it changes the guard.
__attribute__((constructor(101), no_stack_protector)) void SetStackGuard() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    uintptr_t guard = static_cast<uintptr_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    guard ^= static_cast<uintptr_t>(::GetCurrentThreadId());
    guard ^= static_cast<uintptr_t>(::GetCurrentProcessId()) << 16;
    guard ^= static_cast<uintptr_t>(static_cast<uint64_t>(counter.QuadPart) << 8);
    guard ^= static_cast<uintptr_t>(counter.QuadPart);
    guard ^= reinterpret_cast<uintptr_t>(&guard);  // where the stack lies (address-space layout randomisation)
    guard ^= static_cast<uintptr_t>(::GetTickCount()) << 4;
    if (guard == 0 || guard == static_cast<uintptr_t>(0x2B992DDFA232ull))
        guard = static_cast<uintptr_t>(0x2B992DDFA233ull);
    __stack_chk_guard = guard;
}

}  // namespace
