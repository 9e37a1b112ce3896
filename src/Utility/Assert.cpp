#include "Utility/Assert.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace tarn {

namespace {

// True when the process has an error stream that someone can read.
bool HasErrorStream() {
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    return err != nullptr && err != INVALID_HANDLE_VALUE && ::GetFileType(err) != FILE_TYPE_UNKNOWN;
}

AssertionReport g_report = nullptr;
int g_reportExitCode = 3;

}  // namespace

void SetAssertionReport(AssertionReport report, int exitCode) noexcept {
    g_report = report;
    g_reportExitCode = exitCode;
}

void AssertionFailed(const char* expression, const char* module, int line) noexcept {
    if (g_report) {
        char text[1024];
        std::snprintf(text, sizeof(text), "Assertion failed: %s, file %s, line %d", expression, module, line);
        g_report(text);
        std::_Exit(g_reportExitCode);
    }
    // The run time's own assertion report: on the error stream when there is one,
    // otherwise (a windowed program started from the desktop) in a message box.
    if (HasErrorStream()) {
        std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, module, line);
        std::fflush(stderr);
    } else {
        char program[MAX_PATH] = {};
        if (::GetModuleFileNameA(nullptr, program, MAX_PATH) == MAX_PATH) program[MAX_PATH - 1] = '\0';
        char text[2048];
        std::snprintf(text, sizeof(text), "Assertion failed!\n\nProgram: %s\nFile: %s\nLine: %d\n\nExpression: %s",
                      program, module, line, expression);
        ::MessageBoxA(nullptr, text, "Assertion failed", MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    }
    // Ends at once with the run time's abort code, without a second report.
    std::_Exit(3);
}

}  // namespace tarn
