#include "app/RunAfterRestart.h"

#include <string>

#include "Utility/Files.h"
#include "system/ProtectedCopy.h"
#include "system/StartedFiles.h"
#include "system/TaskTool.h"

namespace autorun {

namespace {

// A registration of this run needs the protected copy at the next logon.
bool g_bTaskCopyNeeded = false;

std::wstring ProgramFolder() {
    const std::wstring program = util::ExeName();
    return program.substr(0, program.find_last_of(L'\\') + 1);
}

// The held tool, by the path its handle gives now: the folder's path may lead
// elsewhere by now (a junction on the way retargeted). Without a hold, the tool
// beside the program.
std::wstring HeldToolFolder() {
    if (!started::Held()) return ProgramFolder();
    const std::wstring tool = started::HeldFilePath(tasktool::kToolName);
    return tool.substr(0, tool.find_last_of(L'\\') + 1);
}

}  // namespace

bool RunsFromCopy() {
    const std::wstring copy = protcopy::ProtectedFolder();
    return !copy.empty() && protcopy::IsInFolder(util::ExeName(), copy);
}

void Register() {
    // The tool's runs follow one another in the order asked for.
    tasktool::FinishLastRun();
    // The task starts the program with administrator rights at the next logon:
    // it starts a copy, only administrators can change, of the files held since
    // start-up, never what lies where the program was started now (a download
    // folder, a memory stick). The scheduler expands %VAR% in a task's command,
    // so a path with a % in it is not registered; nor is one that the tool's task
    // definition could not hold unchanged.
    const std::wstring copy = protcopy::ProtectedFolder();
    const std::wstring taskProgram = copy + protcopy::kCopyProgram;
    const std::wstring params = tasktool::RegisterParameters(tasktool::kTaskName, taskProgram);
    if (copy.empty() || params.empty() || taskProgram.find(L'%') != std::wstring::npos || !started::Held() ||
        !protcopy::MakeProtectedCopy(*started::Held(), copy))
        return;  // no safe copy: no task
    g_bTaskCopyNeeded = true;
    tasktool::Start(copy, params);
    // A registration is usually followed by a restart: give the tool a moment
    // to finish first, so that the restart does not overtake it.
    tasktool::WaitForLastRun(5000);
}

void Remove() {
    tasktool::FinishLastRun();
    const std::wstring toolFolder = HeldToolFolder();
    if (toolFolder.empty()) return;  // the held folder has no tool, or its place cannot be had
    tasktool::Start(toolFolder, tasktool::RemoveParameters(tasktool::kTaskName));
}

void Shown() {
    // The window is seen: the copy the task was to start is not needed any more.
    // A copy this program runs from goes when the window closes (Closing).
    if (!RunsFromCopy()) protcopy::RemoveProtectedCopy(protcopy::ProtectedFolder());
}

void Closing() {
    if (g_bTaskCopyNeeded || !RunsFromCopy()) return;
    // Nothing is copied from the held files any more: they are let go, so that
    // the copy's files can move.
    started::Release();
    protcopy::RemoveProtectedCopyAtRestart(protcopy::ProtectedFolder());
}

}  // namespace autorun
