// RegSchdTask: command line and task definition of the scheduled-task tool.
//
//   RegSchdTask -R -T:"<name>" -P:"<program>" [-A:"<arguments>"]   register
//   RegSchdTask -D -T:"<name>"                                     delete
//
// Words are separated by blanks; quotation marks may enclose blanks anywhere in a
// word and are removed (-P:"C:\a b\x.exe" and "-P:C:\a b\x.exe" are the same).
// A value stands right after its colon. Switch letters are not case sensitive;
// "/" may stand for "-". The arguments are stored without the blanks around them.
#pragma once
#include <string>

namespace regschd {

enum class Action { None, Register, Delete };

struct TaskRequest {
    Action action = Action::None;
    std::wstring name;       // -T:
    std::wstring program;    // -P:
    std::wstring arguments;  // -A:, trimmed
};

// The command line after the program's own name. False with a message for the
// user on a malformed line; out is then not to be used.
bool ParseTaskCommand(const std::wstring& tail, TaskRequest& out, std::wstring& error);

// The part of a full command line after the program name (and the blanks after it).
std::wstring CommandTail(const std::wstring& commandLine);

// Task Scheduler XML of a task that starts the program once the user logs on,
// with the user's own interactive token at the highest run level the user has,
// in the program's folder. userId: the user's SID text or DOMAIN\name.
std::wstring BuildTaskXml(const TaskRequest& request, const std::wstring& userId);

}  // namespace regschd
