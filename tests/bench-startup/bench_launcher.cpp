// Start-up benchmark: starts each program in turn, the same way, and measures
// the time from CreateProcess to the first paint of its window: the window is
// visible, its update region has been validated (WM_PAINT ran) and its thread
// is back in its message loop (a WM_NULL sent to it returns). Then it reads the
// peak working set and closes the program as a user would.
//   bench_launcher <runs> <program> <program>...
// The first program is the one measured: the others are its yardsticks, and the
// ratios are its medians over theirs. Options follow a program's path, each after a
// "|": "<width>x<height>" counts only a window with that client size (otherwise its
// first visible unowned window counts); "phases" reads the start-up budget that the
// benchmark build writes beside itself (<exe>.phases, src/Utility/PhaseTimes.h) and
// prints its phases; "as=<name>" names the program in the output.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

// The performance counter is one clock for every process of the machine.
double Frequency() {
    static LARGE_INTEGER freq{};
    if (!freq.QuadPart) ::QueryPerformanceFrequency(&freq);
    return static_cast<double>(freq.QuadPart);
}
double Ms(LONGLONG ticks) { return 1000.0 * static_cast<double>(ticks) / Frequency(); }
LONGLONG Ticks() {
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
}
double Now() { return Ms(Ticks()); }

struct Program {
    std::wstring path;
    std::wstring name;
    SIZE client{0, 0};  // 0 x 0: any size
    bool phases = false;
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
    std::vector<std::pair<std::string, double>> phases;  // in the order the program met them
};

// The benchmark build's budget of one start, in ms from CreateProcess (t0). Before its
// own phases: the loader's time until the run time starts; after them, the time until
// the launcher saw the painted window back in its message loop.
bool ReadPhases(const std::wstring& exe, LONGLONG t0, Sample& s) {
    FILE* f = _wfopen((exe + L".phases").c_str(), L"r");
    if (!f) return false;
    long long freq = 0, start = 0, painted = 0;
    char line[256];
    std::vector<std::pair<std::string, long long>> phases;
    while (std::fgets(line, sizeof line, f)) {
        long long v = 0;
        int used = 0;
        if (std::sscanf(line, "freq %lld", &v) == 1)
            freq = v;
        else if (std::sscanf(line, "start %lld", &v) == 1)
            start = v;
        else if (std::sscanf(line, "painted %lld", &v) == 1)
            painted = v;
        else if (std::sscanf(line, "phase %lld %n", &v, &used) == 1 && used > 0) {
            std::string name = line + used;
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            phases.emplace_back(name, v);
        }
    }
    std::fclose(f);
    if (freq <= 0 || !start || !painted) return false;
    s.phases.emplace_back("Windows starts the process: loader, imported DLLs, run time", Ms(start - t0));
    for (const auto& p : phases) s.phases.emplace_back(p.first, 1000.0 * static_cast<double>(p.second) / freq);
    s.phases.emplace_back("end of the first paint until the launcher sees it", s.paintedMs - Ms(painted - t0));
    return true;
}

// The processes of one start: the program and whatever it starts (the wizard starts the
// task tool after its first paint). The next start waits until all have ended, so that
// none starts while the one before is still at work.
class StartJob {
public:
    StartJob() : m_job(::CreateJobObjectW(nullptr, nullptr)) {}
    ~StartJob() {
        if (m_job) ::CloseHandle(m_job);
    }
    StartJob(const StartJob&) = delete;
    StartJob& operator=(const StartJob&) = delete;
    void Add(HANDLE process) const {
        if (m_job) ::AssignProcessToJobObject(m_job, process);
    }
    void WaitEmpty() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        for (int i = 0; m_job && i < 3000; ++i) {
            if (!::QueryInformationJobObject(m_job, JobObjectBasicAccountingInformation, &info, sizeof(info),
                                             nullptr) ||
                info.ActiveProcesses == 0)
                return;
            ::Sleep(10);
        }
    }

private:
    HANDLE m_job;
};

bool Measure(const Program& p, Sample& s) {
    const std::wstring& exe = p.path;
    const StartJob job;
    vwtest::Child child;
    vwtest::LaunchOptions options;
    options.workingDir = exe.substr(0, exe.find_last_of(L'\\') + 1);
    if (p.phases) ::DeleteFileW((exe + L".phases").c_str());
    const LONGLONG t0Ticks = Ticks();
    const double t0 = Ms(t0Ticks);
    if (!child.Start(vwtest::Quoted(exe), options)) return false;
    job.Add(child.Process());  // long before the program starts anything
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
    if (!Close(child, hwnd)) return false;
    job.WaitEmpty();
    if (p.phases && !ReadPhases(exe, t0Ticks, s)) {
        std::fprintf(stderr, "%ls wrote no start-up budget\n", exe.c_str());
        return false;
    }
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::wstring Name(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// The medians of each phase over the runs, as a table (phases in the order met).
void PrintPhases(const Program& p, const std::vector<Sample>& samples) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> times;
    for (const Sample& s : samples)
        for (const auto& ph : s.phases) {
            if (!times.count(ph.first)) order.push_back(ph.first);
            times[ph.first].push_back(ph.second);
        }
    std::vector<double> painted;
    for (const Sample& s : samples) painted.push_back(s.paintedMs);
    std::printf("\nstart-up budget of %ls, medians of %zu starts (ms):\n\n", p.name.c_str(), samples.size());
    std::printf("| phase | ms |\n|---|--:|\n");
    double sum = 0;
    for (const std::string& name : order) {
        std::vector<double>& v = times[name];
        v.resize(samples.size(), 0.0);  // a phase that a start did not meet took no time in it
        const double m = Median(v);
        sum += m;
        std::printf("| %s | %.1f |\n", name.c_str(), m);
    }
    std::printf("| **start to first paint** (median of the totals; the medians above add up to %.1f) | **%.1f** |\n",
                sum, Median(painted));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_launcher <runs> <program>[|options] <program>[|options]...\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    std::vector<Program> programs;
    for (int i = 2; i < argc; ++i) {
        Program p;
        const std::wstring arg = argv[i];
        size_t bar = arg.find(L'|');
        p.path = arg.substr(0, bar);
        p.name = Name(p.path);
        while (bar != std::wstring::npos) {
            const size_t next = arg.find(L'|', bar + 1);
            const std::wstring option = arg.substr(bar + 1, next == std::wstring::npos ? next : next - bar - 1);
            if (option == L"phases")
                p.phases = true;
            else if (option.rfind(L"as=", 0) == 0)
                p.name = option.substr(3);
            else
                swscanf(option.c_str(), L"%ldx%ld", &p.client.cx, &p.client.cy);
            bar = next;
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
                        programs[i].name.c_str(), s.visibleMs, s.paintedMs, s.peakWorkingSet / 1024);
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
                    programs[i].name.c_str(), visible[i], painted[i], peak[i], runs);
    }
    for (size_t i = 1; i < n; ++i)
        std::printf("ratio start to first paint, %ls / %ls: %.2f   peak working set: %.2f\n", programs[0].name.c_str(),
                    programs[i].name.c_str(), painted[0] / painted[i], peak[0] / peak[i]);
    for (size_t i = 0; i < n; ++i)
        if (programs[i].phases) PrintPhases(programs[i], samples[i]);
    return 0;
}
