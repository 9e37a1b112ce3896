// The benchmarks' clock.
#pragma once
#include <windows.h>

namespace vwtest {

// Milliseconds since the first call in the process, from the performance counter.
inline double NowMs() {
    static LARGE_INTEGER freq{}, start{};
    if (!freq.QuadPart) {
        ::QueryPerformanceFrequency(&freq);
        ::QueryPerformanceCounter(&start);
    }
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
}

}  // namespace vwtest
