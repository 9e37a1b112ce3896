// RegSchdTask: command line and task definition of the scheduled-task tool.
//
//   RegSchdTask -R -T:"<name>" -P:"<program>" [-A:"<arguments>"]   register
//   RegSchdTask -D -T:"<name>"                                     delete
//   RegSchdTask -E -P:"<program>" [-A:"<arguments>"]               start with elevation
//
// Words are separated by blanks; quotation marks may enclose blanks anywhere in a
// word and are removed (-P:"C:\a b\x.exe" and "-P:C:\a b\x.exe" are the same).
// A value stands right after its colon. Switch letters are not case sensitive;
// "/" may stand for "-". The arguments are stored without the blanks around them.
// Program and arguments go into a task definition (XML) as they are, and the
// name names it: a line whose values hold what that definition cannot keep
// (Utility/XmlText.h: the controls other than tab and line feed, carriage
// returns, surrogates outside a pair, U+FFFE, U+FFFF) is malformed.
//
// Pure code, without any Windows call: the native fuzz build compiles these very
// files. Text is UTF-16, one code unit per wchar_t.
#pragma once
#include <string>

namespace regschd {

enum class Action { None, Register, Delete, Elevate };

struct TaskRequest {
    Action action = Action::None;
    std::wstring name;       // -T: (not with -E)
    std::wstring program;    // -P:
    std::wstring arguments;  // -A:, trimmed
};

// The command line after the program's own name. False with a message for the
// user on a malformed line; out is then not to be used.
bool ParseTaskCommand(const std::wstring& tail, TaskRequest& out, std::wstring& error);

// The part of a full command line after the program name (and the blanks after it).
std::wstring CommandTail(const std::wstring& commandLine);

// How long a registered task waits for the user's next logon before it expires
// and the scheduler deletes it.
constexpr int kTaskLifetimeDays = 3;

// Access to the task itself: Administrators and SYSTEM only, nothing inherited.
// Nobody else can read, change or start it.
constexpr wchar_t kTaskSddl[] = L"D:P(A;;FA;;;BA)(A;;FA;;;SY)";

// Task Scheduler XML of a one-shot task: it starts the program when that user
// next logs on, with the user's own interactive token at the highest run level
// the user has, in the program's folder. It cannot be started on demand, ends
// at endBoundary and is then deleted by the scheduler, and only administrators
// and SYSTEM have access to it. userId: the user's SID text or DOMAIN\name.
// With elevateAtStart the task runs with the user's own limited token (the user
// is not the one whose rights the tool has: see TaskAccount.h).
// Empty when a text of it (program, arguments, user, end) holds what the XML
// cannot keep; `refusal`, when given, then says which and what.
std::wstring BuildTaskXml(const TaskRequest& request, const std::wstring& userId, const std::wstring& endBoundary,
                          bool elevateAtStart = false, std::wstring* refusal = nullptr);

// The task's request when it has to start the program through the tool at
// `tool` (TaskAccount.h): the tool with -E, the program and its arguments.
TaskRequest ElevatingRequest(const TaskRequest& request, const std::wstring& tool);

}  // namespace regschd
