#include "system/TaskTool.h"

#include <shellapi.h>

#include "Utility/SystemDlls.h"
#include "Utility/Handles.h"
#include "Utility/LateDlls.h"
#include "Utility/MessagePump.h"
#include "Utility/XmlText.h"

namespace tasktool {

namespace {

// The run still in progress: the removal started at show, or a registration
// that outlasted its wait.
tarn::unique_handle g_run;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Whether the tool reads the text back whole from between quotation marks and
// can write it into its task definition unchanged.
bool Passable(const std::wstring& text) {
    return text.find(L'"') == std::wstring::npos && util::FirstUnkeptInXml(text) == std::wstring::npos;
}

// Through the shell, hidden, in the given folder; the process when it started.
tarn::unique_handle StartHidden(const std::wstring& file, const std::wstring& params, const std::wstring& folder) {
    SHELLEXECUTEINFOW sei{sizeof(sei)};
    sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    sei.hwnd = nullptr;
    sei.lpVerb = L"open";
    sei.lpFile = file.c_str();
    sei.lpParameters = params.c_str();
    sei.lpDirectory = folder.c_str();
    sei.nShow = SW_HIDE;
    if (!late::ShellExecuteExW(&sei)) return tarn::unique_handle();
    return tarn::unique_handle(sei.hProcess);
}

bool WaitPainting(HANDLE process, DWORD ms) {
    return util::Pump(util::Reentrancy::PaintOnly, process, ms) == WAIT_OBJECT_0;
}

}  // namespace

std::wstring RegisterParameters(const std::wstring& taskName, const std::wstring& program) {
    const std::wstring arguments = L" -d ";
    if (!Passable(taskName) || !Passable(program) || !Passable(arguments)) return std::wstring();
    return L" -R -T:" + Quoted(taskName) + L" -P:" + Quoted(program) + L" -A:" + Quoted(arguments);
}

std::wstring RemoveParameters(const std::wstring& taskName) { return L" -D -T:" + Quoted(taskName); }

void FinishLastRun() {
    if (!g_run) return;
    if (!WaitPainting(g_run.get(), 10000)) {
        ::TerminateProcess(g_run.get(), 1);
        ::WaitForSingleObject(g_run.get(), 2000);
    }
    g_run.reset();
}

void Start(const std::wstring& toolFolder, const std::wstring& params) {
    std::wstring system = util::SystemFolder();
    if (!system.empty()) system.pop_back();  // a working folder, without its trailing backslash
    g_run = StartHidden(toolFolder + kToolName, params, system);
}

bool WaitForLastRun(DWORD ms) {
    if (!g_run || !WaitPainting(g_run.get(), ms)) return false;
    g_run.reset();
    return true;
}

}  // namespace tasktool
