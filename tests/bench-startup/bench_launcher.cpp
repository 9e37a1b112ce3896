// Start-up benchmark: starts each program in turn, the same way, and measures
// the time from CreateProcess to the first paint of its window: the window is
// visible, its update region has been validated (WM_PAINT ran) and its thread
// is back in its message loop (a WM_NULL sent to it returns). Then it reads the
// peak working set and closes the program as a user would.
//   bench_launcher <runs> <program> <yardstick program>...
// A program given as "<path>|<width>x<height>" counts only a window with that
// client size; otherwise its first visible unowned window counts.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

double Now() {
    static LARGE_INTEGER freq{};
    if (!freq.QuadPart) ::QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

struct Program {
    std::wstring path;
    SIZE client{0, 0};  // 0 x 0: any size
};

// The visible, unowned top-level window of the process (with the client size asked for).
HWND WindowOf(DWORD pid, const Program& p) {
    for (const vwtest::TopWindow& w : vwtest::VisibleWindowsOf(pid)) {
        RECT rc{};
        ::GetClientRect(w.hwnd, &rc);
        if (w.owned) continue;
        if (!p.client.cx || (w.className != L"#32770" && rc.right == p.client.cx && rc.bottom == p.client.cy))
            return w.hwnd;
    }
    return nullptr;
}

// Closes dialogs first (the wizard may show its notice by now), then the window.
bool Close(const vwtest::Child& child, HWND window) {
    for (int i = 0; i < 50 && !child.WaitExit(0); ++i) {
        HWND target = window;
        for (const vwtest::TopWindow& w : vwtest::VisibleWindowsOf(child.Pid()))
            if (w.hwnd != window && (w.owned || w.className == L"#32770")) target = w.hwnd;
        ::PostMessageW(target, WM_CLOSE, 0, 0);
        if (child.WaitExit(300)) return true;
    }
    return child.WaitExit(0);
}

struct Sample {
    double visibleMs = 0, paintedMs = 0;
    SIZE_T peakWorkingSet = 0;
};

bool Measure(const Program& p, Sample& s) {
    const std::wstring& exe = p.path;
    vwtest::Child child;
    vwtest::LaunchOptions options;
    options.workingDir = exe.substr(0, exe.find_last_of(L'\\') + 1);
    const double t0 = Now();
    if (!child.Start(vwtest::Quoted(exe), options)) return false;
    HWND hwnd = nullptr;
    while (!(hwnd = WindowOf(child.Pid(), p))) {
        if (child.WaitExit(0) || Now() - t0 > 30000) return false;
        ::Sleep(1);
    }
    s.visibleMs = Now() - t0;
    while (::GetUpdateRect(hwnd, nullptr, FALSE) && Now() - t0 < 30000) ::Sleep(1);
    ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr);
    s.paintedMs = Now() - t0;
    // Let the program settle (the wizard's first timer fires after a second).
    ::Sleep(1500);
    PROCESS_MEMORY_COUNTERS pmc{sizeof(pmc)};
    if (::GetProcessMemoryInfo(child.Process(), &pmc, sizeof(pmc))) s.peakWorkingSet = pmc.PeakWorkingSetSize;
    return Close(child, hwnd);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::wstring Name(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_launcher <runs> <program> <yardstick program>...\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    std::vector<Program> programs;
    for (int i = 2; i < argc; ++i) {
        Program p;
        p.path = argv[i];
        const size_t bar = p.path.find(L'|');
        if (bar != std::wstring::npos) {
            swscanf(p.path.c_str() + bar + 1, L"%ldx%ld", &p.client.cx, &p.client.cy);
            p.path.resize(bar);
        }
        programs.push_back(p);
    }
    const size_t n = programs.size();
    std::vector<std::vector<Sample>> samples(n);
    // One start of each first, not counted: disk cache and Wine's own start-up.
    for (const auto& p : programs) {
        Sample warm;
        if (!Measure(p, warm)) {
            std::fprintf(stderr, "%ls did not show its window\n", p.path.c_str());
            return 1;
        }
    }
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < n; ++i) {  // in turn, so all see the same machine load
            Sample s;
            if (!Measure(programs[i], s)) {
                std::fprintf(stderr, "%ls did not show its window\n", programs[i].path.c_str());
                return 1;
            }
            std::printf("run %d  %-20ls visible %7.1f ms  painted %7.1f ms  peak working set %6zu KiB\n", r + 1,
                        Name(programs[i].path).c_str(), s.visibleMs, s.paintedMs, s.peakWorkingSet / 1024);
            samples[i].push_back(s);
        }
    std::vector<double> painted(n), visible(n), peak(n);
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> p, v, w;
        for (const Sample& s : samples[i]) {
            p.push_back(s.paintedMs);
            v.push_back(s.visibleMs);
            w.push_back(static_cast<double>(s.peakWorkingSet) / 1024);
        }
        painted[i] = Median(p);
        visible[i] = Median(v);
        peak[i] = Median(w);
        std::printf("median %-20ls visible %7.1f ms  painted %7.1f ms  peak working set %6.0f KiB  (%d runs)\n",
                    Name(programs[i].path).c_str(), visible[i], painted[i], peak[i], runs);
    }
    for (size_t i = 1; i < n; ++i)
        std::printf("ratio start to first paint, %ls / %ls: %.2f   peak working set: %.2f\n",
                    Name(programs[0].path).c_str(), Name(programs[i].path).c_str(), painted[0] / painted[i],
                    peak[0] / peak[i]);
    return 0;
}
