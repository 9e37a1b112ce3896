#include "app/QuietCommandLine.h"

namespace quiet {

namespace {

// The switch's name in lower case without its "/" or "-"; empty for an argument
// that is no switch.
std::wstring SwitchName(const std::wstring& arg) {
    if (arg.size() < 2 || (arg[0] != L'/' && arg[0] != L'-')) return {};
    std::wstring name = arg.substr(1);
    // Letters A to Z only: what the C library folds beyond them differs between its
    // versions and locales, and no switch has such a letter.
    for (wchar_t& c : name)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return name;
}

bool IsKnown(const std::wstring& name) {
    return name == L"quiet" || name == L"norestart" || name == L"forcerestart" || name == L"log" || name == L"source";
}

}  // namespace

const wchar_t* CommandTail(const wchar_t* p) {
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

std::vector<std::wstring> SplitArguments(const std::wstring& tail) {
    std::vector<std::wstring> args;
    std::wstring current;
    bool inArg = false, quoted = false;
    for (const wchar_t c : tail) {
        if (c == L'"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == L' ' || c == L'\t') && !quoted) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

bool IsUnattended(const std::wstring& tail) {
    for (const std::wstring& arg : SplitArguments(tail))
        if (IsKnown(SwitchName(arg))) return true;
    return false;
}

bool ParseCommandLine(const std::wstring& tail, Options* options) {
    const std::vector<std::wstring> args = SplitArguments(tail);
    Options parsed;
    bool quiet = false, noRestart = false, forceRestart = false, log = false, source = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring name = SwitchName(args[i]);
        if (name == L"quiet") {
            quiet = true;
        } else if (name == L"norestart") {
            noRestart = true;
        } else if (name == L"forcerestart") {
            forceRestart = true;
        } else if (name == L"log") {
            if (log || i + 1 >= args.size() || args[i + 1].empty()) return false;
            log = true;
            parsed.logPath = args[++i];
        } else if (name == L"source") {
            if (source || i + 1 >= args.size() || args[i + 1].empty()) return false;
            source = true;
            parsed.sourceFolder = args[++i];
        } else {
            return false;
        }
    }
    if (!quiet || (noRestart && forceRestart)) return false;
    parsed.restart = forceRestart ? Restart::Force : Restart::No;
    if (options) *options = parsed;
    return true;
}

}  // namespace quiet
