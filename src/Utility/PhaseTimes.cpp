// The benchmark build's start-up budget (see PhaseTimes.h); empty as shipped.
#include "Utility/PhaseTimes.h"

#ifdef VW_PHASE_TIMES
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace phase {
namespace {

LONGLONG Now() {
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
}

struct Budget {
    static constexpr int kMax = 32;
    const char* names[kMax] = {};
    LONGLONG ticks[kMax] = {};
    int count = 0;
    const char* current = "other start-up code";
    LONGLONG since = Now();  // the run time's start, before any of our code
    LONGLONG start = since;
    LONGLONG painted = 0;

    // The time since the last change goes to the phase that was running.
    void Switch(const char* next) {
        const LONGLONG now = Now();
        if (!painted) {
            int i = 0;
            while (i < count && std::strcmp(names[i], current) != 0) ++i;
            if (i == count && count < kMax) names[count++] = current;
            if (i < kMax) ticks[i] += now - since;
        }
        since = now;
        current = next;
    }

    ~Budget() {
        wchar_t exe[MAX_PATH] = {};
        const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        if (n == 0 || n >= MAX_PATH || !painted) return;
        FILE* f = _wfopen((std::wstring(exe) + L".phases").c_str(), L"w");
        if (!f) return;
        LARGE_INTEGER freq;
        ::QueryPerformanceFrequency(&freq);
        std::fprintf(f, "freq %lld\nstart %lld\npainted %lld\n", freq.QuadPart, start, painted);
        for (int i = 0; i < count; ++i) std::fprintf(f, "phase %lld %s\n", ticks[i], names[i]);
        std::fclose(f);
    }
};

Budget& TheBudget() {
    static Budget budget;
    return budget;
}
// Started with the run time, before wWinMain.
const Budget& g_started = TheBudget();

}  // namespace

Scope::Scope(const char* name) : m_outer(TheBudget().current) { TheBudget().Switch(name); }
Scope::~Scope() { TheBudget().Switch(m_outer); }
void Next(const char* name) { TheBudget().Switch(name); }

void FirstPaint() {
    Budget& b = TheBudget();
    if (b.painted) return;
    b.Switch(b.current);
    b.painted = b.since;
}

}  // namespace phase
#endif
