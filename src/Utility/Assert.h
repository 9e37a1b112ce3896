// Assertion reports of the libraries: expression, source module and line, then the program ends.
#pragma once

namespace tarn {

// Reports "Assertion failed: <expression>, file <module>, line <line>" on the error stream, or in a
// message box when the process has none, and ends the process with exit code 3; or, once a
// report has been set, through that report alone, and ends with its exit code.
[[noreturn]] void AssertionFailed(const char* expression, const char* module, int line) noexcept;

// Where the reports go from now on, and the exit code after them: for a run that shows
// nothing (the unattended run logs them). The report must not throw.
using AssertionReport = void (*)(const char* report);
void SetAssertionReport(AssertionReport report, int exitCode) noexcept;

}  // namespace tarn

// TARN_ASSERT(expr, module, line): module and line name the library's own source module.
#define TARN_ASSERT(expr, module, line) \
    ((expr) ? static_cast<void>(0) : ::tarn::AssertionFailed(#expr, (module), (line)))
