// The maker's scheduled-task tool, RegSchdTask.exe, as the wizard runs it: the
// command lines that register and remove the run after restart, and its runs,
// one after another, with the window painting while one is waited for.
#pragma once
#include <windows.h>

#include <string>

namespace tasktool {

constexpr wchar_t kToolName[] = L"RegSchdTask.exe";
constexpr wchar_t kTaskName[] = L"VanticWizard";

// The tool's parameters, as the shell hands them on (each begins with a blank):
// register the task `taskName` that starts `program` with "-d" at the next logon,
// or remove it. The tool writes the program path and the argument text into a
// task definition (XML) as they are: empty, and no registration to start, when
// the name or the path holds a unit that XML cannot keep (Utility/XmlText.h) or
// a quotation mark, so that what the task starts is always what was asked.
std::wstring RegisterParameters(const std::wstring& taskName, const std::wstring& program);
std::wstring RemoveParameters(const std::wstring& taskName);

// Lets the run in progress end before the next one starts, so that a removal
// cannot delete a registration made after it; a run that outlasts 10 s is ended,
// and the next one starts from a known state.
void FinishLastRun();
// Starts the tool of `toolFolder` (ending in a backslash) with `params`, hidden,
// in the system folder, where no user can plant a DLL. Nothing is shown when it
// cannot start.
void Start(const std::wstring& toolFolder, const std::wstring& params);
// Waits up to `ms` for the run started last; true when it has ended. Only paints
// are handled meanwhile: input waits until the wait is over.
bool WaitForLastRun(DWORD ms);

}  // namespace tasktool
