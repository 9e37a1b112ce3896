#include "TaskCommand.h"

#include <initializer_list>
#include <utility>

#include "Utility/XmlText.h"

namespace regschd {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Switch letters: A to Z only, the same on every system and in every locale.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// A message when `text` holds what a task definition cannot keep; empty when not.
std::wstring Unkept(const std::wstring& what, const std::wstring& text) {
    const size_t at = util::FirstUnkeptInXml(text);
    if (at == std::wstring::npos) return {};
    return what + L" holds " + util::UnitName(text, at) + L" at character " + std::to_wstring(at + 1) +
           L", which a task definition cannot hold";
}

std::wstring Trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::wstring Escape(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s) {
        switch (c) {
            case L'&': out += L"&amp;"; break;
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'"': out += L"&quot;"; break;
            case L'\'': out += L"&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::wstring CommandTail(const std::wstring& line) {
    size_t i = 0;
    if (i < line.size() && line[i] == L'"') {
        const size_t close = line.find(L'"', 1);
        i = close == std::wstring::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i])) ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    return line.substr(i);
}

bool ParseTaskCommand(const std::wstring& tail, TaskRequest& out, std::wstring& error) {
    out = TaskRequest();
    bool seenT = false, seenP = false, seenA = false;
    size_t i = 0;
    const size_t n = tail.size();
    while (true) {
        while (i < n && IsBlank(tail[i])) ++i;
        if (i >= n) break;
        // One word: up to the next blank outside quotation marks, the marks removed.
        std::wstring word;
        bool quoted = false;
        for (; i < n && (quoted || !IsBlank(tail[i])); ++i) {
            if (tail[i] == L'"')
                quoted = !quoted;
            else
                word += tail[i];
        }
        if (quoted) {
            error = L"missing closing quotation mark in \"" + word + L"\"";
            return false;
        }
        const wchar_t letter = word.size() >= 2 && (word[0] == L'-' || word[0] == L'/')
                                   ? Upper(word[1])
                                   : L'\0';
        if ((letter == L'R' || letter == L'D' || letter == L'E') && word.size() == 2) {
            if (out.action != Action::None) {
                error = L"give exactly one of -R, -D and -E";
                return false;
            }
            out.action = letter == L'R' ? Action::Register : letter == L'D' ? Action::Delete : Action::Elevate;
            continue;
        }
        bool* seen = letter == L'T' ? &seenT : letter == L'P' ? &seenP : letter == L'A' ? &seenA : nullptr;
        if (!seen || word.size() < 3 || word[2] != L':') {
            error = L"unknown switch \"" + word + L"\"";
            return false;
        }
        if (*seen) {
            error = std::wstring(L"-") + letter + L": given twice";
            return false;
        }
        *seen = true;
        std::wstring& value = letter == L'T' ? out.name : letter == L'P' ? out.program : out.arguments;
        value = word.substr(3);
    }
    if (out.action == Action::None) {
        error = L"give -R (register), -D (delete) or -E (start with elevation)";
        return false;
    }
    for (const auto& field : {std::make_pair(L"-T:", &out.name), std::make_pair(L"-P:", &out.program),
                              std::make_pair(L"-A:", &out.arguments)}) {
        std::wstring why = Unkept(field.first, *field.second);
        if (why.empty()) continue;
        error = std::move(why);
        return false;
    }
    if (out.action == Action::Elevate) {
        if (seenT || Trim(out.program).empty()) {
            error = L"-E takes only -P:\"<program>\" and -A:";
            return false;
        }
        out.arguments = Trim(out.arguments);
        return true;
    }
    if (Trim(out.name).empty()) {
        error = L"-T: needs the task name";
        return false;
    }
    if (out.action == Action::Register && Trim(out.program).empty()) {
        error = L"-R needs the program: -P:\"<path>\"";
        return false;
    }
    if (out.action == Action::Delete && (seenP || seenA)) {
        error = L"-D takes only -T:";
        return false;
    }
    out.arguments = Trim(out.arguments);
    return true;
}

TaskRequest ElevatingRequest(const TaskRequest& request, const std::wstring& tool) {
    TaskRequest r = request;
    r.program = tool;
    r.arguments = L"-E -P:\"" + request.program + L"\"";
    if (!request.arguments.empty()) r.arguments += L" -A:\"" + request.arguments + L"\"";
    return r;
}

std::wstring BuildTaskXml(const TaskRequest& r, const std::wstring& userId, const std::wstring& endBoundary,
                          bool elevateAtStart, std::wstring* refusal) {
    // The folder is a part of the program path and needs no check of its own.
    for (const auto& text : {std::make_pair(L"the program", &r.program), std::make_pair(L"the arguments", &r.arguments),
                             std::make_pair(L"the user", &userId), std::make_pair(L"the end", &endBoundary)}) {
        const std::wstring why = Unkept(text.first, *text.second);
        if (why.empty()) continue;
        if (refusal) *refusal = why;
        return {};
    }
    const size_t slash = r.program.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : r.program.substr(0, slash + 1);
    const std::wstring user = Escape(userId);
    std::wstring x;
    x += L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    x += L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n";
    x += L"  <RegistrationInfo>\n    <Description>Continues the setup after the restart.</Description>\n"
         L"    <SecurityDescriptor>" + std::wstring(kTaskSddl) + L"</SecurityDescriptor>\n"
         L"  </RegistrationInfo>\n";
    x += L"  <Triggers>\n    <LogonTrigger>\n      <Enabled>true</Enabled>\n      <EndBoundary>" +
         Escape(endBoundary) + L"</EndBoundary>\n      <UserId>" + user +
         L"</UserId>\n    </LogonTrigger>\n  </Triggers>\n";
    x += L"  <Principals>\n    <Principal id=\"Author\">\n      <UserId>" + user +
         L"</UserId>\n      <LogonType>InteractiveToken</LogonType>\n"
         L"      <RunLevel>" + std::wstring(elevateAtStart ? L"LeastPrivilege" : L"HighestAvailable") +
         L"</RunLevel>\n    </Principal>\n  </Principals>\n";
    x += L"  <Settings>\n"
         L"    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
         L"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
         L"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
         L"    <StartWhenAvailable>false</StartWhenAvailable>\n"
         L"    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\n"
         L"    <IdleSettings>\n      <StopOnIdleEnd>false</StopOnIdleEnd>\n"
         L"      <RestartOnIdle>false</RestartOnIdle>\n    </IdleSettings>\n"
         L"    <AllowStartOnDemand>false</AllowStartOnDemand>\n"
         L"    <DeleteExpiredTaskAfter>PT0S</DeleteExpiredTaskAfter>\n"
         L"    <Enabled>true</Enabled>\n"
         L"    <Hidden>false</Hidden>\n"
         L"    <RunOnlyIfIdle>false</RunOnlyIfIdle>\n"
         L"    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
         L"    <Priority>4</Priority>\n"
         L"  </Settings>\n";
    x += L"  <Actions Context=\"Author\">\n    <Exec>\n      <Command>" + Escape(r.program) + L"</Command>\n";
    if (!r.arguments.empty()) x += L"      <Arguments>" + Escape(r.arguments) + L"</Arguments>\n";
    if (!folder.empty()) x += L"      <WorkingDirectory>" + Escape(folder) + L"</WorkingDirectory>\n";
    x += L"    </Exec>\n  </Actions>\n</Task>\n";
    return x;
}

}  // namespace regschd
